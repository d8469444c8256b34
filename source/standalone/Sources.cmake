set(THUDSMITH_STANDALONE_SOURCES
    standalone/ThudsmithStandaloneApp.cpp
    standalone/SettingsFile.h
    standalone/SettingsFile.cpp
    standalone/WindowDestroyWatch.h
    standalone/WindowDestroyWatch.cpp
)
