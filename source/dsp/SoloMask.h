#pragma once

/** The solo buttons' layers: one bit each in the engine's solo mask. */
namespace td
{
enum class SoloLayer : int
{
    body = 1 << 0,
    sub = 1 << 1,
    beater = 1 << 2,
    sample = 1 << 3
};

/** A solo mask as the engine publishes it (std::atomic<int>). With no bit set every layer
    sounds; with any set only the soloed layers do. */
struct SoloMask
{
    int bits = 0;

    constexpr bool any() const noexcept { return bits != 0; }
    constexpr bool has (SoloLayer layer) const noexcept { return (bits & static_cast<int> (layer)) != 0; }
    constexpr bool sounds (SoloLayer layer) const noexcept { return ! any() || has (layer); }
    constexpr SoloMask with (SoloLayer layer, bool on) const noexcept
    {
        return { on ? (bits | static_cast<int> (layer)) : (bits & ~static_cast<int> (layer)) };
    }
    constexpr SoloMask toggled (SoloLayer layer) const noexcept { return with (layer, ! has (layer)); }
};
} // namespace td
