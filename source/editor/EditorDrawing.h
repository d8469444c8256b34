#pragma once

#include "EditorLayout.h"
#include "SectionColours.h"

#include "uikit/BrightoakTheme.h"
#include "uikit/SectionPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the editor and its views draw with: the shared text colours and the text and panel
    helpers, so a view paints exactly as the editor did. Message thread. */
namespace td::ui::drawing
{
inline constexpr juce::uint32 text = 0xffe8e8e8;
inline constexpr juce::uint32 dimText = 0xff9aa3ad;
inline constexpr juce::uint32 displayBackground = 0xff10161c; ///< behind the live displays
inline constexpr juce::uint32 stripBackground = 0xff06090c;

inline void drawText (juce::Graphics& g, const juce::String& s, const layout::Box& box, juce::Font font, juce::Colour colour,
                      juce::Justification justification, bool fitted = false)
{
    g.setFont (font);
    g.setColour (colour);
    if (fitted)
        g.drawFittedText (s, box.rect(), justification, 1);
    else
        g.drawText (s, box.rect(), justification, true);
}

/** The mono font at height when its face draws every character of shown, else the sans font: the
    mono face carries no Japanese, and a missing glyph shows as an empty box. */
inline juce::Font monoWherePossible (const juce::String& shown, float height)
{
    if (const auto mono = BrightoakTheme::detail::monoTypeface())
    {
        bool drawsAll = true;
        for (auto p = shown.getCharPointer(); drawsAll && ! p.isEmpty();)
            if (const auto glyph = mono->getNominalGlyphForCodepoint (p.getAndAdvance()); ! glyph.has_value() || *glyph == 0)
                drawsAll = false;
        if (drawsAll)
            return BrightoakTheme::monoFont (height);
    }
    return BrightoakTheme::sansFont (height);
}

inline void drawPanel (juce::Graphics& g, const layout::PanelSpec& panel)
{
    brightoak::drawSectionPanel (g, panel.bounds.rectF(), panel.title, sectionColour (panel.section), layout::panelVariant);
}
} // namespace td::ui::drawing
