#include "Commands.h"
#include "PresetCommand.h"
#include "ProcessorSetup.h"

#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "dsp/KeyMap.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace td::cli
{
namespace
{
/** Without --seconds a render ends once its output has stayed below this level ... */
constexpr double quietLevelDb = -100.0;
/** ... for this long ... */
constexpr double quietSeconds = 0.1;
/** ... or at the latest this long after the last note (a phrase key held to the end). */
constexpr double maxTailSeconds = 30.0;
constexpr double defaultTempo = 120.0;
constexpr double microsecondsPerMinute = 60'000'000.0;

/** A MIDI file's notes placed at the song's tempo, and where that tempo came from. */
struct MidiNotes
{
    juce::MidiBuffer events; ///< at absolute sample positions
    int64_t lastEventSample = 0;
    double tempoBpm = defaultTempo;
    juce::String tempoSource;
};

/** Reads a Standard MIDI File; throws on anything unreadable. One tempo rule for notes and play
    head alike, as a DAW importing a file into its project does: the tempo given on the command
    line, else the file's first tempo, else 120. Notes sit at their beat at that tempo, so the
    hits and the simulated play head always agree on where the beat is. */
MidiNotes readMidiFile (const juce::File& file, double sampleRate, std::optional<double> commandLineTempo)
{
    if (! file.existsAsFile())
        throw UsageError ("no MIDI file at " + describeInput (file).toStdString());

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int format = 0;
    if (! stream.openedOk() || ! midi.readFrom (stream, true, &format))
        throw UsageError ("not a readable Standard MIDI File: " + describeInput (file).toStdString());

    MidiNotes notes;
    const int ticksPerQuarter = midi.getTimeFormat();
    std::optional<double> fileTempo;
    int tempoChanges = 0;
    if (ticksPerQuarter > 0)
    {
        juce::MidiMessageSequence tempos;
        midi.findAllTempoEvents (tempos);
        tempos.sort();
        for (const auto* holder : tempos)
        {
            const double bpm = microsecondsPerMinute / (holder->message.getTempoSecondsPerQuarterNote() * 1.0e6);
            if (! fileTempo.has_value())
                fileTempo = bpm;
            else if (std::abs (bpm - *fileTempo) > 1.0e-6)
                ++tempoChanges;
        }
    }
    notes.tempoBpm = commandLineTempo.value_or (fileTempo.value_or (defaultTempo));
    notes.tempoSource = commandLineTempo ? "from --tempo" : fileTempo ? "the MIDI file's" : "the default; the MIDI file names none";
    if (! commandLineTempo && tempoChanges > 0)
        notes.tempoSource << " first tempo; its " << tempoChanges << " later change(s) are not followed (--tempo sets one)";

    // A file timed in SMPTE frames has no beat: its seconds are kept.
    if (ticksPerQuarter <= 0)
        midi.convertTimestampTicksToSeconds();
    const double secondsPerTick = ticksPerQuarter > 0 ? 60.0 / notes.tempoBpm / ticksPerQuarter : 1.0;

    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            if (! message.isNoteOnOrOff())
                continue;
            const auto position = static_cast<int64_t> (std::llround (message.getTimeStamp() * secondsPerTick * sampleRate));
            notes.lastEventSample = std::max (notes.lastEventSample, position);
            notes.events.addEvent (message, static_cast<int> (position));
        }
    return notes;
}

/** Collects every scheduled hit as one JSON object per line. Offline only: it allocates. */
class HitTrace final : public HitObserver
{
public:
    void hitScheduled (const HitEvent& h) override
    {
        juce::String line;
        // The hash is a quoted string of 16 hex digits because many JSON readers hold numbers as
        // doubles, which cannot represent every integer above 2^53. A hash of 255 is written as
        // 00000000000000ff.
        line << "{\"note\":" << h.note << ",\"velocity\":" << h.velocity << ",\"nominalTime\":" << h.nominalTime << ",\"time\":" << h.time
             << ",\"sequence\":" << static_cast<juce::int64> (h.sequence) << ",\"foot\":" << h.foot
             << ",\"velocityFraction\":" << juce::String (h.velocityFraction, 6) << ",\"pitchOffsetCents\":" << juce::String (h.pitchOffsetCents, 6)
             << ",\"decayFactor\":" << juce::String (h.decayFactor, 6) << ",\"toneOffset\":" << juce::String (h.toneOffset, 6)
             << ",\"levelOffsetDb\":" << juce::String (h.levelOffsetDb, 6) << ",\"attackOffsetMs\":" << juce::String (h.attackOffsetMs, 6)
             << ",\"beaterFactor\":" << juce::String (h.beaterFactor, 6) << ",\"timingOffsetSamples\":" << h.timingOffsetSamples
             << ",\"beaterLevelOffsetDb\":" << juce::String (h.beaterLevelOffsetDb, 6) << ",\"emberFactor\":" << juce::String (h.emberFactor, 6)
             << ",\"hash\":\"" << juce::String::toHexString (static_cast<juce::int64> (h.hash)).paddedLeft ('0', 16)
             << "\",\"positionDeviation\":" << juce::String (h.positionDeviation, 6)
             << ",\"beaterBrightnessOffset\":" << juce::String (h.beaterBrightnessOffset, 6) << "}\n";
        text << line;
    }

    // Grows by one line per hit and is read once the render has returned.
    juce::String text;
};

juce::MemoryBlock wavBytes (const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    juce::MemoryBlock bytes;
    // JUCE's WAV writer stores 32-bit audio as IEEE float.
    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("the WAV writer refused the format");
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
        throw std::runtime_error ("the WAV writer failed");
    writer.reset(); // completes the header and trims the block
    return bytes;
}

/** Cuts a one-shot's lead-in (leadIn samples before its note) down to the sound in it: the file
    starts on the note, or earlier on the hit where that begins ahead of it. With a length, the
    result holds exactly that many samples from its start. Returns how far ahead the start lies. */
int trimLeadIn (juce::AudioBuffer<float>& audio, int leadIn, std::optional<int64_t> length)
{
    if (leadIn <= 0)
        return 0;
    int start = 0;
    while (start < leadIn && audio.getSample (0, start) == 0.0f && audio.getSample (1, start) == 0.0f)
        ++start;
    const int end = length.has_value() ? std::min (audio.getNumSamples(), start + static_cast<int> (*length)) : audio.getNumSamples();
    juce::AudioBuffer<float> trimmed (2, end - start);
    for (int c = 0; c < 2; ++c)
        trimmed.copyFrom (c, 0, audio, c, start, trimmed.getNumSamples());
    audio = std::move (trimmed);
    return leadIn - start;
}

int runRender (Arguments& args)
{
    const auto output = args.option ("-o");
    if (! output)
        throw UsageError ("missing -o OUT.wav (- for standard output)");

    RenderSettings settings;
    settings.sampleRate = args.number ("--sample-rate", 48000.0, 8000.0, 384000.0, "Hz");
    settings.blockSize = args.integer ("--block-size", 512, 1, 65536, "samples");
    std::optional<double> tempo;
    if (const auto text = args.option ("--tempo"))
        tempo = Arguments::parseNumber (*text, "--tempo", 20.0, 999.0, "BPM");
    if (const auto from = args.option ("--play-from"))
        settings.playFromQuarters = Arguments::parseNumber (*from, "--play-from", 0.0, 1.0e7, "quarter notes");
    int bits = 32;
    if (const auto text = args.option ("--bits"))
    {
        if (*text != "16" && *text != "24" && *text != "32")
            throw UsageError ("--bits must be 16, 24 or 32, not " + text->toStdString());
        bits = text->getIntValue();
    }

    const auto midiPath = args.option ("--midi");
    if (args.count ("--note") > 1)
        throw UsageError ("--note is given more than once; render plays one note (for several, write them into a MIDI file for --midi)");
    const auto noteText = args.option ("--note");
    const int velocity = args.integer ("--velocity", 100, 1, 127);
    const auto secondsText = args.option ("--seconds");
    const auto assignments = args.options ("--set");
    const auto tracePath = args.option ("--trace-hits");
    const auto preset = args.option ("--preset");
    const auto samplePath = args.option ("--sample");
    settings.compensateLatency = ! args.flag ("--keep-latency");
    args.expectEmpty();
    // A one-shot keeps the stretch before its note, where a hit that FLUX moved earlier begins.
    settings.keepLeadIn = ! midiPath.has_value();

    if (midiPath && noteText)
        throw UsageError ("give either --midi or --note, not both");

    // Every output is checked before the work, so a render never ends in "cannot write".
    const auto target = outputFile (*output);
    const auto traceFile = tracePath ? std::optional<juce::File> (outputFile (*tracePath, OutputKind::text)) : std::nullopt;
    if (traceFile && sameOutputFile (target, *traceFile))
        throw UsageError ("-o and --trace-hits name the same file " + target.getFullPathName().toStdString() + "; give each its own");

    juce::MidiBuffer events;
    int64_t lastEventSample = 0;
    juce::String tempoSource = "the default";
    settings.tempoBpm = tempo.value_or (defaultTempo);
    if (tempo)
        tempoSource = "from --tempo";
    if (midiPath)
    {
        auto notes = readMidiFile (inputFile (*midiPath), settings.sampleRate, tempo);
        events.swapWith (notes.events);
        lastEventSample = notes.lastEventSample;
        settings.tempoBpm = notes.tempoBpm;
        tempoSource = notes.tempoSource;
    }
    else
    {
        const int note = noteText ? parseNote (*noteText, "--note") : keys::mainFoot;
        events.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), 0);
    }

    if (secondsText)
    {
        const double seconds = Arguments::parseNumber (*secondsText, "--seconds", 0.001, 600.0, "s");
        settings.numSamples = static_cast<int64_t> (std::llround (seconds * settings.sampleRate));
    }
    else
    {
        // Until the sound has ended, however long its tail: a cut tail is a click.
        settings.quietEnd = QuietEnd { quietLevelDb, quietSeconds, lastEventSample };
        settings.numSamples = lastEventSample + static_cast<int64_t> (std::llround (maxTailSeconds * settings.sampleRate));
    }

    ThudsmithAudioProcessor processor;
    if (preset)
        applyPreset (processor, *preset); // first, so that --set adjusts the preset
    applyAssignments (processor, assignments);
    if (samplePath)
    {
        // After the assignments, so sample_start is the one the pitch detection sees; the render's
        // preparation re-reads the file if its rate differs from the loading rate.
        const auto sampleFile = inputFile (*samplePath);
        if (! processor.loadSampleFile (sampleFile))
            throw UsageError ("cannot read audio file " + describeInput (sampleFile).toStdString());
    }

    HitTrace trace;
    if (traceFile)
        processor.setHitObserver (&trace);
    auto audio = renderOffline (processor, events, settings);
    processor.setHitObserver (nullptr);
    const int64_t leadIn = settings.keepLeadIn && settings.compensateLatency ? std::max (0, processor.getLatencySamples()) : 0;
    const bool endedQuiet = settings.quietEnd.has_value() && audio.getNumSamples() - leadIn < settings.numSamples;
    const int early =
        trimLeadIn (audio, static_cast<int> (leadIn), secondsText.has_value() ? std::optional<int64_t> (settings.numSamples) : std::nullopt);

    const auto wav = wavBytes (audio, settings.sampleRate, bits);
    if (traceFile)
    {
        const juce::MemoryBlock traceBytes (trace.text.toRawUTF8(), trace.text.getNumBytesAsUTF8());
        writeOutputs ({ { target, wav }, { *traceFile, traceBytes } });
    }
    else
        writeOutputs ({ { target, wav } });

    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    const double seconds = static_cast<double> (audio.getNumSamples()) / settings.sampleRate;
    std::cout << "wrote: " << describeOutput (target) << "\n";
    if (early > 0)
        std::cout << "start: the hit, " << early << " samples (" << juce::String (early * 1000.0 / settings.sampleRate, 2)
                  << " ms) ahead of its note (FLUX timing in STUDIO)\n";
    std::cout << "length: " << audio.getNumSamples() << " samples (" << juce::String (seconds, 3) << " s at " << settings.sampleRate << " Hz"
              << (secondsText  ? ")"
                  : endedQuiet ? ", ended 100 ms below -100 dBFS)"
                               : ", the 30 s tail limit)")
              << "\n"
              << "tempo: " << juce::String (settings.tempoBpm, 2) << " BPM (" << tempoSource << ")\n"
              << "peak: " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS (" << juce::String (peak, 6) << ")\n";
    return 0;
}
} // namespace

