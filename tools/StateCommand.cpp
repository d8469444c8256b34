#include "Commands.h"

#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"
#include "presets/CanonicalTree.h"
#include "presets/PresetFile.h"

#include <iostream>

namespace td::cli
{
namespace
{
/** A root attribute as one line; the embedded audio only by its size, since hundreds of kilobytes
    of Base64 tell a reader nothing. */
juce::String describeAttribute (const juce::Identifier& name, const juce::var& value)
{
    const auto text = value.toString();
    if (name == PluginState::sampleDataId)
        return "<Base64 WAV, " + juce::String (text.length()) + " characters>";
    return text;
}

int decode (Arguments& args)
{
    const auto file = inputFile (args.next ("FILE"));
    args.expectEmpty();

    // No more than a host may hand over, and only from a regular file.
    juce::MemoryBlock bytes;
    if (! presets::readWholeFile (file, budget::stateBlockBytes, bytes))
        throw UsageError ("cannot read " + describeInput (file).toStdString() + " (missing, not a regular file, or larger than a state can be)");

    const auto decoded = PluginState::unwrap (bytes.getData(), bytes.getSize());
    if (! decoded.isAccepted())
        throw UsageError (std::string (PluginState::describe (decoded.status)) + ": " + describeInput (file).toStdString());

    const auto& tree = decoded.tree;
    std::cout << "root " << tree.getType().toString() << " (" << tree.getNumProperties() << " attributes)\n";
    for (int i = 0; i < tree.getNumProperties(); ++i)
    {
        const auto name = tree.getPropertyName (i);
        std::cout << "  " << name.toString() << " = " << describeAttribute (name, tree.getProperty (name)) << "\n";
    }

    // The parameters as the instrument binds them, so a hostile or damaged state shows what it
    // will really do; what it carries beyond that is counted, not shown.
    ThudsmithAudioProcessor processor;
    const auto bound = presets::canonicalParameterTree (tree, processor.getParameters());
    static const juce::Identifier idAttribute { "id" }, valueAttribute { "value" };
    int numSupplied = 0;
    std::cout << "parameters (" << bound.getNumChildren() << ")\n";
    for (const auto& child : bound)
    {
        const auto id = child.getProperty (idAttribute).toString();
        const bool supplied = presets::storedParameterValue (tree, id).has_value();
        numSupplied += supplied ? 1 : 0;
        std::cout << "  " << id << " = " << child.getProperty (valueAttribute).toString() << (supplied ? "" : " (default)") << "\n";
    }
    if (const int ignored = tree.getNumChildren() - numSupplied; ignored > 0)
        std::cout << "ignored " << ignored << " element(s): duplicates, other tags, unknown ids or unusable values\n";
    return 0;
}

int runState (Arguments& args)
{
    const auto action = args.next ("action: decode FILE");
    if (action == "decode")
        return decode (args);
    throw UsageError ("unknown action '" + action.toStdString() + "' (decode)");
}
} // namespace

Command stateCommand()
{
    return { "state", "show a saved plug-in state",
             "decode FILE      print the root attributes (sample, phrase locks, preset markers) and\n"
             "                        the parameters of a state block as the host saved it",
             runState };
}
} // namespace td::cli
