#pragma once

// Helpers for the editor's component tests: a real processor driven through processBlock, plain
// parameter access and hit recording.
#include "core/ThudsmithAudioProcessor.h"
#include "support/ProcessorTestSupport.h"
#include "ui/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace edtest
{
constexpr double rate = 48000.0;

using tdtest::set;

inline float get (const ThudsmithAudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue (id)->load();
}

/** A prepared processor with LIVE timing and no variation, so hits land on their notes. */
inline std::unique_ptr<ThudsmithAudioProcessor> preparedProcessor (int blockSize = 480)
{
    auto processor = std::make_unique<ThudsmithAudioProcessor>();
    set (*processor, "flux", 0.0f);
    set (*processor, "timing_mode", 1.0f);
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

/** One block of n samples with an optional note-on at offset 0. */
inline void block (ThudsmithAudioProcessor& processor, int n, int noteOn = -1, int velocity = 127)
{
    juce::AudioBuffer<float> buffer (2, n);
    juce::MidiBuffer midi;
    if (noteOn >= 0)
        midi.addEvent (juce::MidiMessage::noteOn (1, noteOn, static_cast<juce::uint8> (velocity)), 0);
    processor.processBlock (buffer, midi);
}

/** Renders samples in blocks of at most 480. */
inline void run (ThudsmithAudioProcessor& processor, int samples)
{
    while (samples > 0)
    {
        const int n = juce::jmin (samples, 480);
        block (processor, n);
        samples -= n;
    }
}

/** Plays note and renders long enough for its 160 ms capture to be published. */
inline void playAndCapture (ThudsmithAudioProcessor& processor, int note = 36)
{
    block (processor, 480, note);
    run (processor, static_cast<int> (0.25 * rate));
}

struct HitRecorder final : td::HitObserver
{
    struct Hit
    {
        int note;
        int velocity;
    };
    void hitScheduled (const td::HitEvent& hit) override { hits.push_back ({ hit.note, hit.velocity }); }
    std::vector<Hit> hits;
};

/** Counts change gestures per parameter ID. */
struct GestureCounter final : juce::AudioProcessorListener
{
    explicit GestureCounter (ThudsmithAudioProcessor& p)
        : processor (p)
    {
        processor.addListener (this);
    }
    ~GestureCounter() override { processor.removeListener (this); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begun.add (idOf (index)); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ended.add (idOf (index)); }

    juce::String idOf (int index) const
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return withId->paramID;
        return {};
    }

    ThudsmithAudioProcessor& processor;
    juce::StringArray begun, ended;
};
} // namespace edtest
