set(THUDSMITH_STANDALONE_SOURCES
    standalone/ThudsmithStandaloneApp.cpp
    standalone/WindowDestroyWatch.h
    standalone/WindowDestroyWatch.cpp
)
