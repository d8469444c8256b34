/*
 * Picks the table of panels for a page and draws each one, with the keys panel drawn by a separate
 * call.
 */
#include "SectionPanels.h"

#include "EditorDrawing.h"

namespace td::ui
{
// Every page number other than mainPage gets the edit panels.
std::span<const layout::PanelSpec> SectionPanels::ofPage (int page) noexcept
{
    if (page == layout::mainPage)
        return layout::mainPanels;
    return layout::editPanels;
}

void SectionPanels::paintPage (juce::Graphics& g, int page) const
{
    for (const auto& panel : ofPage (page))
        drawing::drawPanel (g, panel);
}

void SectionPanels::paintKeys (juce::Graphics& g) const
{
    drawing::drawPanel (g, layout::keysPanel);
}
} // namespace td::ui
