#pragma once

#include "uikit/BrightoakSlider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace td::ui
{
/** The SUB FOOT panel (EDIT page): how the left foot differs from the main foot. Three sliders
    bound to lfoot_level, lfoot_timing and lfoot_beater at their layout rows, the panel with its
    captions, and the sliders' readouts. The sliders are children of the editor.

    Message thread only. */
class SubFootStrip
{
public:
    using PageAssignment = std::function<void (juce::Component&, int page)>;

    SubFootStrip();

    /** Adds the sliders to parent at their rows, bound to the tree's parameters, on the EDIT page. */
    void addTo (juce::Component& parent, juce::AudioProcessorValueTreeState& tree, const PageAssignment& assignPage);

    /** Panel, introduction and captions: the unchanging part. */
    void paintStatic (juce::Graphics&) const;

    /** The sliders' value readouts. */
    void paintReadouts (juce::Graphics&) const;

    /** Repaints on parent the readouts whose text changed since they were last refreshed, so a
        moved slider, an automation or a preset shows within one timer tick. */
    void refreshReadouts (juce::Component& parent);

    /** Sets title and description of each slider through describe (component, caption). */
    void describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne);

private:
    juce::String readoutText (size_t index) const;

    std::array<std::unique_ptr<BrightoakSlider>, 3> sliders;
    std::array<juce::String, 3> shownReadouts;
    std::array<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>, 3> attachments;
};
} // namespace td::ui
