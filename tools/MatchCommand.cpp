/*
 * Searches for the settings whose kick comes closest to a reference sample and saves them as a
 * preset, on request with a WAV of the result. runMatch takes the options, resolves the output
 * files, reads the reference and lets KickMatcher search, then prints a report, exports the preset
 * and renders the kick. The values found by the search feed all three results: the report lists
 * them, a processor is set from them for the export, and apply combines them with the base
 * settings for matchedKickWav.
 */
#include "Commands.h"

#include "core/ThudsmithAudioProcessor.h"
#include "match/KickMatcher.h"
#include "match/ReferenceFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <iostream>
#include <optional>

namespace td::cli
{
namespace
{
// Switches are carried as floats: a value above 0.5 reads "on", 0.5 itself "off". Any other kind
// gets two decimals and its unit, so 48.5 with the label Hz becomes "48.50 Hz".
juce::String formatValue (params::Handle parameter, float value)
{
    const auto& spec = parameter.spec();
    if (spec.kind == params::Kind::boolValue)
        return value > 0.5f ? "on" : "off";
    juce::String text (value, 2);
    // The label is handed over with its length, so it does not have to end in a zero byte. Without
    // a label the number stands alone, with no trailing blank.
    if (! spec.label.empty())
        text << " " << juce::String (spec.label.data(), spec.label.size());
    return text;
}

juce::String describeTerms (const match::DistanceTerms& t)
{
    // The spectrogram distance comes in several parts; the report shows their plain sum as one
    // number.
    double spectrogram = 0.0;
    for (const double s : t.spectrogram)
        spectrogram += s;
    return "spectrogram " + juce::String (spectrogram, 2) + ", envelope " + juce::String (t.envelope, 2) + ", pitch " + juce::String (t.pitch, 2);
}

/** The matched kick as it was scored: one hit, FLUX off, dual mono, 32-bit float, as WAV bytes. */
juce::MemoryBlock matchedKickWav (const snapshot::ParameterValues& values, int numSamples)
{
    // The renderer is given channel 0 alone to write to; the copy afterwards makes channel 1
    // identical.
    juce::AudioBuffer<float> audio (2, numSamples);
    match::CandidateRenderer renderer;
    renderer.render (values, audio.getWritePointer (0), numSamples);
    audio.copyFrom (1, 0, audio, 0, 0, numSamples);

    juce::MemoryBlock bytes;
    // The unique_ptr keeps the stream until a writer exists: createWriterFor takes ownership only
    // when it succeeds, so after a null result the stream is still freed from here.
    auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), match::analysisRate, 2, 32, {}, 0));
    if (writer == nullptr)
        throw std::runtime_error ("the WAV writer refused the format");
    stream.release(); // the writer owns it now
    if (! writer->writeFromAudioSampleBuffer (audio, 0, numSamples))
        throw std::runtime_error ("the WAV writer failed");
    // Destroying the writer also destroys its stream, which writes into bytes. Both have to be
    // finished before bytes is returned, or the block would not have its final content and size.
    writer.reset(); // completes the header
    return bytes;
}

