#include "Commands.h"
#include "PresetCommand.h"
#include "ProcessorSetup.h"

#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <iostream>

namespace td::cli
{
namespace
{
constexpr double tailSeconds = 2.0;

/** Reads a Standard MIDI File into absolute sample positions; throws on anything unreadable. */
juce::MidiBuffer readMidiFile (const juce::File& file, double sampleRate, double& lastEventSeconds)
{
    if (! file.existsAsFile())
        throw UsageError ("no MIDI file at " + file.getFullPathName().toStdString());

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int format = 0;
    if (! stream.openedOk() || ! midi.readFrom (stream, true, &format))
        throw UsageError ("not a readable Standard MIDI File: " + file.getFullPathName().toStdString());
    midi.convertTimestampTicksToSeconds();

    juce::MidiBuffer events;
    lastEventSeconds = 0.0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* holder : *midi.getTrack (t))
        {
            const auto& message = holder->message;
            if (! message.isNoteOnOrOff())
                continue;
            lastEventSeconds = std::max (lastEventSeconds, message.getTimeStamp());
            events.addEvent (message, static_cast<int> (std::llround (message.getTimeStamp() * sampleRate)));
        }
    return events;
}

/** Collects every scheduled hit as one JSON object per line. Offline only: it allocates. */
class HitTrace final : public HitObserver
{
public:
    void hitScheduled (const HitEvent& h) override
    {
        juce::String line;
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

    juce::String text;
};

void writeWav (const juce::File& target, const juce::AudioBuffer<float>& audio, double sampleRate, int bits)
{
    if (target.getFullPathName().isEmpty() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        throw UsageError ("cannot write " + target.getFullPathName().toStdString() + ": no such folder");

    // Render into a temporary file beside the target and move it over: a failure leaves no
    // partial file behind.
    juce::TemporaryFile temporary (target);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            throw UsageError ("cannot write " + target.getFullPathName().toStdString());

        // JUCE's WAV writer stores 32-bit audio as IEEE float.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, 0));
        if (writer != nullptr)
            stream.release(); // the writer owns it now
        if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw UsageError ("cannot write " + target.getFullPathName().toStdString());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        throw UsageError ("cannot write " + target.getFullPathName().toStdString());
}

int runRender (Arguments& args)
{
    const auto output = args.option ("-o");
    if (! output)
        throw UsageError ("missing -o OUT.wav (- for standard output)");

    RenderSettings settings;
    settings.sampleRate = args.number ("--sample-rate", 48000.0, 8000.0, 384000.0);
    settings.blockSize = static_cast<int> (args.number ("--block-size", 512.0, 1.0, 65536.0));
    settings.tempoBpm = args.number ("--tempo", 120.0, 20.0, 999.0);
    if (const auto from = args.option ("--play-from"))
        settings.playFromQuarters = Arguments::parseNumber (*from, "--play-from", 0.0, 1.0e7);
    const int bits = static_cast<int> (args.number ("--bits", 32.0, 16.0, 32.0));
    if (bits != 16 && bits != 24 && bits != 32)
        throw UsageError ("--bits must be 16, 24 or 32");

    const auto midiPath = args.option ("--midi");
    const auto noteText = args.option ("--note");
    const double velocity = args.number ("--velocity", 100.0, 1.0, 127.0);
    const auto secondsText = args.option ("--seconds");
    const auto assignments = args.options ("--set");
    const auto tracePath = args.option ("--trace-hits");
    const auto preset = args.option ("--preset");
    const auto samplePath = args.option ("--sample");
    settings.compensateLatency = ! args.flag ("--keep-latency");
    args.expectEmpty();

    if (midiPath && noteText)
        throw UsageError ("give either --midi or --note, not both");

    juce::MidiBuffer events;
    double lastEventSeconds = 0.0;
    if (midiPath)
    {
        events = readMidiFile (inputFile (*midiPath), settings.sampleRate, lastEventSeconds);
    }
    else
    {
        const int note = noteText ? static_cast<int> (Arguments::parseNumber (*noteText, "--note", 0, 127)) : 36;
        events.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), 0);
    }

    const double seconds = secondsText ? Arguments::parseNumber (*secondsText, "--seconds", 0.001, 600.0) : lastEventSeconds + tailSeconds;
    settings.numSamples = static_cast<int64_t> (std::llround (seconds * settings.sampleRate));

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
            throw UsageError ("cannot read audio file " + sampleFile.getFullPathName().toStdString());
    }

    HitTrace trace;
    if (tracePath)
        processor.setHitObserver (&trace);
    const auto audio = renderOffline (processor, events, settings);
    processor.setHitObserver (nullptr);

    const auto target = outputFile (*output);
    writeWav (target, audio, settings.sampleRate, bits);
    if (tracePath)
    {
        const auto traceFile = outputFile (*tracePath);
        if (! traceFile.replaceWithText (trace.text))
            throw UsageError ("cannot write " + traceFile.getFullPathName().toStdString());
    }

    const float peak = audio.getMagnitude (0, audio.getNumSamples());
    std::cout << "wrote: " << describeOutput (target) << "\n"
              << "length: " << audio.getNumSamples() << " samples (" << juce::String (seconds, 3) << " s at " << settings.sampleRate << " Hz)\n"
              << "peak: " << juce::String (juce::Decibels::gainToDecibels (peak, -200.0f), 2) << " dBFS (" << juce::String (peak, 6) << ")\n";
    return 0;
}
} // namespace

Command renderCommand()
{
    return { "render", "render notes through the instrument to a WAV file",
             "(--midi FILE.mid | --note N [--velocity V]) -o OUT.wav [--seconds S] [--sample-rate R] [--block-size B] [--keep-latency]\n"
             "       [--tempo BPM] [--play-from QUARTERS] [--set id=value ...] [--bits 16|24|32]\n"
             "       [--trace-hits HITS.jsonl] [--preset NAME|INDEX|FILE] [--sample FILE]",
             runRender };
}
} // namespace td::cli
