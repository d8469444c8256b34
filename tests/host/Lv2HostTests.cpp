// Loads the built LV2 bundle through JUCE's LV2 hosting, as the VST3 is loaded: what an LV2 host
// sees and hears, its saved state, its editor, a busy host's blocks, and the VST3's render of the
// same preset to hold it against. What the LV2 format cannot carry is stated by name.
#include "host/HostSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <dlfcn.h>

namespace
{
using namespace td::test::host;

/** JUCE's LV2 hosting with its own LV2 world; declare it before the instances it makes. JUCE always
    searches ~/.lv2 and /usr/lib/lv2 first, and LV2 keeps the first copy of a URI it finds, so a copy
    installed in the home folder (scripts/run.sh puts one there) would shadow the bundle under test:
    the search runs with an empty home. A copy in /usr/lib/lv2 still shadows it; mappedFrom()
    catches that. */
struct Lv2Hosting
{
    Lv2Hosting()
    {
        const ScopedHome emptyHome;
        format = std::make_unique<juce::LV2PluginFormat>();
    }

    std::unique_ptr<juce::PluginDescription> describe() const
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format->findAllTypesForFile (types, lv2Bundle().getFullPathName());
        if (types.isEmpty())
            return {};
        return std::make_unique<juce::PluginDescription> (*types[0]);
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate, int blockSize) const
    {
        auto description = describe();
        if (description == nullptr)
            return {};
        juce::String error;
        auto instance = format->createInstanceFromDescription (*description, sampleRate, blockSize, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        if (instance != nullptr)
            EXPECT_FALSE (mappedFrom (lv2Bundle()).isEmpty()) << "the host loaded another copy of " << THUDSMITH_LV2_URI
                                                              << " (one installed in /usr/lib/lv2?), not " << lv2Bundle().getFullPathName();
        return instance;
    }

    std::unique_ptr<juce::LV2PluginFormat> format;
};

std::unique_ptr<juce::AudioPluginInstance> instantiateVst3 (double sampleRate, int blockSize)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

//==================================================================================================
// An LV2 host keeps a plug-in's state as Turtle text: the port values, and the plug-in's own state
// block as one string property (the wrapper's Base64 of magic, length, XML text, zero byte).

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

/** Where the plug-in's state string sits in an LV2 host state: the characters between the quotes
    after its property name; empty when there is none. (Found by hand: std::regex recurses once per
    character and overflows the stack on a state with an embedded sample.) */
juce::Range<int> stateString (const juce::String& text)
{
    const int property = text.indexOf (":StateString>");
    const int open = property < 0 ? -1 : text.indexOfChar (property, '"');
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    return close < 0 ? juce::Range<int>() : juce::Range<int> (open + 1, close);
}

/** The plug-in's own XML inside an LV2 host state; null when it is not there. */
std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostBlock)
{
    const auto text = hostBlock.toString();
    const auto range = stateString (text);
    juce::MemoryBlock block;
    if (range.isEmpty() || ! block.fromBase64Encoding (text.substring (range.getStart(), range.getEnd())))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** The host state with the plug-in's own XML replaced, port values as they were. */
juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostBlock, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto text = hostBlock.toString();
    const auto range = stateString (text);
    if (range.isEmpty())
        return {};
    const auto replaced = text.substring (0, range.getStart()) + block.toBase64Encoding() + text.substring (range.getEnd());
    return juce::MemoryBlock (replaced.toRawUTF8(), replaced.getNumBytesAsUTF8());
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostBlock)
{
    plugin.setStateInformation (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
}

/** A host state carrying these attachments (sample, locks) instead of the plug-in's own. */
juce::MemoryBlock withAttributes (const juce::MemoryBlock& hostBlock, const juce::StringPairArray& attributes)
{
    auto xml = pluginXml (hostBlock);
    if (xml == nullptr)
        return {};
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks" })
        xml->removeAttribute (name);
    for (const auto& key : attributes.getAllKeys())
        xml->setAttribute (key, attributes[key]);
    return withPluginXml (hostBlock, *xml);
}

/** Lets the message loop run for a while, as a host's event loop would. */
/** Creates the window-manager atoms on the X server, as any window manager does at start. JUCE's
    X11 layer (the test's own and the plug-in's) only looks these up when it starts, and without a
    window manager (a bare Xvfb) a hosted LV2 UI then sets a property with atom 0 and the X error
    ends the process. Runs before main, so before this process's JUCE starts; libX11 is opened at
    run time, as JUCE itself does. The connection stays open for the life of the process (an X
    server with no clients left resets, and its atoms go with it) and is closed at its end. */
class WindowManagerAtoms
{
public:
    WindowManagerAtoms()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        const auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        const auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
        if (display == nullptr || internAtom == nullptr)
            return;
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            internAtom (display, name, 0);
        interned = true;
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            if (const auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay")))
                closeDisplay (display);
        if (x11 != nullptr)
            dlclose (x11);
    }

    WindowManagerAtoms (const WindowManagerAtoms&) = delete;
    WindowManagerAtoms& operator= (const WindowManagerAtoms&) = delete;

    bool interned = false;

private:
    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);
    using CloseDisplay = int (*) (void*);
    void* x11 = nullptr;
    void* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;

/** The largest difference between two renders, relative to the first one's peak. */
float relativeDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return std::numeric_limits<float>::infinity();
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
    return worst / std::max (a.getMagnitude (0, a.getNumSamples()), 1.0e-9f);
}
} // namespace

