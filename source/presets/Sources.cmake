set(THUDSMITH_PRESETS_SOURCES
    presets/PresetKey.h
    presets/PresetKey.cpp
    presets/PresetContainer.h
    presets/PresetContainer.cpp
    presets/BoundedXml.h
    presets/BoundedXml.cpp
    presets/PresetFile.h
    presets/PresetFile.cpp
    presets/CanonicalTree.h
    presets/CanonicalTree.cpp
    presets/FactoryPresets.h
    presets/FactoryPresets.cpp
    presets/TdPresetManager.h
    presets/TdPresetManager.cpp
)

# The key tables are generated from THUDSMITH_PRESET_KEY (cmake/PresetKey.cmake); only the file
# that assembles the key sees them.
set_source_files_properties(presets/PresetKey.cpp PROPERTIES INCLUDE_DIRECTORIES "${THUDSMITH_PRESET_KEY_INCLUDE_DIR}")
