#pragma once

#include "Section.h"

#include "uikit/BrightoakSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace td::ui
{
/** The SUB FOOT panel (EDIT page): how the left foot differs from the main foot. Three sliders
    bound to lfoot_level, lfoot_timing and lfoot_beater at their layout rows, the panel with its
    captions, and the sliders' readouts.

    Message thread only. */
class SubFootStrip final : public Section
{
public:
    explicit SubFootStrip (juce::AudioProcessorValueTreeState& tree);

    /** Panel, introduction and captions: the unchanging part. */
    void paintBackdrop (juce::Graphics&) const override;

    /** The sliders' value readouts. */
    void paint (juce::Graphics&) override;

    /** Repaints the readouts whose text changed since they were last refreshed, so a moved slider,
        an automation or a preset shows within one timer tick (while the strip shows). */
    void tick() override;

    /** Sets title and description of each slider through describe (component, caption). */
    void describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne);

private:
    juce::String readoutText (size_t index) const;

    std::array<std::unique_ptr<BrightoakSlider>, 3> sliders;
    std::array<juce::String, 3> shownReadouts;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> attachments;
};
} // namespace td::ui
