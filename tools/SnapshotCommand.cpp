/*
 * Draws the instrument's editor into an image file after feeding the processor the requested
 * notes. Options are read and the output target is resolved first; then the processor gets its
 * preset, is prepared and takes its sample, and the editor window is built on it. Notes are played
 * by calling the audio callback directly, the editor's timer is ticked by hand, and the window is
 * rendered, encoded and written. All of it runs in sequence within one call.
 */
#include "Commands.h"
#include "PresetCommand.h"
#include "ProcessorSetup.h"

#include "core/ThudsmithAudioProcessor.h"
#include "editor/InterfaceLanguage.h"
#include "editor/ThudsmithAudioProcessorEditor.h"
#include "uikit/ComponentSnapshot.h"

#include <iostream>

namespace td::cli
{
namespace
{
// Preparation and playback share these two values, so the blocks handed over are of the size and
// rate the processor was prepared for.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int timerTicks = 4; // enough for every live display to take what was played

/** Renders blocks of silence with the given MIDI in the first one. */
void play (ThudsmithAudioProcessor& processor, juce::MidiBuffer midi, double seconds)
{
    juce::AudioBuffer<float> audio (2, blockSize);
    // Rounded up to whole blocks: 1 s is 93.75 blocks and plays as 94. At least one block runs, or
    // the MIDI would not be delivered.
    const int blocks = juce::jmax (1, static_cast<int> (std::ceil (seconds * sampleRate / blockSize)));
    for (int i = 0; i < blocks; ++i)
    {
        audio.clear();
        processor.processBlock (audio, midi);
        // Without this the same note-on would strike again in every following block.
        midi.clear();
    }
}

int runSnapshot (Arguments& args)
{
    const auto output = args.option ("-o");
    if (! output)
        throw UsageError ("missing -o FILE.png");
    const auto pageName = args.option ("--page").value_or ("main");
    if (pageName != "main" && pageName != "edit")
        throw UsageError ("--page: expected main or edit, not " + pageName.toStdString());
    const auto scale = static_cast<float> (args.number ("--scale", 1.0, 0.6, 1.0));
    const auto preset = args.option ("--preset");
    const auto samplePath = args.option ("--sample");
    const auto noteText = args.option ("--note");
    const int velocity = args.integer ("--velocity", 110, 1, 127);
    const auto phraseKeyText = args.option ("--phrase-key");
    const auto lang = args.option ("--lang");
    if (lang && *lang != "en" && *lang != "ja")
        throw UsageError ("--lang: expected en or ja, not " + lang->toStdString());
    // Comes after every option has been taken, so what is left over is an argument the command
    // does not know.
    args.expectEmpty();

    auto format = imageFormatFor (*output);
    const auto target = outputFile (*output);

    // Set before the window exists, so the editor is built with the override already in place.
    if (lang)
        ui::language::setOverride (*lang == "ja" ? 1 : 0);

    ThudsmithAudioProcessor processor;
    if (preset)
        applyPreset (processor, *preset);
    // No inputs and two outputs, matching the stereo buffer that play() hands over.
    processor.setPlayConfigDetails (0, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    if (samplePath)
    {
        const auto sampleFile = inputFile (*samplePath);
        if (! processor.loadSampleFile (sampleFile))
            throw UsageError ("cannot read audio file " + sampleFile.getFullPathName().toStdString());
    }

    ThudsmithAudioProcessorEditor window (processor);
    window.applyScale (scale);
    window.getEditor().setPage (pageName == "edit" ? ui::layout::editPage : ui::layout::mainPage);

    if (phraseKeyText)
    {
        const int key = Arguments::parseInteger (*phraseKeyText, "--phrase-key", 1, 12);
        juce::MidiBuffer midi;
        // Keys count from 1, so key 1 is the first note of the phrase zone and key 12 lies 11
        // above it. The zone's start is asked of the editor's keybed, which is why the window must
        // exist by now.
        midi.addEvent (juce::MidiMessage::noteOn (1, window.getEditor().getKeybed().phraseZoneStart() + key - 1, static_cast<juce::uint8> (velocity)),
                       0);
        play (processor, midi, 1.0); // held: the phrase keeps playing into the picture
    }
    // Played after the phrase key, which has had no note-off, so with both options the note lands
    // while that key is still held.
    if (noteText)
    {
        const int note = parseNote (*noteText, "--note");
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), 0);
        // Until the graft view's capture is complete: its length after the STUDIO delay, and a
        // block to spare.
        play (processor, midi, KickEngine::captureSeconds + ThudsmithAudioProcessor::studioLatencySeconds + blockSize / sampleRate);
    }

    // No message loop runs during this call to fire the timer, so the displays are brought up to
    // date by hand, after the last block and before the picture.
    for (int i = 0; i < timerTicks; ++i)
        window.getEditor().timerCallback();

    // Drawn at factor 1 because the window already carries the requested scale; passing it here
    // too would apply it twice.
    const auto image = brightoak::ComponentSnapshot::render (window, 1.0f, juce::Colour (0xff0d1218));
    const auto bytes = brightoak::ComponentSnapshot::encode (image, *format);
    if (bytes.isEmpty())
        throw std::runtime_error ("the picture could not be encoded");
    writeOutputs ({ { target, bytes } });

    std::cout << "wrote " << describeOutput (target) << " (" << image.getWidth() << " x " << image.getHeight() << " pixels)\n";
    return 0;
}
} // namespace

Command snapshotCommand()
{
    return { "snapshot", "render the instrument's editor with what was played into a PNG",
             "[--page main|edit (default main)] [--scale S (0.6 .. 1)] [--preset NAME|INDEX|LABEL|FILE]\n"
             "       [--sample FILE] [--note NOTE [--velocity V]] [--phrase-key K (1 .. 12)] [--lang en|ja] -o OUT.png|OUT.jpg\n\n"
             "NOTE is a number or a name, note 36 = C1 (60 = C3). The picture is PNG, or JPEG for a name\n"
             "ending in .jpg or .jpeg; -o - writes PNG to standard output.",
             runSnapshot };
}
} // namespace td::cli
