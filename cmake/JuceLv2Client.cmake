# JUCE's LV2 client forgets the host's position after every block and ignores the beat in bar,
# while LV2 hosts (Ardour among them) send a position only when the transport starts, stops,
# relocates or changes tempo, often as bar and beat in bar, and Ardour runs a plug-in that reports
# latency ahead of a transport start at speed 0 (a VST3 is told it plays). The LV2 plug-in is built from
# a patched copy of that one client file, made here in the build folder: the JUCE tree stays as it
# was unpacked, and nothing else (VST3, Standalone, tests) compiles the file.
include(JucePatch)
set(_thudsmith_lv2_client "${JUCE_DIR}/modules/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(_thudsmith_lv2_patched "${CMAKE_BINARY_DIR}/juce-patched/juce_audio_plugin_client_LV2.cpp")
# The client's generated description also breaks the LV2 schema in places (port properties on
# parameters, a feature listed as extension data and the reverse, an undefined preset property) and
# leaves the parameters without types and units; the second patch writes a valid one. The client
# never answers a host's patch:Get and never tells the host the values it starts with or restores,
# so hosts that show parameters from patch messages show the description's defaults; the third
# patch answers and tells.
set(_thudsmith_lv2_patches
    "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-client-keeps-host-position.patch"
    "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-client-valid-description.patch"
    "${CMAKE_CURRENT_LIST_DIR}/juce-patches/lv2-client-answers-for-its-values.patch")
thudsmith_patched_copy ("${_thudsmith_lv2_client}" "${_thudsmith_lv2_patches}" "${_thudsmith_lv2_patched}")
thudsmith_swap_interface_source (juce_audio_plugin_client_LV2 "${_thudsmith_lv2_client}" "${_thudsmith_lv2_patched}")
