#include "PresetKey.h"

#include "PresetKeyTables.h"

#include <sodium.h>

#include <algorithm>

namespace td::presets
{
PresetKey::PresetKey (std::span<const unsigned char, size> source) noexcept
{
    std::copy (source.begin(), source.end(), bytes.begin());
}

PresetKey::PresetKey (FromTables) noexcept
{
    // Read through volatile so that the compiler cannot fold the two tables into the key at build
    // time and store it whole after all.
    const volatile unsigned char* mask = keytables::keyMask;
    const volatile unsigned char* masked = keytables::keyMasked;
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto position = (i * keytables::keyStride + keytables::keyOffset) % size;
        bytes[i] = static_cast<unsigned char> (masked[position] ^ mask[position]);
    }
}

PresetKey PresetKey::fromBuildSetting() noexcept
{
    return PresetKey (FromTables {});
}

PresetKey::~PresetKey()
{
    sodium_memzero (bytes.data(), bytes.size());
}
} // namespace td::presets
