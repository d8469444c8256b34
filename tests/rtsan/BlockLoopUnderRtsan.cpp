// The processor's block loop under LLVM's RealtimeSanitizer: every block runs inside a real-time
// context, where the sanitizer's interceptors stop the program at the first allocation, free, lock,
// sleep or blocking system call and print where it came from. Between blocks, on the same thread
// acting as the message thread, parameters move and the on-screen keyboard plays, as in a session.
// Built only with -DTHUDSMITH_RTSAN_RUNTIME=<path of libclang_rt.rtsan-x86_64.a>; see run.sh.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C"
{
    void __rtsan_init();
    void __rtsan_realtime_enter();
    void __rtsan_realtime_exit();
}

int main (int argc, char** argv)
{
    __rtsan_init();

    // Proof that the sanitizer watches: an allocation in a real-time context must stop the program.
    if (argc > 1 && std::strcmp (argv[1], "--self-check") == 0)
    {
        __rtsan_realtime_enter();
        auto* volatile block = static_cast<char*> (std::malloc (64));
        __rtsan_realtime_exit();
        std::free (block);
        std::printf ("rtsan: the allocation went unnoticed\n");
        return 0;
    }
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 4096;
    constexpr int numBlocks = 3000;

    ThudsmithAudioProcessor processor;
    td::SimulatedPlayHead playHead;
    playHead.sampleRate = rate;
    playHead.playFromQuarters = 0.0;
    processor.setPlayHead (&playHead);

    // A grafted sample, so that layer runs too.
    auto sample = std::make_shared<td::LoadedSample>();
    sample->audio.setSize (1, 12000);
    for (int n = 0; n < 12000; ++n)
        sample->audio.setSample (0, n, 0.8f * std::exp (-n / 4000.0f) * std::sin (0.009f * static_cast<float> (n)));
    sample->sampleRate = rate;
    sample->detectedPitchHz = 70.0f;
    processor.setLoadedSample (std::move (sample));

    processor.setRateAndBufferSizeDetails (rate, maxBlockSize);
    processor.prepareToPlay (rate, maxBlockSize);

    juce::Random random (0x27a5a);
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    const auto& parameters = processor.getParameters();
    double loudest = 0.0;

    for (int b = 0; b < numBlocks; ++b)
    {
        // Message-thread work between blocks: automation and the keyboard strip.
        for (int i = random.nextInt (3); i > 0; --i)
            parameters[random.nextInt (parameters.size())]->setValueNotifyingHost (random.nextFloat());
        if (random.nextInt (50) == 0)
            processor.pushUiNote (36, true, 100);

        const int n = 1 + random.nextInt (maxBlockSize);
        midi.clear();
        for (int i = random.nextInt (6); i > 0; --i)
        {
            const int note = random.nextBool() ? 36 : random.nextInt (128);
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (random.nextInt (128))), random.nextInt (n));
        }
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);

        __rtsan_realtime_enter();
        processor.processBlock (block, midi);
        __rtsan_realtime_exit();

        playHead.samplePosition += n;
        loudest = std::max (loudest, static_cast<double> (block.getMagnitude (0, n)));
    }
    processor.releaseResources();
    processor.setPlayHead (nullptr);

    std::printf ("rtsan: %d blocks of 1..%d samples ran without a real-time violation; loudest %.3f\n", numBlocks, maxBlockSize, loudest);
    return loudest > 0.01 ? 0 : 1;
}
