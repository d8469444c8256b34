# JUCE's LV2 client forgets the host's position after every block and ignores the beat in bar,
# while LV2 hosts (Ardour among them) send a position only when the transport starts, stops,
# relocates or changes tempo, often as bar and beat in bar. The LV2 plug-in is therefore built from
# a patched copy of that one client file, made here in the build folder: the JUCE tree stays as it
# was unpacked, and nothing else (VST3, Standalone, tests) compiles the file.
set(_thudsmith_lv2_client "${JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(_thudsmith_lv2_patch "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-client-keeps-host-position.patch")
set(_thudsmith_lv2_dir "${CMAKE_BINARY_DIR}/juce-patched")
set(_thudsmith_lv2_patched "${_thudsmith_lv2_dir}/juce_audio_plugin_client_LV2.cpp")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_thudsmith_lv2_client}" "${_thudsmith_lv2_patch}")

find_program(THUDSMITH_PATCH_PROGRAM patch)
if(NOT THUDSMITH_PATCH_PROGRAM)
    message(FATAL_ERROR "The LV2 build needs the 'patch' program (Debian package 'patch')")
endif()

# The client ships with CRLF line ends; the patch is kept with plain ones.
file(READ "${_thudsmith_lv2_client}" _thudsmith_text)
string(REPLACE "\r\n" "\n" _thudsmith_text "${_thudsmith_text}")
file(WRITE "${_thudsmith_lv2_dir}/original.cpp" "${_thudsmith_text}")
execute_process(
    COMMAND "${THUDSMITH_PATCH_PROGRAM}" --batch --silent --fuzz=0 --reject-file=-
            "--output=${_thudsmith_lv2_dir}/patched.cpp" "${_thudsmith_lv2_dir}/original.cpp" "${_thudsmith_lv2_patch}"
    RESULT_VARIABLE _thudsmith_result
    OUTPUT_VARIABLE _thudsmith_output
    ERROR_VARIABLE _thudsmith_output)
if(NOT _thudsmith_result EQUAL 0)
    message(FATAL_ERROR "The LV2 client of the JUCE tree at ${JUCE_DIR} does not take ${_thudsmith_lv2_patch}:\n${_thudsmith_output}")
endif()
# Only a changed result touches the compiled file, so a new configure does not rebuild the LV2.
file(COPY_FILE "${_thudsmith_lv2_dir}/patched.cpp" "${_thudsmith_lv2_patched}" ONLY_IF_DIFFERENT)

get_target_property(_thudsmith_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND _thudsmith_sources "${_thudsmith_lv2_client}" _thudsmith_index)
if(_thudsmith_index EQUAL -1)
    message(FATAL_ERROR "JUCE's LV2 client target does not list ${_thudsmith_lv2_client}: ${_thudsmith_sources}")
endif()
list(REMOVE_AT _thudsmith_sources ${_thudsmith_index})
list(INSERT _thudsmith_sources ${_thudsmith_index} "${_thudsmith_lv2_patched}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES ${_thudsmith_sources})
