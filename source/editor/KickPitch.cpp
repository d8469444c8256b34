/*
 * Works out the pitch the kick sounds and puts it into words as a frequency, a note name or the
 * auto-tune line. Values are read from the processor at each call and none are kept between calls.
 * A held tuned key decides the shown frequency ahead of kick_tune, while the auto-tune line is
 * built from the parameter's pitch alone.
 */
#include "KickPitch.h"
#include "ValueTexts.h"

#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KickEngine.h"

#include <cmath>

namespace td::ui
{
namespace
{
constexpr double concertA = 440.0;
constexpr int concertANote = 69;

} // namespace

double kickPitchHz (const ThudsmithAudioProcessor& processor)
{
    return KickEngine::noteFrequency (keys::mainFoot, processor.getParameterValue ("kick_tune"_param),
                                      processor.getParameterValue ("kick_key_snap"_param) > 0.5f);
}

double shownKickFrequency (const ThudsmithAudioProcessor& processor)
{
    const int held = processor.published().heldTunedKey.load (std::memory_order_relaxed);
    if (keys::isTuned (held))
        return KickEngine::noteFrequency (held, 0.0f, false);
    return kickPitchHz (processor);
}

juce::String noteLetter (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // The remainder of a negative note is negative in C++, so 12 is added before the second
    // modulo: -1 gives 11, "B".
    return names[((midiNote % 12) + 12) % 12];
}

juce::String noteNameOf (int midiNote)
{
    return noteLetter (midiNote) + juce::String (midiNote / 12 - 2);
}

juce::String noteNameFor (double frequencyHz)
{
    // Written as a negated test so that NaN is turned away too, before it can reach log2 and
    // lround.
    if (! (frequencyHz > 0.0))
        return "-";
    // 55 Hz lies three octaves below 440 Hz: 12 * -3 + 69 = 33, which noteNameOf turns into "A0".
    const auto note = static_cast<int> (std::lround (12.0 * std::log2 (frequencyHz / concertA) + concertANote));
    return noteNameOf (note);
}
} // namespace td::ui

namespace td::ui
{
juce::String currentAutoTuneMessage (const ThudsmithAudioProcessor& processor)
{
    const auto sample = processor.getLoadedSample();
    return texts::autoTuneMessage (sample != nullptr, sample != nullptr ? sample->detectedPitchHz : 0.0,
                                   processor.getParameterValue ("sample_autotune"_param) > 0.5f, kickPitchHz (processor));
}
} // namespace td::ui
