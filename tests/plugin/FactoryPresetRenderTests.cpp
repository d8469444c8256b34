// Every factory preset, at the common host rates, played hard and soft on both feet and a tuned
// key under a running transport (so the variation moves every hit): the output must stay finite
// and bounded, and must sound.

#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "presets/FactoryPresets.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** +6 dBFS: no preset comes near it; a filter or a saturator running away passes it at once. */
constexpr float outputBound = 2.0f;
/** -40 dBFS: far below any preset's peak, far above silence. */
constexpr float audiblePeak = 0.01f;

TEST (FactoryPresets, EveryPresetRendersFiniteBoundedSoundAtEveryRate)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        juce::MidiBuffer events;
        const auto at = [rate] (double seconds) { return static_cast<int> (seconds * rate); };
        events.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (127)), at (0.0));
        events.addEvent (juce::MidiMessage::noteOn (1, 35, static_cast<juce::uint8> (90)), at (0.3));
        events.addEvent (juce::MidiMessage::noteOn (1, 52, static_cast<juce::uint8> (127)), at (0.6));
        events.addEvent (juce::MidiMessage::noteOn (1, 59, static_cast<juce::uint8> (127)), at (0.9));
        events.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (1)), at (1.2));

        for (int index = 0; index < td::presets::numFactoryPresets; ++index)
        {
            ThudsmithAudioProcessor processor;
            processor.getPresetManager().loadPreset (index);
            td::RenderSettings settings;
            settings.sampleRate = rate;
            settings.numSamples = at (2.0);
            settings.playFromQuarters = 0.0;
            const auto out = td::renderOffline (processor, events, settings);

            SCOPED_TRACE (juce::String (td::presets::factoryPresets()[static_cast<size_t> (index)].name.data(),
                                        td::presets::factoryPresets()[static_cast<size_t> (index)].name.size())
                          + " at " + juce::String (rate) + " Hz");
            float peak = 0.0f;
            for (int c = 0; c < out.getNumChannels(); ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float x = out.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (x)) << "channel " << c << ", sample " << i;
                    peak = std::max (peak, std::abs (x));
                }
            EXPECT_LE (peak, outputBound);
            EXPECT_GT (peak, audiblePeak);
            EXPECT_EQ (processor.published().nonFiniteBlocks.load (std::memory_order_relaxed), 0u);
        }
    }
}
} // namespace
