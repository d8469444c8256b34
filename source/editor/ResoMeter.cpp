/*
 * Turns a polled level into a bar that rises at once and falls steadily. update() moves the hold
 * and stores the level to draw; paint() uses only that stored level and never polls the source.
 */
#include "ResoMeter.h"

#include "SectionColours.h"
#include "core/ThudsmithAudioProcessor.h"

#include <cmath>

namespace td::ui
{
ResoMeter::ResoMeter (ThudsmithAudioProcessor& p)
    : ResoMeter (p, [&p] { return p.published().emberMeterDb.load (std::memory_order_relaxed); })
{
}

ResoMeter::ResoMeter (ThudsmithAudioProcessor& p, std::function<float()> levelSource)
    : processor (p),
      readLevel (std::move (levelSource))
{
    setOpaque (false);
}

void ResoMeter::update()
{
    float level = readLevel();
    // The negated test makes a NaN reading count as no new peak. With a hold of -10 and a reading
    // of -20, the hold becomes -11.5.
    if (! (level > heldLevel))
        level = heldLevel - fallPerTickDb;

    // Nothing below the floor is ever shown, so the hold stops there instead of falling for hours.
    heldLevel = juce::jmax (level, floorDb);

    const float shown = level > floorDb ? level : floorDb;
    // Measured against the last drawn level, not the last tick, so slow drifts add up until they
    // show.
    if (std::abs (shown - displayedLevel) > repaintStepDb)
    {
        displayedLevel = shown;
        repaint();
    }
}

void ResoMeter::paint (juce::Graphics& g)
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());

    g.setColour (juce::Colour (0xff10161c));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 3.0f);
    g.setColour (juce::Colour (0xff2c3540));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 3.0f, 1.0f);

    if (displayedLevel > silenceDb)
    {
        // At -30 dB this gives (-30 + 60) / 60 = 0.5, half the inner width.
        const float proportion = juce::jlimit (0.0f, 1.0f, (displayedLevel - silenceDb) / -silenceDb);
        g.setColour (sectionColour (SectionName::ember));
        g.fillRoundedRectangle (2.0f, 2.0f, juce::jmax (width - 4.0f, 0.0f) * proportion, juce::jmax (height - 4.0f, 0.0f), 2.0f);
    }
}
} // namespace td::ui
