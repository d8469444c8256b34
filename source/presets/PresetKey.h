#pragma once

#include <array>
#include <cstddef>
#include <span>

namespace td::presets
{
/** The 32-byte key of the preset container. The program keeps it only as two constant tables
    (see cmake/PresetKey.cmake); an instance holds it assembled and wipes it when destroyed, so a
    key lives only as long as one seal or open.

    Threads: any thread but the audio thread; an instance is used by one thread at a time. */
class PresetKey final
{
public:
    static constexpr std::size_t size = 32;

    /** A key given as bytes (tests and tools that need a key other than the built-in one). */
    explicit PresetKey (std::span<const unsigned char, size> bytes) noexcept;

    /** The key this build was configured with (THUDSMITH_PRESET_KEY), assembled from its tables. */
    static PresetKey fromBuildSetting() noexcept;

    ~PresetKey();

    const unsigned char* data() const noexcept { return bytes.data(); }

    PresetKey (const PresetKey&) = delete;
    PresetKey& operator= (const PresetKey&) = delete;

private:
    struct FromTables
    {
    };
    explicit PresetKey (FromTables) noexcept;

    std::array<unsigned char, size> bytes {};
};
} // namespace td::presets
