set(THUDSMITH_EDITOR_TEST_SOURCES
    editor/EditorTestSupport.h
    editor/EditorLayoutTests.cpp
    editor/EditorActionsTests.cpp
    editor/EditorTextsTests.cpp
    editor/EditorPaintingTests.cpp
    editor/WindowScaleTests.cpp
)
