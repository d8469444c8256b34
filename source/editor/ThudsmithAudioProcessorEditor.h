#pragma once

#include "Editor.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** The window the host shows: one td::ui::Editor laid out at its 1200 × 940 design size and
    scaled as a whole to one of five fixed sizes. The host cannot resize it; the editor's
    window-size box can, and the choice is remembered for every editor opened later.
    Message thread only. */
class ThudsmithAudioProcessorEditor final : public juce::AudioProcessorEditor
{
public:
    explicit ThudsmithAudioProcessorEditor (ThudsmithAudioProcessor& processor);
    ~ThudsmithAudioProcessorEditor() override = default;

    /** Shows the editor at the allowed scale nearest to x and sizes the window to match. */
    void applyScale (float x);
    float getCurrentScale() const noexcept { return currentScale; }

    td::ui::Editor& getEditor() noexcept { return editor; }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    td::ui::Editor editor;
    float currentScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThudsmithAudioProcessorEditor)
};