TEST (Lv2Host, HostSeesTheIdentityPortsAndTheVst3sParameters)
{
    const Lv2Hosting lv2Hosting;
    const auto description = lv2Hosting.describe();
    ASSERT_NE (description, nullptr) << "no plug-in found in " << lv2Bundle().getFullPathName();
    EXPECT_EQ (description->pluginFormatName, "LV2");
    EXPECT_EQ (description->fileOrIdentifier, THUDSMITH_LV2_URI);
    EXPECT_EQ (description->name, "THUDSMITH");
    EXPECT_EQ (description->manufacturerName, "Brightoak Audio");
    EXPECT_TRUE (description->isInstrument);
    EXPECT_EQ (description->numInputChannels, 0);
    EXPECT_EQ (description->numOutputChannels, 2);

    auto lv2 = lv2Hosting.instantiate (48000.0, 512);
    ASSERT_NE (lv2, nullptr);
    EXPECT_TRUE (lv2->acceptsMidi());
    EXPECT_FALSE (lv2->producesMidi());
    EXPECT_EQ (lv2->getTotalNumInputChannels(), 0);
    EXPECT_EQ (lv2->getTotalNumOutputChannels(), 2);

    // The instrument's parameters as the VST3 shows them (those before the wrapper's "Bypass") and
    // the LV2 wrapper's own "Bypass": nothing more. JUCE's LV2 hosting lists ports in name order, so they are matched by name. Normalised values are not
    // compared: an LV2 port carries the plain value and the host spreads it linearly over the
    // port's range, where the VST3 uses the parameter's own skewed range; that the same preset
    // plays is shown by the renders below.
    auto vst3 = instantiateVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    juce::StringArray expected;
    for (auto* parameter : vst3->getParameters())
    {
        if (parameter->getName (64) == "Bypass")
            break;
        expected.add (parameter->getName (64));
    }
    EXPECT_EQ (expected.size() + 1, vst3->getParameters().size()) << "the Bypass is the VST3's last parameter";
    expected.add ("Bypass");
    expected.sort (false);

    juce::StringArray seen;
    for (auto* parameter : lv2->getParameters())
        seen.add (parameter->getName (64));
    seen.sort (false);
    EXPECT_EQ (seen.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST (Lv2Host, KickMatchesTheVst3sRenderOfTheSamePreset)
{
    const Lv2Hosting lv2Hosting;
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto lv2 = lv2Hosting.instantiate (rate, 512);
        auto vst3 = instantiateVst3 (rate, 512);
        ASSERT_NE (lv2, nullptr);
        ASSERT_NE (vst3, nullptr);

        const auto fromLv2 = play (*lv2, 36, rate, 512, 80);
        const auto fromVst3 = play (*vst3, 36, rate, 512, 80);
        EXPECT_GT (fromVst3.getMagnitude (0, 0, fromVst3.getNumSamples()), 0.05f);
        const auto fault = outputFault (fromLv2, fromLv2.getNumSamples());
        EXPECT_TRUE (fault.empty()) << fault;
        // The same processor behind both wrappers: no tolerance but float rounding.
        const float difference = relativeDifference (fromVst3, fromLv2);
        RecordProperty ("relativeDifference" + std::to_string (static_cast<int> (rate)), std::to_string (difference));
        EXPECT_LE (difference, 1.0e-6f);
    }
}

TEST (Lv2Host, StateRoundTripsIntoAFreshInstanceWithSampleAndLocks)
{
    const Lv2Hosting lv2Hosting;
    // The main foot, then PHRASE keys 63 and 70 (phrases 3 and 10 in the default zone C3) held.
    const std::vector<std::array<int, 3>> events { { 0, 36, 110 }, { 24000, 63, 100 }, { 96000, 63, 0 }, { 100000, 70, 90 }, { 160000, 70, 0 } };
    constexpr int numBlocks = 360;

    auto original = lv2Hosting.instantiate (48000.0, 512);
    ASSERT_NE (original, nullptr);
    const std::pair<const char*, float> settings[] = {
        { "Kick Tune", 0.7f }, { "Kick Decay", 0.3f }, { "Drive", 0.45f }, { "Sample Graft", 0.4f }, { "Phrase Swing", 0.6f }
    };
    for (const auto& [name, value] : settings)
    {
        auto* parameter = parameterNamed (*original, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }
    // Parameter changes reach an LV2 plug-in through its ports, in the next block.
    render (*original, {}, 2);

    auto attributes = embeddedKick();
    attributes.set ("phraseLocks", "3:77,10:4321");
    const auto crafted = withAttributes (hostState (*original), attributes);
    ASSERT_FALSE (crafted.isEmpty()) << "no plug-in state string in the LV2 state:\n" << hostState (*original).toString().substring (0, 600);
    restore (*original, crafted);

    const auto saved = hostState (*original);
    const auto savedXml = pluginXml (saved);
    ASSERT_NE (savedXml, nullptr);
    EXPECT_EQ (savedXml->getStringAttribute ("phraseLocks"), "3:77,10:4321");
    EXPECT_EQ (savedXml->getStringAttribute ("sampleData"), attributes["sampleData"]) << "the sample travels in the LV2 state";
    EXPECT_EQ (savedXml->getStringAttribute ("sampleName"), "kick.wav");

    auto restored = lv2Hosting.instantiate (48000.0, 512);
    ASSERT_NE (restored, nullptr);
    restore (*restored, saved);
    render (*restored, {}, 2);
    EXPECT_EQ (parameterDifferences (*restored, parameterValues (*original)), "");
    const auto restoredXml = pluginXml (hostState (*restored));
    ASSERT_NE (restoredXml, nullptr);
    EXPECT_TRUE (restoredXml->isEquivalentTo (savedXml.get(), false)) << restoredXml->toString().substring (0, 400);

    const auto originalAudio = render (*original, events, numBlocks);
    EXPECT_GT (originalAudio.getMagnitude (0, 0, originalAudio.getNumSamples()), 0.05f);
    EXPECT_TRUE (identical (originalAudio, render (*restored, events, numBlocks)));

    // The locks and the sample are heard: the same state without them plays otherwise.
    auto control = lv2Hosting.instantiate (48000.0, 512);
    ASSERT_NE (control, nullptr);
    restore (*control, withAttributes (saved, {}));
    EXPECT_FALSE (identical (render (*control, events, numBlocks), originalAudio));
}

TEST (Lv2Host, EditorOpensAtAFixedSizeAndClosesWhileAudioRuns)
{
    const Lv2Hosting lv2Hosting;
    ASSERT_TRUE (windowManagerAtoms.interned) << "no X display";
    auto plugin = lv2Hosting.instantiate (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->setRateAndBufferSizeDetails (48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    td::test::host::openAndCloseTheEditorWhileAudioRuns (*plugin);
    plugin->releaseResources();
}

TEST (Lv2Host, WhatTheLv2FormatCarriesAndWhatItCannot)
{
    const Lv2Hosting lv2Hosting;
    auto lv2 = lv2Hosting.instantiate (48000.0, 512);
    auto vst3 = instantiateVst3 (48000.0, 512);
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    // Latency: carried. The plug-in writes it to the LV2 latency port, the host reads it back:
    // 12 ms in STUDIO timing, as the VST3 reports it.
    play (*lv2, 36, 48000.0, 512, 4);
    play (*vst3, 36, 48000.0, 512, 4);
    EXPECT_EQ (lv2->getLatencySamples(), 576);
    EXPECT_EQ (vst3->getLatencySamples(), 576);

    // Tail length: not carried. LV2 has no way to state one; the host is told nothing and reads
    // 0 where the VST3 says 4.5 s.
    EXPECT_DOUBLE_EQ (vst3->getTailLengthSeconds(), 4.5);
    EXPECT_DOUBLE_EQ (lv2->getTailLengthSeconds(), 0.0) << "the LV2 wrapper now carries a tail: test and README can say so";

    // Programs: carried. The one program is written as an LV2 preset, and the host shows it under
    // the name the VST3 wrapper gives it too ("Default", see Vst3Host.ProgramListNamesItsOneProgram).
    EXPECT_EQ (lv2->getNumPrograms(), 1);
    EXPECT_EQ (lv2->getProgramName (0), "Default");
}

TEST (Lv2HostRobustness, RandomBlocksWithMidiAutomationAndTransportJumps)
{
    const Lv2Hosting lv2Hosting;
    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 4096;
    constexpr int numBlocks = 10000;

    auto plugin = lv2Hosting.instantiate (rate, maxBlockSize);
    ASSERT_NE (plugin, nullptr);
    const auto start = withAttributes (hostState (*plugin), embeddedKick());
    ASSERT_FALSE (start.isEmpty());
    restore (*plugin, start);

    RandomHost host (0x1d2013);
    plugin->setPlayHead (&host.playHead);
    plugin->setRateAndBufferSizeDetails (rate, maxBlockSize);
    plugin->prepareToPlay (rate, maxBlockSize);

    const int soundingBlocks = playRandomBlocks (*plugin, host, rate, maxBlockSize, numBlocks, plugin->getParameters().size()).soundingBlocks;
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);

    EXPECT_GT (soundingBlocks, numBlocks / 4) << "the MIDI reached the instrument";
    const auto fault = parameterFault (*plugin);
    EXPECT_TRUE (fault.empty()) << fault;

    // Back to the starting state, it plays as a fresh instance with that state does.
    restore (*plugin, start);
    auto fresh = lv2Hosting.instantiate (rate, 512);
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, start);
    const auto kick = play (*plugin, 36, rate, 512, 40);
    EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f);
    EXPECT_TRUE (identical (kick, play (*fresh, 36, rate, 512, 40)));
}
