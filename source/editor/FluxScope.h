#pragma once

#include "EditorLayout.h"
#include "Section.h"

#include "uikit/AxisBar.h"

#include <array>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The flux scope (MAIN page): seven of the eight axis bars in one row, each showing its axis's
    variation depth and the offsets the last hits took, over its background and captions. The
    variation engine runs its macro model, in which the axis parameters do nothing: the scope only
    shows, and presses on it fall through.

    Message thread only; it reads the processor's published flux values. */
class FluxScope final : public Section
{
public:
    explicit FluxScope (ThudsmithAudioProcessor&);

    brightoak::flux::AxisBar& bar (int axis) noexcept { return bars[static_cast<size_t> (axis)]; }

    void paintBackdrop (juce::Graphics&) const override;
    void tick() override;
    void resized() override;

private:
    bool isManual (int axis) const;

    ThudsmithAudioProcessor& processor;
    std::array<brightoak::flux::AxisBar, layout::fluxAxisCount> bars;
    std::array<juce::RangedAudioParameter*, layout::fluxAxisCount> manualSwitches {}; ///< owned by the processor
    int lastHitCount = 0;
};
} // namespace td::ui
