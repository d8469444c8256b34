#pragma once

#include <cstdint>

/** SplitMix64, the one generator behind the beater noise, the hit variation and the phrases.
    Its exact bit behaviour is part of what saved songs and presets replay, so every user shares
    these definitions. */
namespace td::splitmix
{
inline constexpr uint64_t golden = 0x9E3779B97F4A7C15ull;

/** The SplitMix64 finaliser (all arithmetic wraps at 64 bits). */
constexpr uint64_t mix (uint64_t x) noexcept
{
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

/** Advances the state by the golden increment and returns the mixed new state. */
constexpr uint64_t next (uint64_t& state) noexcept
{
    state += golden;
    return mix (state);
}

/** Top 24 bits of a draw mapped to [-1, 1). */
constexpr float toBipolar (uint64_t z) noexcept
{
    return static_cast<float> (static_cast<double> (z >> 40) * (1.0 / 16777216.0) * 2.0 - 1.0);
}
} // namespace td::splitmix
