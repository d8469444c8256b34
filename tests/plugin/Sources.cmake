set(THUDSMITH_PLUGIN_TEST_SOURCES
    support/JuceTestMain.cpp
    support/RealtimeGuard.h
    support/RealtimeGuard.cpp
    support/ProcessorTestSupport.h
    plugin/ParameterTests.cpp
    plugin/ProcessorTests.cpp
    plugin/FactoryPresetRenderTests.cpp
    plugin/RealtimeSafetyTests.cpp
    plugin/LatencyCompensationTests.cpp
    plugin/RenderToolTests.cpp
    plugin/CommandLineTests.cpp
    plugin/MatchCommandTests.cpp
    support/ProcessRunner.h
    plugin/SampleLoadingTests.cpp
    plugin/SampleFileScanTests.cpp
    plugin/BoundedSampleTests.cpp
    plugin/PhraseSequencerProcessorTests.cpp
    plugin/PhraseExportTests.cpp
    plugin/BoundedXmlTests.cpp
    plugin/PresetContainerTests.cpp
    plugin/PresetManagerTests.cpp
    plugin/PresetCommandTests.cpp
    plugin/PluginStateTests.cpp
    fuzz/FuzzEntries.h
    fuzz/FuzzEntries.cpp
    fuzz/ReusedState.h
    fuzz/StateRestoreEntry.cpp
    fuzz/SampleLoadEntry.cpp
    fuzz/CorpusReplayTests.cpp
)

# The key this build seals presets with, so the tests can check the assembled key against the
# setting itself; the committed fuzz corpus for the replay test.
set_source_files_properties(plugin/PresetContainerTests.cpp PROPERTIES
    COMPILE_DEFINITIONS "THUDSMITH_PRESET_KEY_HEX=\"${THUDSMITH_PRESET_KEY}\"")
set_source_files_properties(fuzz/CorpusReplayTests.cpp PROPERTIES
    COMPILE_DEFINITIONS "THUDSMITH_FUZZ_CORPUS=\"${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus\"")
