/*
 * Provides two commands for generated kick phrases: one prints the hits as text, the other writes
 * a phrase as a MIDI or WAV file. Printing calls generatePhrase directly with a seed and an index.
 * Exporting goes through a ThudsmithAudioProcessor: the preset, the assignments and the seed are
 * applied in that order, one block is processed to publish the tempo, and only then is the file
 * made. Both take the index through phraseIndexOption and refuse leftover arguments before they
 * produce output.
 */
#include "Commands.h"
#include "PresetCommand.h"
#include "ProcessorSetup.h"

#include "core/OfflineRenderer.h"
#include "core/PhraseExport.h"
#include "core/ThudsmithAudioProcessor.h"
#include "phrase/PhraseGenerator.h"

#include <iostream>

namespace td::cli
{
namespace
{
constexpr double maxGeneratorSeed = 4294967295.0; // the generator takes any unsigned 32-bit seed

// The alternative is appended to the message about a missing --index, so that phrase can mention
// --all while export-phrase, which has no such option, leaves it out. Valid indexes end at
// phraseStyleCount - 1.
int phraseIndexOption (Arguments& args, const char* alternative = "")
{
    const auto text = args.option ("--index");
    if (! text)
        throw UsageError ("missing --index I (0.." + std::to_string (phraseStyleCount - 1) + ")" + alternative);
    return Arguments::parseInteger (*text, "--index", 0, phraseStyleCount - 1);
}

void printPattern (uint32_t seed, int index)
{
    // Only the first count entries of events are hits. The casts make foot and velocity print as
    // numbers even if their types are byte-sized.
    const auto pattern = generatePhrase (seed, index);
    for (int i = 0; i < pattern.count; ++i)
    {
        const auto& hit = pattern.events[static_cast<size_t> (i)];
        std::cout << hit.tick << " " << static_cast<int> (hit.foot) << " " << static_cast<int> (hit.velocity) << "\n";
    }
}

int runPhrase (Arguments& args)
{
    const bool all = args.flag ("--all");
    const auto seedValue = args.number ("--seed", 0.0, 0.0, maxGeneratorSeed);
    // A double holds every whole number up to 4294967295 exactly, so this test finds real
    // fractions, such as 1.5, and the cast to 32 bits below loses nothing.
    if (seedValue != std::floor (seedValue))
        throw UsageError ("--seed must be a whole number");
    const auto seed = static_cast<uint32_t> (seedValue);

    if (all)
    {
        // Asked for explicitly so that the user reads about the conflict; otherwise expectEmpty
        // would meet --index as a mere leftover.
        if (args.count ("--index") > 0)
            throw UsageError ("give either --index or --all, not both");
        args.expectEmpty();
        for (int index = 0; index < phraseStyleCount; ++index)
        {
            const auto& spec = phraseCatalogue[static_cast<size_t> (index)];
            // The printed number counts from 01 but --index from 0, so the phrase headed "# 01" is
            // the one --index 0 gives.
            std::cout << "# " << juce::String (index + 1).paddedLeft ('0', 2) << " " << spec.name << " (" << spec.lengthTicks << " ticks)\n";
            printPattern (seed, index);
        }
        return 0;
    }

    const int index = phraseIndexOption (args, " or --all");
    args.expectEmpty();
    printPattern (seed, index);
    return 0;
}

int runExportPhrase (Arguments& args)
{
    const int index = phraseIndexOption (args);
    const auto seedText = args.option ("--seed");
    const double tempo = args.number ("--tempo", exportFallbackTempo, 20.0, 999.0, "BPM");
    const auto midiPath = args.option ("--midi");
    const auto wavPath = args.option ("--wav");
    const auto assignments = args.options ("--set");
    const auto preset = args.option ("--preset");
    args.expectEmpty();

    // The two are equal when both or neither are given, so one comparison catches both mistakes.
    if (midiPath.has_value() == wavPath.has_value())
        throw UsageError ("give exactly one of --midi OUT.mid and --wav OUT.wav");
    // Checked before the render, so it never ends in "cannot write"; --wav may name a folder.
    const auto target = midiPath ? outputFile (*midiPath) : outputFile (*wavPath, OutputKind::binary, true);

    ThudsmithAudioProcessor processor;
    if (preset)
        applyPreset (processor, *preset); // first, so that --set adjusts the preset
    applyAssignments (processor, assignments);
    // Applied last, so --seed wins over a phrase_seed from the preset or from --set; without it
    // the value already in the processor stays. The upper limit is the parameter's own maximum,
    // not the generator's 32-bit range.
    if (seedText)
    {
        constexpr auto seedParameter = "phrase_seed"_param;
        const double seed = Arguments::parseInteger (*seedText, "--seed", 0, static_cast<int> (seedParameter.spec().maximum));
        auto& parameter = processor.getParameterObject (seedParameter);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (static_cast<float> (seed)));
    }

    // The export uses the tempo the block loop last read from the host, as it does in a plug-in
    // window: one empty block under a stopped play head at that tempo publishes it.
    SimulatedPlayHead playHead;
    playHead.tempoBpm = tempo;
    processor.setPlayHead (&playHead);
    // Rate and block size are announced and prepared before the block is processed, and the size
    // of 1 matches the one-sample buffer below.
    processor.setRateAndBufferSizeDetails (playHead.sampleRate, 1);
    processor.prepareToPlay (playHead.sampleRate, 1);
    juce::AudioBuffer<float> block (2, 1);
    juce::MidiBuffer noMidi;
    processor.processBlock (block, noMidi);
    // playHead is declared after the processor and so destroyed before it; clearing the pointer
    // keeps the processor from holding a dangling one.
    processor.setPlayHead (nullptr);

    // Stays empty for MIDI, so the closing message then names the target itself.
    juce::Array<juce::File> written;
    if (midiPath)
    {
        // The MIDI route builds its bytes in memory and leaves the writing to writeOutputs,
        // whereas exportPhraseWav is given the target and reports failure by returning false.
        const auto bytes = phraseMidiBytes (processor, index);
        if (bytes.isEmpty())
            throw std::runtime_error ("the MIDI file could not be built");
        writeOutputs ({ { target, bytes } });
    }
    else if (! exportPhraseWav (processor, index, target, &written))
        throw UsageError ("cannot write " + describeOutput (target).toStdString() + ": the WAV file could not be written completely");

    // --wav may name a folder; the file written in it is what the user wants to see.
    std::cout << "wrote: " << describeOutput (written.isEmpty() ? target : written.getFirst()) << "\n";
    return 0;
}
} // namespace

Command phraseCommand()
{
    return { "phrase", "print a generated kick phrase, one hit per line as 'tick foot velocity'", "(--index I | --all) [--seed S]", runPhrase };
}

Command exportPhraseCommand()
{
    return { "export-phrase", "write a phrase as a MIDI file or render it to a WAV file",
             "--index I [--seed S] [--tempo BPM] (--midi OUT.mid | --wav OUT.wav) [--preset NAME|INDEX|FILE] [--set id=value ...]", runExportPhrase };
}
} // namespace td::cli