int runMatch (Arguments& args)
{
    const auto presetPath = args.option ("-o");
    const auto renderPath = args.option ("--render");
    const auto seed = static_cast<uint64_t> (args.number ("--seed", 1.0, 0.0, 4294967295.0));
    const int evaluations = static_cast<int> (args.number ("--evaluations", match::MatchSettings {}.maxEvaluations, 50.0, 100000.0));
    // The options are taken out before this call, so that the next word is the reference path and
    // not an option or its value. Whatever is still left afterwards is refused.
    const auto referencePath = args.next ("REF.wav");
    args.expectEmpty();

    const auto file = inputFile (referencePath);
    // The outputs are checked before the search, so it never ends in "cannot write".
    const auto presetFile = outputFile (presetPath ? *presetPath : file.getFileNameWithoutExtension() + ".thudsmith");
    const auto renderTarget = renderPath ? std::optional<juce::File> (outputFile (*renderPath)) : std::nullopt;
    // The result holds either the audio or a text saying what is wrong with the file. That text
    // concerns the user's input, so it is passed on as a UsageError.
    auto read = match::readReferenceFile (file);
    if (const auto* problem = std::get_if<std::string> (&read))
        throw UsageError (*problem);
    const auto& reference = std::get<match::ReferenceAudio> (read);

    // A steady clock is not disturbed by changes to the system time. The measured span covers
    // setReference and the search, but not the reading of the file.
    const auto started = std::chrono::steady_clock::now();
    match::KickMatcher matcher;
    // A returned text is a refusal and ends the command before any search; an empty result lets it
    // go on.
    if (const auto refusal = matcher.setReference (reference.samples.data(), static_cast<int> (reference.samples.size()), match::analysisRate,
                                                   reference.bandwidthHz()))
        throw UsageError ("cannot match " + file.getFullPathName().toStdString() + ": " + *refusal);

    match::MatchSettings settings;
    settings.seed = seed;
    settings.maxEvaluations = evaluations;
    const auto outcome = matcher.match (settings);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    // The outcome lists matched parameters, while the renderer needs a full set of values, so they
    // are applied on top of the base settings the search started from.
    const auto matched = match::KickMatcher::apply (settings.base, outcome.values);
    const auto& info = matcher.getReferenceInfo();

    // Sample counts are divided by the analysis rate and multiplied by 1000 to give milliseconds:
    // at a rate of 48000, an onset of 480 samples would print as 10.0 ms. A pitch of zero or less
    // stands for "none found", so both places that depend on it test for that first.
    std::cout << "reference: " << file.getFullPathName() << " (" << reference.sourceRate << " Hz, " << reference.sourceChannels
              << (reference.sourceChannels == 1 ? " channel" : " channels, mixed to mono") << (reference.truncated ? ", cut to 3 s" : "") << ")\n"
              << "onset: " << juce::String (info.onset / match::analysisRate * 1000.0, 1)
              << " ms, compared: " << juce::String (info.analysisLength / match::analysisRate * 1000.0, 0)
              << " ms, pitch: " << (info.pitchHz > 0.0f ? juce::String (info.pitchHz, 2) + " Hz" : juce::String ("none found"))
              << ", decay: " << juce::String (info.decayMs, 0) << " ms\n"
              << "distance before: " << juce::String (outcome.initialDistance, 3) << " (the init preset"
              << (info.pitchHz > 0.0f ? " at " + juce::String (matcher.atReferencePitch (settings.base)["kick_tune"_param.index()], 2) + " Hz"
                                      : juce::String())
              << ")\n"
              << "distance after: " << juce::String (outcome.distance, 3) << " (" << describeTerms (outcome.terms) << ")\n"
              << "values:\n";
    for (const auto& v : outcome.values)
        std::cout << "  " << juce::String (v.parameter.id().data(), v.parameter.id().size()).paddedRight (' ', 20)
                  << formatValue (v.parameter, v.value) << "\n";
    std::cout << "time: " << juce::String (seconds, 2) << " s (" << outcome.evaluations << " renders, seed " << static_cast<juce::int64> (seed)
              << ")\n";

    // The preset: the init preset with the matched values, through the processor's own tree so the
    // file is what the preset bar would export.
    {
        ThudsmithAudioProcessor processor;
        // The matched values are in each parameter's own unit, but setValueNotifyingHost expects 0
        // to 1, hence the conversion. An id the tree does not know yields null and is skipped.
        for (const auto& v : outcome.values)
            if (auto* parameter = processor.getParameterTree().getParameter (juce::String (v.parameter.id().data(), v.parameter.id().size())))
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (v.value));
        // A failed export ends the command here, before the WAV is rendered.
        if (! processor.getPresetManager().exportCurrentPreset (presetFile))
            throw UsageError ("cannot write " + presetFile.getFullPathName().toStdString());
    }
    std::cout << "wrote: " << describeOutput (presetFile) << "\n";

    if (renderTarget)
    {
        // The render lasts as long as the reference after its onset, but at least half a second.
        // At a rate of 48000, 60000 samples with an onset of 1000 give 59000, while 10000 samples
        // with the same onset would leave 9000 and are raised to 24000.
        const int length = std::max (static_cast<int> (reference.samples.size()) - info.onset, static_cast<int> (match::analysisRate / 2));
        writeOutputs ({ { *renderTarget, matchedKickWav (matched, length) } });
        std::cout << "wrote: " << describeOutput (*renderTarget) << " (the matched kick, one hit, FLUX off)\n";
    }
    return 0;
}
} // namespace

Command matchCommand()
{
    return { "match", "find the settings whose kick sounds closest to a reference kick sample and save them as a preset",
             "REF.wav [-o OUT.thudsmith] [--render OUT.wav] [--seed N] [--evaluations N]\n"
             "       Without -o the preset is written as REF.thudsmith in the current folder.",
             runMatch };
}
} // namespace td::cli
