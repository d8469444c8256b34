set(THUDSMITH_EDITOR_SOURCES
    editor/SectionColours.h
    editor/InterfaceLanguage.h
    editor/InterfaceLanguage.cpp
    editor/KickPitch.h
    editor/KickPitch.cpp
)
