// What decoding outside state costs: a host's state block, a preset file, and the preset folder
// scan every instantiation runs. The hostile inputs are the shapes that once took tens of
// seconds (millions of entities, junk attributes); each must now cost about what a good input of
// its size costs.
#include "core/PluginState.h"
#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "presets/PresetFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace
{
namespace tp = td::presets;

std::string repeated (const std::string& piece, std::size_t count)
{
    std::string out;
    out.reserve (piece.size() * count);
    for (std::size_t i = 0; i < count; ++i)
        out += piece;
    return out;
}

/** The state block around text, as the framework writes it. */
juce::MemoryBlock blockAround (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (static_cast<int> (td::PluginState::magic));
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

/** A real state of a new instance (every parameter) with one root attribute replaced by extra. */
std::string stateText (const std::string& extraRootAttributes)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    ThudsmithAudioProcessor processor;
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    std::string text (static_cast<const char*> (block.getData()) + td::PluginState::headerSize, block.getSize() - td::PluginState::headerSize - 1);
    const auto root = text.find ("<Parameters") + std::string ("<Parameters").size();
    return text.insert (root, extraRootAttributes);
}

enum StateCase
{
    realState,        ///< what a new instance saves
    entitiesInBudget, ///< the largest number of references allowed, in one attribute
    millionEntities,  ///< 1 M "&amp;" (5 MB): refused by count
    junkAttributes,   ///< 50 000 unknown root attributes: refused by count
    largestBlock,     ///< a state of the full block budget, nearly all embedded sample text
    numStateCases
};

juce::MemoryBlock stateCase (int which)
{
    switch (which)
    {
        case entitiesInBudget:
            return blockAround (stateText (" bkPresetFile=\"" + repeated ("&#12354;", td::budget::xmlAttributeBytes / 3) + "\""));
        case millionEntities:
            return blockAround (stateText (" bkPresetFile=\"" + repeated ("&amp;", 1000000) + "\""));
        case junkAttributes:
        {
            std::string junk;
            for (int i = 0; i < 50000; ++i)
                junk.append (" junk").append (std::to_string (i)).append ("=\"x\"");
            return blockAround (stateText (junk));
        }
        case largestBlock:
        {
            const auto shell = stateText (" sampleData=\"\"");
            const auto room = td::budget::stateBlockBytes - td::PluginState::headerSize - 1 - shell.size();
            return blockAround (stateText (" sampleData=\"" + std::string (room, 'A') + "\""));
        }
        default:
            return blockAround (stateText (""));
    }
}

const char* stateCaseName (int which)
{
    static const char* names[] = { "real state", "128 KiB of references", "1 M &amp; (refused)", "50 000 junk attributes (refused)", "8 MiB block" };
    return names[which];
}

/** Arg: the StateCase. The unwrap alone: text to tree, before anything is applied. */
void stateDecode (benchmark::State& state)
{
    const auto block = stateCase (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        auto decoded = td::PluginState::unwrap (block.getData(), block.getSize());
        benchmark::DoNotOptimize (decoded);
    }
    state.SetLabel (stateCaseName (static_cast<int> (state.range (0))));
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * static_cast<int64_t> (block.getSize()));
}

/** A whole setStateInformation of a real state, as a host's reload pays it. */
void stateRestore (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    ThudsmithAudioProcessor processor;
    const auto block = stateCase (realState);
    for (auto _ : state)
        processor.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
}

enum PresetCase
{
    realPreset,     ///< what the instrument saves
    presetEntities, ///< 2.5 M "&amp;" in one attribute, packed to some 19 KB: refused
    largestPreset,  ///< a payload unpacking to the full text budget
    numPresetCases
};

juce::MemoryBlock presetBytes (int which)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    ThudsmithAudioProcessor processor;
    auto tree = processor.getParameterTree().copyState();
    tp::stripNonPresetAttributes (tree);
    auto text = tree.createXml()->toString();
    if (which == presetEntities)
        text = text.replace ("<Parameters>", "<Parameters note=\"" + juce::String (repeated ("&amp;", 2500000)) + "\">");
    else if (which == largestPreset)
        text =
            text.replace ("</Parameters>",
                          "<!--" + juce::String::repeatedString ("x", static_cast<int> (td::budget::presetTextBytes - text.getNumBytesAsUTF8() - 8))
                              + "--></Parameters>");
    const auto payload = tp::compressPresetText (text);
    const auto key = tp::PresetKey::fromBuildSetting();
    const auto sealed = tp::sealPresetContainer (tp::thudsmithProduct, key, tp::asBytes (payload));
    return { sealed.data(), sealed.size() };
}

/** Arg: the PresetCase. Open, unpack and parse, as the scan and a load do. */
void presetRead (benchmark::State& state)
{
    const auto bytes = presetBytes (static_cast<int> (state.range (0)));
    for (auto _ : state)
    {
        auto tree = tp::readPresetBytes (tp::asBytes (bytes), tp::presetTreeType);
        benchmark::DoNotOptimize (tree);
    }
    static const char* names[] = { "real preset", "2.5 M &amp; (refused)", "1 MiB unpacked" };
    state.SetLabel (juce::String (names[state.range (0)]).toStdString() + ", " + std::to_string (bytes.getSize()) + " bytes sealed");
}

/** Arg: number of real user presets besides one entity-heavy file. A processor's construction,
    folder scan included, as every instantiation pays it. */
void constructionWithUserPresets (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI runtime;
    const auto config = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("thudsmith-bench-config", {});
    const auto folder = config.getChildFile ("Thudsmith").getChildFile ("Presets");
    folder.createDirectory();
    const auto real = presetBytes (realPreset);
    for (int i = 0; i < state.range (0); ++i)
        folder.getChildFile ("preset " + juce::String (i) + ".thudsmith").replaceWithData (real.getData(), real.getSize());
    const auto hostile = presetBytes (presetEntities);
    folder.getChildFile ("hostile.thudsmith").replaceWithData (hostile.getData(), hostile.getSize());

    const std::string previous = std::getenv ("XDG_CONFIG_HOME") != nullptr ? std::getenv ("XDG_CONFIG_HOME") : "";
    setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);
    for (auto _ : state)
    {
        ThudsmithAudioProcessor processor;
        if (processor.getPresetManager().getNumPresets() != 16 + state.range (0))
            state.SkipWithError ("the scan did not list the real presets");
    }
    if (previous.empty())
        unsetenv ("XDG_CONFIG_HOME");
    else
        setenv ("XDG_CONFIG_HOME", previous.c_str(), 1);
    config.deleteRecursively();
}
} // namespace

BENCHMARK (stateDecode)->DenseRange (0, numStateCases - 1)->ArgName ("case")->Unit (benchmark::kMillisecond);
BENCHMARK (stateRestore)->Unit (benchmark::kMillisecond);
BENCHMARK (presetRead)->DenseRange (0, numPresetCases - 1)->ArgName ("case")->Unit (benchmark::kMillisecond);
BENCHMARK (constructionWithUserPresets)->Arg (0)->Arg (100)->ArgName ("real_presets")->Unit (benchmark::kMillisecond);
