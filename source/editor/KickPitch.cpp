#include "KickPitch.h"

#include "core/ParameterTable.h"
#include "core/ThudsmithAudioProcessor.h"

#include <cmath>

namespace td::ui
{
namespace
{
constexpr double concertA = 440.0;
constexpr int concertANote = 69;
constexpr int tunedKeyReference = 93; // a tuned key sounds two octaves below its own pitch

} // namespace

double kickPitchHz (const ThudsmithAudioProcessor& processor)
{
    const double tune = processor.getParameterValue ("kick_tune", 55.0f);
    if (processor.getParameterValue ("kick_key_snap", 0.0f) > 0.5f && tune > 0.0)
        return concertA * std::pow (2.0, std::round (12.0 * std::log2 (tune / concertA)) / 12.0);
    return tune;
}

double shownKickFrequency (const ThudsmithAudioProcessor& processor)
{
    const int held = processor.getHeldTunedKey();
    if (held >= 0)
        return concertA * std::pow (2.0, (held - tunedKeyReference) / 12.0);
    return kickPitchHz (processor);
}

juce::String noteLetter (int midiNote)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[((midiNote % 12) + 12) % 12];
}

juce::String noteNameOf (int midiNote)
{
    return noteLetter (midiNote) + juce::String (midiNote / 12 - 2);
}

juce::String noteNameFor (double frequencyHz)
{
    if (! (frequencyHz > 0.0))
        return "-";
    const auto note = static_cast<int> (std::lround (12.0 * std::log2 (frequencyHz / concertA) + concertANote));
    return noteNameOf (note);
}
} // namespace td::ui
