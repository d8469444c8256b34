/*
 * Decodes, encodes and lists preset files, and offers applyPreset to commands that take --preset.
 * decode unwraps a file in stages (container, gzip, XML) and prints the text; encode goes the
 * other way, from XML to sealed bytes. Each stage is checked before the next begins, so decode
 * prints and encode writes only after all checks have passed. applyPreset tries its readings of
 * the word in a fixed order: plain number, existing file or folder, label, name.
 */
#include "PresetCommand.h"
#include "Commands.h"

#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "presets/PresetFile.h"

#include <iostream>

namespace td::cli
{
namespace
{
namespace tp = td::presets;

// A relative path is resolved against the current folder; getChildFile returns an absolute path as
// it is.
juce::File fileArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

// index runs through the factory presets first and on into the user presets, while each group's
// label counts from 1. With 20 factory presets, index 5 gives F06 and index 20 gives U01. Numbers
// above 99 simply take three digits.
juce::String badge (int index, int numFactory)
{
    const bool factory = index < numFactory;
    return (factory ? "F" : "U") + juce::String (factory ? index + 1 : index - numFactory + 1).paddedLeft ('0', 2);
}

int decode (Arguments& args)
{
    const auto file = inputFile (args.next ("FILE"));
    args.expectEmpty();

    juce::MemoryBlock bytes;
    if (! tp::readWholePresetFile (file, bytes))
        throw UsageError ("cannot read " + describeInput (file).toStdString() + " (missing, a folder, or larger than a preset can be)");

    const tp::PresetKey key = tp::PresetKey::fromBuildSetting();
    // The plaintext is used only when the code is opened; any other code ends the command with its
    // number and description.
    const auto opened = tp::openPresetContainer (tp::thudsmithProduct, key, tp::asBytes (bytes));
    if (opened.code != tp::ContainerCode::opened)
        throw UsageError ("container code " + std::to_string (static_cast<int> (opened.code)) + ": " + tp::describe (opened.code));

    const auto text = tp::decompressPresetText (opened.plaintext);
    if (! text.has_value())
        throw UsageError ("the payload is not a gzip stream");
    // The parsed tree serves only as a check. What gets printed is the unpacked text itself, so
    // the output is not reformatted by the XML parser.
    if (! tp::parsePresetXml (*text, tp::presetTreeType).isValid())
        throw UsageError ("the payload is not XML with a Parameters root");

    std::cout << *text << "\n";
    return 0;
}

int encode (Arguments& args)
{
    const auto source = inputFile (args.next ("XML"));
    const auto target = outputFile (args.next ("OUT"));
    args.expectEmpty();

    // A missing source gets a message of its own; the failed read below then stands for a file
    // that is too large or unreadable.
    if (! source.existsAsFile())
        throw UsageError ("no file at " + describeInput (source).toStdString());
    // Read within the unpacked-preset budget before any parser sees the text.
    juce::MemoryBlock text;
    if (! tp::readWholeFile (source, budget::presetTextBytes, text))
        throw UsageError ("not a preset's XML (larger than " + std::to_string (budget::presetTextBytes / 1024)
                          + " KiB or unreadable): " + describeInput (source).toStdString());
    auto tree = tp::parsePresetXml (text.toString(), tp::presetTreeType);
    if (! tree.isValid())
        throw UsageError ("not XML with a Parameters root: " + describeInput (source).toStdString());
    tp::stripNonPresetAttributes (tree);

    juce::MemoryBlock bytes;
    // Only a failing random generator is turned into a UsageError here. Other exceptions pass
    // through to runCommand.
    try
    {
        bytes = tp::writePresetBytes (tree);
    }
    catch (const tp::RandomGeneratorError& e)
    {
        throw UsageError (e.what());
    }
    // An empty block signals that sealing failed; the check keeps an empty preset file from being
    // written.
    if (bytes.isEmpty())
        throw std::runtime_error ("sealing the preset gave no bytes");
    writeOutputs ({ { target, bytes } });

    std::cout << "wrote: " << describeOutput (target) << " (" << static_cast<juce::int64> (bytes.getSize()) << " bytes)\n";
    return 0;
}

int list (Arguments& args)
{
    args.expectEmpty();
    ThudsmithAudioProcessor processor;
    auto& presets = processor.getPresetManager();
    const int numFactory = presets.getNumFactoryPresets();

    std::cout << "factory presets:\n";
    // The printed index runs on across both groups, because that is the number applyPreset
    // accepts. The heading for user presets is therefore printed from inside the loop, just before
    // the first of them.
    for (int i = 0; i < presets.getNumPresets(); ++i)
    {
        if (i == numFactory)
            std::cout << "user presets (" << TdPresetManager::getUserFolder().getFullPathName() << "):\n";
        std::cout << juce::String (i).paddedLeft (' ', 4) << "  " << badge (i, numFactory) << "  " << presets.getPresetName (i) << "\n";
    }
    // Without user presets the loop ends before it reaches numFactory, so the heading is printed
    // here instead.
    if (presets.getNumPresets() == numFactory)
        std::cout << "user presets (" << TdPresetManager::getUserFolder().getFullPathName() << "): none\n";
    return 0;
}

int runPreset (Arguments& args)
{
    // Takes the action off the front, so the chosen function finds its own arguments next.
    const auto action = args.next ("action: decode, encode or list");
    if (action == "decode")
        return decode (args);
    if (action == "encode")
        return encode (args);
    if (action == "list")
        return list (args);
    throw UsageError ("unknown action '" + action.toStdString() + "' (decode, encode or list)");
}
} // namespace

// Returns only after a load or import has succeeded and otherwise throws a UsageError. The first
// reading that fits decides, with no falling back: a preset named 808 cannot be loaded by that
// name, since the word is taken as an index, but its label still works.
void applyPreset (ThudsmithAudioProcessor& processor, const juce::String& indexFileOrName)
{
    auto& presets = processor.getPresetManager();
    const auto text = indexFileOrName.trim();

    if (text.isNotEmpty() && text.containsOnly ("0123456789"))
    {
        // More than six digits are not converted, since a long number could overflow an int; the
        // -1 then fails the range test like any index that is too large.
        const int index = text.length() <= 6 ? text.getIntValue() : -1;
        if (index < 0 || index >= presets.getNumPresets())
            throw UsageError ("no preset " + text.toStdString() + " (indexes 0 .. " + std::to_string (presets.getNumPresets() - 1) + ")");
        presets.loadPreset (index);
        // Success is read from the current index: if it is not the requested one after loadPreset,
        // the preset could not be loaded.
        if (presets.getCurrentIndex() != index)
            throw UsageError ("cannot read preset " + text.toStdString());
        return;
    }

    // Files are tried before labels and names, so a file called F06 in the current folder wins
    // over the label F06. Folders enter this branch too, and so does an empty word, which resolves
    // to the current folder itself.
    if (const auto file = text == "-" ? inputFile (text) : fileArgument (text); file.existsAsFile() || file.isDirectory())
    {
        if (! presets.importPresetFile (file))
            throw UsageError ("not a readable preset file: " + file.getFullPathName().toStdString());
        return;
    }

    // The labels preset list prints: F01 .. for factory presets, U01 .. for user presets.
    if (text.length() >= 2 && text.length() <= 4 && (text[0] == 'F' || text[0] == 'f' || text[0] == 'U' || text[0] == 'u')
        && text.substring (1).containsOnly ("0123456789"))
    {
        const bool factory = text[0] == 'F' || text[0] == 'f';
        const int numFactory = presets.getNumFactoryPresets();
        const int number = text.substring (1).getIntValue();
        const int count = factory ? numFactory : presets.getNumPresets() - numFactory;
        // Labels count from 1, so F0 and F00 are refused here. For user labels, count is what
        // remains after the factory presets.
        if (number < 1 || number > count)
        {
            // The message shows the first and last valid label, built by badge: with three user
            // presets, U05 is answered with "U01 .. U03". An empty group has no such labels and
            // gets its own wording.
            const std::string kind = factory ? "factory" : "user";
            const auto range = count == 0 ? "there are no " + kind + " presets"
                                          : kind + " presets " + badge (factory ? 0 : numFactory, numFactory).toStdString() + " .. "
                                                + badge (factory ? count - 1 : numFactory + count - 1, numFactory).toStdString();
            throw UsageError ("no preset " + text.toStdString() + " (" + range + "; see thudsmith preset list)");
        }
        // The reverse of badge: with 20 factory presets, F06 becomes index 5 and U01 becomes index
        // 20.
        const int index = factory ? number - 1 : numFactory + number - 1;
        presets.loadPreset (index);
        if (presets.getCurrentIndex() != index)
            throw UsageError ("cannot read preset " + text.toStdString());
        return;
    }

    // Names are compared without regard to case and the lowest index wins, so a factory preset
    // hides a user preset of the same name; the user's one can still be reached by index or label.
    for (int i = 0; i < presets.getNumPresets(); ++i)
    {
        if (presets.getPresetName (i).equalsIgnoreCase (text))
        {
            presets.loadPreset (i);
            if (presets.getCurrentIndex() != i)
                throw UsageError ("cannot read preset '" + text.toStdString() + "'");
            return;
        }
    }
    throw UsageError ("no preset named '" + text.toStdString() + "' (see thudsmith preset list)");
}

Command presetCommand()
{
    return { "preset", "decode, encode and list preset files",
             "decode FILE.thudsmith             print the preset's XML\n"
             "       thudsmith preset encode FILE.xml OUT.thudsmith   seal a Parameters XML document as a preset file\n"
             "       thudsmith preset list                            factory and user presets with their indexes and labels\n\n"
             "Commands that take --preset accept an index, a label (F06, U01), a name or a preset file.",
             runPreset };
}
} // namespace td::cli
