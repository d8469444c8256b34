# JUCE's LV2 client forgets the host's position after every block and ignores the beat in bar,
# while LV2 hosts (Ardour among them) send a position only when the transport starts, stops,
# relocates or changes tempo, often as bar and beat in bar. The LV2 plug-in is therefore built from
# a patched copy of that one client file, made here in the build folder: the JUCE tree stays as it
# was unpacked, and nothing else (VST3, Standalone, tests) compiles the file.
include(JucePatch)
set(_thudsmith_lv2_client "${JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(_thudsmith_lv2_patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client_LV2.cpp")
thudsmith_patched_copy ("${_thudsmith_lv2_client}" "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-client-keeps-host-position.patch"
                        "${_thudsmith_lv2_patched}")
thudsmith_swap_interface_source (juce_audio_plugin_client_LV2 "${_thudsmith_lv2_client}" "${_thudsmith_lv2_patched}")
