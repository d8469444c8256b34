# thudsmith_patched_copy (<source> <patches> <output>): a copy of one JUCE source file, made in the
# build folder with patches of this project applied in the order listed (each made against the file
# as the ones before it leave it), so the JUCE tree stays as it was unpacked.
# JUCE ships CRLF line ends; the patches are kept with plain ones. Configure stops with the patch
# program's message when the patch no longer fits the JUCE tree in use. Only a changed result
# touches output, so a new configure does not recompile it.
find_program(THUDSMITH_PATCH_PROGRAM patch)
if(NOT THUDSMITH_PATCH_PROGRAM)
    message(FATAL_ERROR "The build needs the 'patch' program (Debian package 'patch')")
endif()

function(thudsmith_patched_copy source patchFiles output)
    get_filename_component(work "${output}" DIRECTORY)
    get_filename_component(name "${output}" NAME)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${source}" ${patchFiles})

    file(READ "${source}" text)
    string(REPLACE "\r\n" "\n" text "${text}")
    file(WRITE "${work}/${name}.patched" "${text}")
    foreach(patchFile IN LISTS patchFiles)
        file(RENAME "${work}/${name}.patched" "${work}/${name}.original")
        execute_process(
            COMMAND "${THUDSMITH_PATCH_PROGRAM}" --batch --silent --fuzz=0 --reject-file=-
                    "--output=${work}/${name}.patched" "${work}/${name}.original" "${patchFile}"
            RESULT_VARIABLE result
            OUTPUT_VARIABLE messages
            ERROR_VARIABLE messages)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "${source} of the JUCE tree at ${JUCE_DIR} does not take ${patchFile}:\n${messages}")
        endif()
    endforeach()
    file(COPY_FILE "${work}/${name}.patched" "${output}" ONLY_IF_DIFFERENT)
endfunction()

# thudsmith_swap_interface_source (<target> <old> <new>): the JUCE module target compiles new in
# place of old.
function(thudsmith_swap_interface_source target old new)
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(FIND sources "${old}" index)
    if(index EQUAL -1)
        message(FATAL_ERROR "JUCE's ${target} target does not list ${old}: ${sources}")
    endif()
    list(REMOVE_AT sources ${index})
    list(INSERT sources ${index} "${new}")
    set_property(TARGET ${target} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
