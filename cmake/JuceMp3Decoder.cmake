# JUCE's MP3 decoder writes past its 576-value band arrays in the intensity-stereo step when a
# damaged frame's band tables say so (found by fuzzing dropped files): a dropped or embedded file
# could corrupt memory. The audio-formats module is therefore compiled from a copy of its one
# source file that includes a patched copy of the decoder; both copies are made here in the build
# folder and the JUCE tree stays as it was unpacked.
include(JucePatch)
set(_thudsmith_formats_dir "${JUCE_DIR}/modules/juce_audio_formats")
set(_thudsmith_formats_unit "${_thudsmith_formats_dir}/juce_audio_formats.cpp")
set(_thudsmith_mp3_dir "${CMAKE_BINARY_DIR}/juce-patched/audio-formats")
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_thudsmith_formats_unit}")
thudsmith_patched_copy ("${_thudsmith_formats_dir}/codecs/juce_MP3AudioFormat.cpp"
                        "${CMAKE_CURRENT_LIST_DIR}/juce-patches/mp3-decoder-stays-in-its-bands.patch"
                        "${_thudsmith_mp3_dir}/juce_MP3AudioFormat.cpp")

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

thudsmith_swap_interface_source (juce_audio_formats "${_thudsmith_formats_unit}" "${_thudsmith_mp3_dir}/juce_audio_formats.cpp")
