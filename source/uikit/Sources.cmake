set(THUDSMITH_UIKIT_SOURCES
    uikit/PresetSource.h
)
