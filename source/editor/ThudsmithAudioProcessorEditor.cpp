/*
 * Wraps the fixed-size editor in a host window and scales it with a transform. A scale picked in
 * the editor arrives through onScaleChange, is applied and then saved; at opening, the scale comes
 * from UiSettings instead and is not written back.
 */
#include "ThudsmithAudioProcessorEditor.h"

#include "UiSettings.h"

#include "core/ThudsmithAudioProcessor.h"

ThudsmithAudioProcessorEditor::ThudsmithAudioProcessorEditor (ThudsmithAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      editor (p)
{
    addAndMakeVisible (editor);
    setResizable (false, false);
    editor.onScaleChange = [this] (float scale)
    {
        applyScale (scale);
        td::ui::UiSettings::save (scale); // a folder that cannot be written only loses the memory of it
    };
    applyScale (td::ui::UiSettings::initialScale());
}

void ThudsmithAudioProcessorEditor::applyScale (float x)
{
    using td::ui::UiSettings;
    const float s = UiSettings::nearestScale (x);
    // The child keeps its design size and only the transform shrinks it; the window takes the
    // rounded product, so 0.7 gives 840 × 658.
    editor.setTransform (juce::AffineTransform::scale (s));
    editor.setBounds (0, 0, UiSettings::baseWidth, UiSettings::baseHeight);
    setSize (juce::roundToInt (static_cast<float> (UiSettings::baseWidth) * s), juce::roundToInt (static_cast<float> (UiSettings::baseHeight) * s));
    currentScale = s;
    editor.showScale (s);
}

void ThudsmithAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0d1218));
}

void ThudsmithAudioProcessorEditor::resized()
{
    // Bounds are set before the transform applies, so they stay unscaled whatever the window's
    // size.
    editor.setBounds (0, 0, td::ui::UiSettings::baseWidth, td::ui::UiSettings::baseHeight);
}

// The caller takes ownership of the returned editor.
juce::AudioProcessorEditor* ThudsmithAudioProcessor::createEditor()
{
    return new ThudsmithAudioProcessorEditor (*this);
}
