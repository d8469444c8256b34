/*
 * Binds a bar to each flux axis, then keeps the bars current by polling the processor. Arrays of
 * bars, switches and parameters are indexed by axis, while layout and captions go by column. Depth
 * and manual state are refreshed on every tick, offsets only when the hit count has changed.
 */
#include "FluxScope.h"

#include "EditorDrawing.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
using namespace drawing;

FluxScope::FluxScope (ThudsmithAudioProcessor& p)
    : Section ("fluxScopeSection"),
      processor (p)
{
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
    {
        auto& b = bar (axis);
        addAndMakeVisible (b);
        b.setName ("fluxScope");
        auto* manualSwitch = &processor.getParameterObject (layout::fluxManualParameters[static_cast<size_t> (axis)]);
        manualSwitches[static_cast<size_t> (axis)] = manualSwitch;
        b.setParameters (&processor.getParameterObject (layout::fluxAxisParameters[static_cast<size_t> (axis)]), manualSwitch);
        // The supplier captures this, which holds because the bars are members of the scope.
        b.setStateSupplier (
            [this, axis] (float& depth, bool& manual)
            {
                depth = processor.getFluxAxisDepths (processor.getParameterValue ("flux"_param))[static_cast<size_t> (axis)];
                manual = isManual (axis);
            });
        b.setInterceptsMouseClicks (false, false);
    }
    // The hidden bar stays a child and is still fed by tick(), so loops over axes need no
    // exception for it.
    bar (layout::hiddenFluxAxis).setVisible (false);
}

void FluxScope::resized()
{
    // Columns skip the hidden axis: column 5 places the bar of axis 6.
    for (int column = 0; column < static_cast<int> (layout::shownFluxAxes.size()); ++column)
        bar (layout::shownFluxAxes[static_cast<size_t> (column)]).setBounds (layout::fluxBar (column).rect());
}

void FluxScope::paintBackdrop (juce::Graphics& g) const
{
    g.setColour (juce::Colour (displayBackground));
    g.fillRoundedRectangle (layout::fluxScopeBackground.rectF(), 4.0f);
    for (int column = 0; column < static_cast<int> (layout::fluxCaptions.size()); ++column)
        drawText (g, layout::fluxCaptions[static_cast<size_t> (column)], layout::fluxCaption (column), BrightoakTheme::monoFont (12.0f),
                  juce::Colour (dimText), juce::Justification::centred);
}

bool FluxScope::isManual (int axis) const
{
    // getValue() is normalised to 0–1, so 0.5 splits off from on.
    return manualSwitches[static_cast<size_t> (axis)]->getValue() > 0.5f;
}

void FluxScope::tick()
{
    const auto depths = processor.getFluxAxisDepths (processor.getParameterValue ("flux"_param));
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
    {
        bar (axis).setDepth (depths[static_cast<size_t> (axis)]);
        bar (axis).setManual (isManual (axis));
    }

    const int hits = processor.getFluxHitCount();
    // A count going from 3 to 5 between ticks pushes one offset per bar, not two.
    if (hits == lastHitCount)
        return;
    lastHitCount = hits;
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
        bar (axis).pushOffset (processor.getFluxOffset (static_cast<FluxAxis> (axis)));
}
} // namespace td::ui
