// Loads the built LV2 bundle through JUCE's LV2 hosting, as the VST3 is loaded: what an LV2 host
// sees and hears, its saved state, its editor, a busy host's blocks, and the VST3's render of the
// same preset to hold it against. What the LV2 format cannot carry is stated by name.
#include "host/HostSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <regex>

namespace juce::detail
{
// JUCE's Linux message loop step (defined in its messaging code, declared only for its own use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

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

const std::regex stateStringPattern (R"(:StateString>\s+"([^"]*)")");

/** The plug-in's own XML inside an LV2 host state; null when it is not there. */
std::unique_ptr<juce::XmlElement> pluginXml (const juce::MemoryBlock& hostBlock)
{
    const auto text = hostBlock.toString().toStdString();
    std::smatch match;
    if (! std::regex_search (text, match, stateStringPattern))
        return {};
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (juce::String (match[1].str())))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

/** The host state with the plug-in's own XML replaced, port values as they were. */
juce::MemoryBlock withPluginXml (const juce::MemoryBlock& hostBlock, const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    const auto text = hostBlock.toString().toStdString();
    std::smatch match;
    if (! std::regex_search (text, match, stateStringPattern))
        return {};
    const auto replaced = std::string (match.prefix()) + ":StateString> \"" + block.toBase64Encoding().toStdString() + "\"" + std::string (match.suffix());
    return juce::MemoryBlock (replaced.data(), replaced.size());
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
void runMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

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

    // The same parameters, in the same order, with the same ranges as the VST3 shows: its first
    // 79 (the VST3 wrapper adds MIDI controller parameters after them, LV2 has none).
    auto vst3 = instantiateVst3 (48000.0, 512);
    ASSERT_NE (vst3, nullptr);
    const auto& lv2Parameters = lv2->getParameters();
    ASSERT_EQ (lv2Parameters.size(), instrumentParameterCount);
    for (int i = 0; i < instrumentParameterCount; ++i)
    {
        auto* a = lv2Parameters[i];
        auto* b = vst3->getParameters()[i];
        SCOPED_TRACE (b->getName (64).toStdString());
        EXPECT_EQ (a->getName (64), b->getName (64));
        EXPECT_EQ (a->getNumSteps(), b->getNumSteps());
        EXPECT_NEAR (a->getValue(), b->getValue(), 1.0e-6f) << "the same preset at start";
    }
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
    const std::pair<const char*, float> settings[] = { { "Kick Tune", 0.7f }, { "Kick Decay", 0.3f }, { "Drive", 0.45f },
                                                        { "Sample Graft", 0.4f }, { "Phrase Swing", 0.6f } };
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
    auto plugin = lv2Hosting.instantiate (48000.0, 256);
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->setRateAndBufferSizeDetails (48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
                       {
                           juce::AudioBuffer<float> buffer (2, 256);
                           int n = 0;
                           while (running.load())
                           {
                               juce::MidiBuffer midi;
                               if (n++ % 40 == 0)
                                   midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
                               buffer.clear();
                               plugin->processBlock (buffer, midi);
                               if (! outputFault (buffer, buffer.getNumSamples()).empty())
                                   finite = false;
                               ++blocks;
                               std::this_thread::sleep_for (std::chrono::milliseconds (2));
                           }
                       });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        const int w = editor->getWidth();
        const int h = editor->getHeight();
        const bool allowed = (w == 720 && h == 564) || (w == 840 && h == 658) || (w == 960 && h == 752) || (w == 1080 && h == 846)
                             || (w == 1200 && h == 940);
        EXPECT_TRUE (allowed) << w << " x " << h;
        runMessages (300);
        editor.reset();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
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
    EXPECT_EQ (lv2->getLatencySamples(), 576);
    EXPECT_EQ (vst3->getLatencySamples(), 576);

    // Tail length: not carried. LV2 has no way to state one; the host is told nothing and reads
    // 0 where the VST3 says 4.5 s.
    EXPECT_DOUBLE_EQ (vst3->getTailLengthSeconds(), 4.5);
    EXPECT_DOUBLE_EQ (lv2->getTailLengthSeconds(), 0.0) << "the LV2 wrapper now carries a tail: test and README can say so";

    // Program name: not carried. The one program is written as an LV2 preset with the
    // processor's (empty) name; the VST3 wrapper names it "Default".
    EXPECT_EQ (vst3->getProgramName (0), "Default");
    EXPECT_NE (lv2->getProgramName (0), "Default");
    RecordProperty ("lv2Programs", lv2->getNumPrograms());
}

TEST (Lv2HostRobustness, RandomBlocksWithMidiAutomationAndTransportJumps)
{
    const Lv2Hosting lv2Hosting;
    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 4096;
    constexpr int numBlocks = 4000;

    auto plugin = lv2Hosting.instantiate (rate, maxBlockSize);
    ASSERT_NE (plugin, nullptr);
    const auto start = withAttributes (hostState (*plugin), embeddedKick());
    ASSERT_FALSE (start.isEmpty());
    restore (*plugin, start);

    RandomHost host (0x1d2013);
    plugin->setPlayHead (&host.playHead);
    plugin->setRateAndBufferSizeDetails (rate, maxBlockSize);
    plugin->prepareToPlay (rate, maxBlockSize);

    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    int soundingBlocks = 0;
    for (int b = 0; b < numBlocks; ++b)
    {
        const int n = host.blockSize (maxBlockSize);
        host.automate (*plugin, instrumentParameterCount);
        host.moveTransport();
        juce::MidiBuffer midi;
        host.fillMidi (midi, n);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), b % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f, n);
        plugin->processBlock (block, midi);
        host.advance (rate, n);

        const auto fault = outputFault (block, n);
        ASSERT_TRUE (fault.empty()) << "block " << b << " of " << n << " samples: " << fault;
        if (block.getMagnitude (0, n) > 0.001f)
            ++soundingBlocks;
    }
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
