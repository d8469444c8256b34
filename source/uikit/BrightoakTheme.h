#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

/** The maker's typefaces and the fixed colours of the dark theme.

    All functions run on the message thread. The four typeface slots are process-wide and shared
    by every editor; a font made from a slot keeps its typeface alive by reference count, so it
    stays valid after the slot is refilled. */
namespace BrightoakTheme
{
/** Fixed theme colours (ARGB), shared by value with the instrument's own painting. */
namespace colours
{
constexpr juce::uint32 accent = 0xff378add;
constexpr juce::uint32 bodyText = 0xffeef4fb;
constexpr juce::uint32 secondaryText = 0xff8f9aa6;
constexpr juce::uint32 dimText = 0xff4a6070;
constexpr juce::uint32 idleOutline = 0xff3c4a5c;
constexpr juce::uint32 menuBackground = 0xff0d1218;
constexpr juce::uint32 separator = 0xff2a2e33;
constexpr juce::uint32 fieldBackground = 0xff14181e;
} // namespace colours

/** Text heights below this many pixels are raised to it by every font helper. */
constexpr float minimumFontHeight = 10.0f;

/** The embedded sans typeface at height h (pixels), or the platform's sans-serif font when none
    is loaded. Message thread. */
juce::Font sansFont (float height);

/** Bold sans at height h: the sans-bold slot, else the sans slot with the bold flag, else the
    platform's sans-serif font in bold. Message thread. */
juce::Font sansBoldFont (float height);

/** The embedded mono typeface at height h, or the system font named "JetBrains Mono". Message thread. */
juce::Font monoFont (float height);

/** The mono-bold slot at height h, else monoFont (h) with the bold flag. Message thread. */
juce::Font monoBoldFont (float height);

/** Fills the sans and mono slots from font-file images (TrueType data; the framework copies
    them). The caller hands in its own embedded resources, so the kit depends on no product
    header. Every call replaces both typefaces; empty data leaves a slot empty. Message thread. */
void loadEmbeddedTypefaces (const void* sansData, size_t sansSize, const void* monoData, size_t monoSize);

namespace detail
{
/** The four process-wide slots, empty until loadEmbeddedTypefaces fills sans and mono; the
        bold slots are never filled by the kit. Message thread. */
juce::Typeface::Ptr& sansTypeface();
juce::Typeface::Ptr& sansBoldTypeface();
juce::Typeface::Ptr& monoTypeface();
juce::Typeface::Ptr& monoBoldTypeface();

/** Empties the slots at the framework's shutdown, before the font engine goes away. */
class TypefaceReleaser final : public juce::DeletedAtShutdown
{
public:
    TypefaceReleaser() = default;
    ~TypefaceReleaser() override;

    JUCE_DECLARE_NON_COPYABLE (TypefaceReleaser)
};

/** Creates the single TypefaceReleaser unless one exists. Message thread. */
void ensureReleaser();

/** The live releaser or nullptr (before the first load and after shutdown). Message thread. */
TypefaceReleaser* currentReleaser();
} // namespace detail
} // namespace BrightoakTheme
