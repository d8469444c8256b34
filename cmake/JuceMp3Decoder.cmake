# JUCE's MP3 decoder writes past its 576-value band arrays in the intensity-stereo step when a
# damaged frame's band tables say so (found by fuzzing dropped files): a dropped or embedded file
# could corrupt memory. The audio-formats module is therefore compiled from a copy of its one
# source file that includes a patched copy of the decoder; both copies are made here in the build
# folder and the JUCE tree stays as it was unpacked.
set(_thudsmith_formats_dir "${JUCE_DIR}/modules/juce_audio_formats")
set(_thudsmith_formats_unit "${_thudsmith_formats_dir}/juce_audio_formats.cpp")
set(_thudsmith_mp3_source "${_thudsmith_formats_dir}/codecs/juce_MP3AudioFormat.cpp")
set(_thudsmith_mp3_patch "${CMAKE_CURRENT_LIST_DIR}/juce-patches/mp3-decoder-stays-in-its-bands.patch")
set(_thudsmith_mp3_dir "${CMAKE_BINARY_DIR}/juce-patched/audio-formats")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${_thudsmith_formats_unit}" "${_thudsmith_mp3_source}" "${_thudsmith_mp3_patch}")

find_program(THUDSMITH_PATCH_PROGRAM patch)
if(NOT THUDSMITH_PATCH_PROGRAM)
    message(FATAL_ERROR "The build needs the 'patch' program (Debian package 'patch')")
endif()

# The decoder ships with CRLF line ends; the patch is kept with plain ones.
file(READ "${_thudsmith_mp3_source}" _thudsmith_text)
string(REPLACE "\r\n" "\n" _thudsmith_text "${_thudsmith_text}")
file(WRITE "${_thudsmith_mp3_dir}/original.cpp" "${_thudsmith_text}")
execute_process(
    COMMAND "${THUDSMITH_PATCH_PROGRAM}" --batch --silent --fuzz=0 --reject-file=-
            "--output=${_thudsmith_mp3_dir}/patched.cpp" "${_thudsmith_mp3_dir}/original.cpp" "${_thudsmith_mp3_patch}"
    RESULT_VARIABLE _thudsmith_result
    OUTPUT_VARIABLE _thudsmith_output
    ERROR_VARIABLE _thudsmith_output)
if(NOT _thudsmith_result EQUAL 0)
    message(FATAL_ERROR "The MP3 decoder of the JUCE tree at ${JUCE_DIR} does not take ${_thudsmith_mp3_patch}:\n${_thudsmith_output}")
endif()
file(COPY_FILE "${_thudsmith_mp3_dir}/patched.cpp" "${_thudsmith_mp3_dir}/juce_MP3AudioFormat.cpp" ONLY_IF_DIFFERENT)

# The module's unit with its own relative includes made absolute, and the decoder's swapped.
file(READ "${_thudsmith_formats_unit}" _thudsmith_text)
string(REPLACE "\r\n" "\n" _thudsmith_text "${_thudsmith_text}")
string(REPLACE "#include \"codecs/juce_MP3AudioFormat.cpp\"" "#include \"${_thudsmith_mp3_dir}/juce_MP3AudioFormat.cpp\""
       _thudsmith_swapped "${_thudsmith_text}")
if(_thudsmith_swapped STREQUAL _thudsmith_text)
    message(FATAL_ERROR "${_thudsmith_formats_unit} no longer includes codecs/juce_MP3AudioFormat.cpp")
endif()
string(REGEX REPLACE "#include \"((format|sampler|codecs)/[^\"]+|juce_audio_formats\\.h)\"" "#include \"${_thudsmith_formats_dir}/\\1\""
       _thudsmith_swapped "${_thudsmith_swapped}")
file(WRITE "${_thudsmith_mp3_dir}/unit.cpp" "${_thudsmith_swapped}")
file(COPY_FILE "${_thudsmith_mp3_dir}/unit.cpp" "${_thudsmith_mp3_dir}/juce_audio_formats.cpp" ONLY_IF_DIFFERENT)

get_target_property(_thudsmith_sources juce_audio_formats INTERFACE_SOURCES)
list(FIND _thudsmith_sources "${_thudsmith_formats_unit}" _thudsmith_index)
if(_thudsmith_index EQUAL -1)
    message(FATAL_ERROR "JUCE's audio-formats target does not list ${_thudsmith_formats_unit}: ${_thudsmith_sources}")
endif()
list(REMOVE_AT _thudsmith_sources ${_thudsmith_index})
list(INSERT _thudsmith_sources ${_thudsmith_index} "${_thudsmith_mp3_dir}/juce_audio_formats.cpp")
set_property(TARGET juce_audio_formats PROPERTY INTERFACE_SOURCES ${_thudsmith_sources})
