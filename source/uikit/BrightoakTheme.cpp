/*
 * Hands out fonts built from four process-wide typeface slots and falls back to named or platform
 * fonts while a slot is empty. Loading fills the sans and mono slots and registers a releaser that
 * the framework deletes at shutdown, which empties all four. Fonts are built afresh on each call,
 * so a call after a load picks up the new typeface.
 */
#include "BrightoakTheme.h"

namespace BrightoakTheme
{
namespace
{
constexpr const char* monoFamilyName = "JetBrains Mono";

detail::TypefaceReleaser*& releaserPointer()
{
    static detail::TypefaceReleaser* releaser = nullptr;
    return releaser;
}

float clampedHeight (float height)
{
    return juce::jmax (minimumFontHeight, height);
}

juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
{
    return juce::Font (juce::FontOptions (typeface).withHeight (clampedHeight (height)));
}

juce::Typeface::Ptr typefaceFrom (const void* data, size_t size)
{
    // Missing data yields a null pointer, which the font helpers treat as an empty slot.
    if (data == nullptr || size == 0)
        return {};
    return juce::Typeface::createSystemTypefaceFor (data, size);
}
} // namespace

namespace detail
{
juce::Typeface::Ptr& sansTypeface()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

juce::Typeface::Ptr& sansBoldTypeface()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

juce::Typeface::Ptr& monoTypeface()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

juce::Typeface::Ptr& monoBoldTypeface()
{
    static juce::Typeface::Ptr slot;
    return slot;
}

// The slots are function statics that outlive the framework, so their references are dropped here
// instead of at process exit.
TypefaceReleaser::~TypefaceReleaser()
{
    sansTypeface() = nullptr;
    sansBoldTypeface() = nullptr;
    monoTypeface() = nullptr;
    monoBoldTypeface() = nullptr;

    // Clearing the pointer lets a later load create a new releaser; the test keeps the destruction
    // of another instance from unregistering the live one.
    if (releaserPointer() == this)
        releaserPointer() = nullptr;
}

void ensureReleaser()
{
    if (releaserPointer() == nullptr)
        releaserPointer() = new TypefaceReleaser(); // owned by the framework's shutdown list
}

TypefaceReleaser* currentReleaser()
{
    return releaserPointer();
}
} // namespace detail

juce::Font sansFont (float height)
{
    if (const auto& sans = detail::sansTypeface(); sans != nullptr)
        return fontFrom (sans, height);
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), clampedHeight (height), juce::Font::plain));
}

juce::Font sansBoldFont (float height)
{
    if (const auto& sansBold = detail::sansBoldTypeface(); sansBold != nullptr)
        return fontFrom (sansBold, height);
    if (const auto& sans = detail::sansTypeface(); sans != nullptr)
        return fontFrom (sans, height).boldened();
    return juce::Font (juce::FontOptions (juce::Font::getDefaultSansSerifFontName(), clampedHeight (height), juce::Font::bold));
}

juce::Font monoFont (float height)
{
    if (const auto& mono = detail::monoTypeface(); mono != nullptr)
        return fontFrom (mono, height);
    return juce::Font (juce::FontOptions (monoFamilyName, clampedHeight (height), juce::Font::plain));
}

juce::Font monoBoldFont (float height)
{
    if (const auto& monoBold = detail::monoBoldTypeface(); monoBold != nullptr)
        return fontFrom (monoBold, height);
    return monoFont (height).boldened();
}

void loadEmbeddedTypefaces (const void* sansData, size_t sansSize, const void* monoData, size_t monoSize)
{
    // The releaser is in place before a slot is filled, so a loaded typeface has an object that
    // drops it at shutdown.
    detail::ensureReleaser();
    detail::sansTypeface() = typefaceFrom (sansData, sansSize);
    detail::ensureReleaser();
    detail::monoTypeface() = typefaceFrom (monoData, monoSize);
}
} // namespace BrightoakTheme