Command renderCommand()
{
    return { "render", "render notes through the instrument to a WAV file",
             "(--midi FILE.mid | --note NOTE [--velocity V]) -o OUT.wav [--seconds S] [--sample-rate R] [--block-size B] [--keep-latency]\n"
             "       [--tempo BPM] [--play-from QUARTERS] [--set id=value ...] [--bits 16|24|32]\n"
             "       [--trace-hits HITS.jsonl] [--preset NAME|INDEX|LABEL|FILE] [--sample FILE]\n\n"
             "NOTE is a MIDI note number (0 .. 127) or a name with octave, note 36 = C1 and 60 = C3 as in\n"
             "the instrument (some hosts call note 36 C2): C1 is the main foot, B0 the left foot, C2 .. B2\n"
             "the tuned keys. Without --seconds the render lasts until the output has stayed below\n"
             "-100 dBFS for 100 ms after the last note (at most 30 s more). --tempo is the song's tempo\n"
             "for the notes of a MIDI file and the play head alike (default: the file's first tempo, else\n"
             "120). In STUDIO timing the render compensates the 12 ms latency as a host does, so a note at\n"
             "0 sounds at 0 (--keep-latency keeps the latency in the file); a --note render starts earlier\n"
             "where FLUX moves its hit ahead of the note, so the hit is whole. thudsmith params lists the\n"
             "ids and values --set takes.",
             runRender };
}
} // namespace td::cli
