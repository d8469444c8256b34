#pragma once

#include "EditorLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <span>

namespace td::ui
{
/** The section panels behind the controls, one row of the layout tables each: KICK, FLUX / WEAR,
    PHRASE and OUTPUT on MAIN; SUB, BEATER, SAMPLE, RESO, FLUX SETUP and OUTPUT DETAIL on EDIT (the
    SUB FOOT panel belongs to its strip); KEYS under both pages.

    They are painted into the editor's unchanging layer rather than being child components: a
    child would cover the captions the editor draws over its panel, and would miss the kept image.
    Message thread. */
class SectionPanels
{
public:
    /** The panels of a page (layout::mainPage or layout::editPage). */
    static std::span<const layout::PanelSpec> ofPage (int page) noexcept;

    /** Paints the panels of a page, in table order. */
    void paintPage (juce::Graphics&, int page) const;

    /** Paints the KEYS panel under the keybed. */
    void paintKeys (juce::Graphics&) const;
};
} // namespace td::ui
