set(THUDSMITH_EDITOR_TEST_SOURCES
    editor/EditorTestSupport.h
    editor/KeybedTests.cpp
    editor/ResoMeterTests.cpp
    editor/GraftViewTests.cpp
)
