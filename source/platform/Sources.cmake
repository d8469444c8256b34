set(THUDSMITH_PLATFORM_SOURCES
    platform/Platform.h
    platform/Platform.cpp
    platform/FileReplacement.h
    platform/FileReplacement.cpp
)
