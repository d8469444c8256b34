// Loads the built VST3 bundle through JUCE's VST3 hosting: what a host sees and hears, and what
// hosts throw at a plug-in (the checks of the standard validators, and harder ones).
#include "host/HostSupport.h"
#include "params/ParameterTable.h"
#include "support/SpecialFiles.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <numbers>
#include <regex>
#include <thread>

namespace
{
using namespace td::test::host;

juce::File bundle()
{
    return vst3Bundle();
}

std::unique_ptr<juce::PluginDescription> describe()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle().getFullPathName());
    if (types.isEmpty())
        return {};
    return std::make_unique<juce::PluginDescription> (*types[0]);
}

std::unique_ptr<juce::AudioPluginInstance> instantiate (double sampleRate, int blockSize)
{
    auto description = describe();
    if (description == nullptr)
        return {};
    juce::VST3PluginFormat format;
    juce::String error;
    auto instance = format.createInstanceFromDescription (*description, sampleRate, blockSize, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    if (instance != nullptr)
        EXPECT_FALSE (mappedFrom (bundle()).isEmpty()) << "the host runs another copy than " << bundle().getFullPathName();
    return instance;
}

//==================================================================================================
// The plug-in's saved state as a VST3 host holds it: the host's block ("VST3PluginState" XML) carries
// the component's stream in Base64, and that stream is the plug-in's own state block (magic, length,
// XML text, zero byte) followed by the wrapper's private data.

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}

/** The plug-in's own state inside a host block, and what the wrapper put after it. */
struct ComponentState
{
    std::unique_ptr<juce::XmlElement> root; ///< "Parameters", as the framework reads it
    juce::MemoryBlock wrapperTail;
};

ComponentState componentState (const juce::MemoryBlock& hostBlock)
{
    ComponentState result;
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
    if (host == nullptr || host->getChildByName ("IComponent") == nullptr)
        return result;
    juce::MemoryBlock stream;
    if (! stream.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText()) || stream.getSize() <= 8)
        return result;

    const auto textLength = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (stream.getData()) + 4));
    const auto blockSize = std::min (stream.getSize(), 8 + textLength + 1);
    result.root = juce::AudioProcessor::getXmlFromBinary (stream.getData(), static_cast<int> (blockSize));
    result.wrapperTail = juce::MemoryBlock (static_cast<const char*> (stream.getData()) + blockSize, stream.getSize() - blockSize);
    return result;
}

/** The stream a host block hands to the component, exactly as the plug-in receives it. */
juce::MemoryBlock componentStream (const juce::MemoryBlock& hostBlock)
{
    juce::MemoryBlock stream;
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
    if (host != nullptr && host->getChildByName ("IComponent") != nullptr)
        stream.fromBase64Encoding (host->getChildByName ("IComponent")->getAllSubText());
    return stream;
}

/** A host block that hands stream to the component, with the controller's data as before. */
juce::MemoryBlock withComponentStream (const juce::MemoryBlock& hostBlock, const juce::MemoryBlock& stream)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (stream.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

/** A host block whose component state is root, with the wrapper's data as before. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlock, const ComponentState& state)
{
    juce::MemoryBlock stream;
    juce::AudioProcessor::copyXmlToBinary (*state.root, stream);
    stream.append (state.wrapperTail.getData(), state.wrapperTail.getSize());
    return withComponentStream (hostBlock, stream);
}

void restore (juce::AudioPluginInstance& plugin, const juce::MemoryBlock& hostBlock)
{
    plugin.setStateInformation (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
}

/** A host block whose component state carries these attachments (sample, locks) instead of its own. */
juce::MemoryBlock withAttributes (const juce::MemoryBlock& block, const juce::StringPairArray& attributes)
{
    auto state = componentState (block);
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks" })
        state.root->removeAttribute (name);
    for (const auto& key : attributes.getAllKeys())
        state.root->setAttribute (key, attributes[key]);
    return withComponentState (block, state);
}

/** The VST3 component behind a hosted instance. */
Steinberg::Vst::IComponent* vst3Component (juce::AudioPluginInstance& plugin)
{
    struct Visitor final : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}

juce::String fromString128 (const Steinberg::Vst::String128 text)
{
    return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
}
} // namespace

TEST (Vst3Host, BundleCarriesModuleInfoWithTheIdentity)
{
    const auto moduleInfo = bundle().getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (moduleInfo.existsAsFile()) << moduleInfo.getFullPathName();
    // The VST3 SDK writes JSON5-style trailing commas, which strict JSON readers refuse.
    const auto text = std::regex_replace (moduleInfo.loadFileAsString().toStdString(), std::regex (R"(,(\s*[}\]]))"), "$1");
    const auto json = juce::JSON::parse (juce::String (text));
    ASSERT_TRUE (json.isObject());

    EXPECT_EQ (json["Version"].toString(), "1.0.0");
    EXPECT_EQ (json["Factory Info"]["Vendor"].toString(), "Brightoak Audio");
    const auto* classes = json["Classes"].getArray();
    ASSERT_NE (classes, nullptr);
    bool foundProcessor = false;
    for (const auto& entry : *classes)
    {
        if (entry["Category"].toString() != "Audio Module Class")
            continue;
        foundProcessor = true;
        EXPECT_EQ (entry["Name"].toString(), "THUDSMITH");
        EXPECT_EQ (entry["Vendor"].toString(), "Brightoak Audio");
        EXPECT_EQ (entry["Version"].toString(), "1.0.0");
        juce::StringArray subCategories;
        for (const auto& s : *entry["Sub Categories"].getArray())
            subCategories.add (s.toString());
        EXPECT_EQ (subCategories.joinIntoString ("|"), "Instrument|Instrument|Drums");
    }
    EXPECT_TRUE (foundProcessor);
}

TEST (Vst3Host, HostSeesTheIdentityAndBuses)
{
    const auto description = describe();
    ASSERT_NE (description, nullptr) << "no plug-in found in " << bundle().getFullPathName();
    EXPECT_EQ (description->name, "THUDSMITH");
    EXPECT_EQ (description->manufacturerName, "Brightoak Audio");
    EXPECT_EQ (description->version, "1.0.0");
    EXPECT_EQ (description->category, "Instrument|Instrument|Drums");
    EXPECT_TRUE (description->isInstrument);

    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getBusCount (true), 0);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (false, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
    EXPECT_DOUBLE_EQ (plugin->getTailLengthSeconds(), 4.5);
}

TEST (Vst3Host, PlaysTheMainFootAndIgnoresOtherNotes)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        auto plugin = instantiate (rate, 512);
        ASSERT_NE (plugin, nullptr);

        const auto kick = play (*plugin, 36, rate, 512, 40);
        EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f);
        for (int i = 0; i < kick.getNumSamples(); ++i)
            ASSERT_EQ (kick.getSample (0, i), kick.getSample (1, i)) << "sample " << i;

        const auto silence = play (*plugin, 37, rate, 512, 40);
        EXPECT_EQ (silence.getMagnitude (0, silence.getNumSamples()), 0.0f);
    }
}

TEST (Vst3Host, StateRoundTripsThroughTheWrapperIntoAFreshInstance)
{
    // The main foot, then PHRASE keys 63 and 70 (phrases 3 and 10 in the default zone C3) held.
    const std::vector<std::array<int, 3>> events { { 0, 36, 110 }, { 24000, 63, 100 }, { 96000, 63, 0 }, { 100000, 70, 90 }, { 160000, 70, 0 } };
    constexpr int numBlocks = 360; // 3.84 s at 48 kHz

    const auto wav = kickWav();
    ASSERT_FALSE (wav.isEmpty());
    const auto wavFile = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("thudsmith-host-kick", ".wav");
    ASSERT_TRUE (wavFile.replaceWithData (wav.getData(), wav.getSize()));
    const auto sampleData = juce::Base64::toBase64 (wav.getData(), wav.getSize());

    for (const bool embed : { true, false })
    {
        SCOPED_TRACE (embed ? "sample embedded" : "sample by path");
        auto original = instantiate (48000.0, 512);
        ASSERT_NE (original, nullptr);

        // Parameters as a host sets them.
        const std::pair<const char*, float> settings[] = {
            { "Kick Tune", 0.7f },    { "Kick Decay", 0.3f },   { "Drive", 0.45f },
            { "Sample Graft", 0.4f }, { "Phrase Swing", 0.6f }, { "Sample Embed", embed ? 1.0f : 0.0f }
        };
        for (const auto& [name, value] : settings)
        {
            auto* parameter = parameterNamed (*original, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (value);
        }

        // Phrase locks and a sample through the plug-in's own state.
        auto component = componentState (hostState (*original));
        ASSERT_NE (component.root, nullptr);
        ASSERT_TRUE (component.root->hasTagName ("Parameters"));
        EXPECT_NEAR (component.root->getChildByAttribute ("id", "sample_embed")->getDoubleAttribute ("value"), embed ? 1.0 : 0.0, 1.0e-9)
            << "the host's parameter changes reached the plug-in";
        component.root->setAttribute ("phraseLocks", "3:77,10:4321");
        component.root->setAttribute (embed ? "sampleData" : "samplePath", embed ? sampleData : wavFile.getFullPathName());
        component.root->setAttribute ("sampleName", wavFile.getFileName());
        component.root->setAttribute ("sampleHz", 69.5);
        const auto crafted = withComponentState (hostState (*original), component);
        original->setStateInformation (crafted.getData(), static_cast<int> (crafted.getSize()));

        // What the plug-in now saves carries all of it.
        const auto saved = hostState (*original);
        const auto savedState = componentState (saved);
        ASSERT_NE (savedState.root, nullptr);
        EXPECT_EQ (savedState.root->getStringAttribute ("phraseLocks"), "3:77,10:4321");
        EXPECT_EQ (savedState.root->getStringAttribute ("sampleName"), wavFile.getFileName());
        EXPECT_EQ (savedState.root->getDoubleAttribute ("sampleHz"), 69.5);
        if (embed)
            EXPECT_EQ (savedState.root->getStringAttribute ("sampleData"), sampleData) << "the decoded data is kept, not re-encoded";
        else
            EXPECT_EQ (savedState.root->getStringAttribute ("samplePath"), wavFile.getFullPathName());

        // A fresh instance of the bundle restores the same instrument.
        auto restored = instantiate (48000.0, 512);
        ASSERT_NE (restored, nullptr);
        restored->setStateInformation (saved.getData(), static_cast<int> (saved.getSize()));
        EXPECT_EQ (parameterValues (*restored), parameterValues (*original));
        const auto restoredState = componentState (hostState (*restored));
        ASSERT_NE (restoredState.root, nullptr);
        EXPECT_TRUE (restoredState.root->isEquivalentTo (savedState.root.get(), false)) << restoredState.root->toString().substring (0, 400) << "\n"
                                                                                        << savedState.root->toString().substring (0, 400);

        // Both play the same MIDI identically ...
        const auto originalAudio = render (*original, events, numBlocks);
        const auto restoredAudio = render (*restored, events, numBlocks);
        EXPECT_GT (originalAudio.getMagnitude (0, 0, originalAudio.getNumSamples()), 0.05f);
        EXPECT_TRUE (identical (originalAudio, restoredAudio));

        // ... and the locks and the sample are audible: without them the same state plays otherwise.
        auto bare = componentState (saved);
        for (const auto* name : { "phraseLocks", "sampleData", "samplePath", "sampleName", "sampleHz" })
            bare.root->removeAttribute (name);
        auto control = instantiate (48000.0, 512);
        ASSERT_NE (control, nullptr);
        const auto bareBlock = withComponentState (saved, bare);
        control->setStateInformation (bareBlock.getData(), static_cast<int> (bareBlock.getSize()));
        EXPECT_EQ (parameterValues (*control), parameterValues (*original));
        EXPECT_FALSE (identical (render (*control, events, numBlocks), originalAudio));
    }
    wavFile.deleteFile();
}

//==================================================================================================
// Conformance: what the standard VST3 validators check, read the way they read it.

TEST (Vst3Host, ProgramListNamesItsOneProgram)
{
    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* component = vst3Component (*plugin);
    ASSERT_NE (component, nullptr);

    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo_iid, reinterpret_cast<void**> (&units)), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);
    const std::unique_ptr<Steinberg::Vst::IUnitInfo, void (*) (Steinberg::Vst::IUnitInfo*)> release (units, [] (Steinberg::Vst::IUnitInfo* u)
                                                                                                     { u->release(); });

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);

    Steinberg::Vst::UnitInfo root {};
    ASSERT_EQ (units->getUnitInfo (0, root), Steinberg::kResultOk);
    EXPECT_EQ (root.programListId, list.id) << "the root unit points at the list";

    Steinberg::Vst::String128 name {};
    ASSERT_EQ (units->getProgramName (list.id, 0, name), Steinberg::kResultOk);
    EXPECT_EQ (fromString128 (name), "Default");
}

TEST (Vst3Host, BusLayoutsAsTheBusRulesSay)
{
    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto stereoLayout = plugin->getBusesLayout();

    // The output is stereo or nothing. VST3 lets a host switch any bus off (a plug-in cannot refuse
    // that); the plug-in then keeps rendering its stereo bus and the wrapper drops it.
    struct Row
    {
        const char* name;
        juce::AudioChannelSet output;
        bool supported;
    };
    const Row rows[] = {
        { "mono", juce::AudioChannelSet::mono(), false },
        { "stereo", juce::AudioChannelSet::stereo(), true },
        { "5.1", juce::AudioChannelSet::create5point1(), false },
        { "disabled", juce::AudioChannelSet::disabled(), true },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        auto layout = stereoLayout;
        layout.getChannelSet (false, 0) = row.output;
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), row.supported);
        EXPECT_EQ (plugin->setBusesLayout (layout), row.supported);
        EXPECT_EQ (plugin->getBus (false, 0)->getLastEnabledLayout(), juce::AudioChannelSet::stereo());
        EXPECT_EQ (plugin->getTotalNumOutputChannels(), row.output.isDisabled() ? 0 : 2);

        // Whatever the answer, blocks keep coming and the plug-in keeps working.
        plugin->prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> block (plugin->getTotalNumOutputChannels(), 512);
        for (int b = 0; b < 8; ++b)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
            block.clear();
            plugin->processBlock (block, midi);
            const auto fault = outputFault (block, block.getNumSamples());
            ASSERT_TRUE (fault.empty()) << fault;
        }
        plugin->releaseResources();
        ASSERT_TRUE (plugin->setBusesLayout (stereoLayout));
    }

    // No inputs, whatever a host offers.
    auto withInput = stereoLayout;
    withInput.inputBuses.add (juce::AudioChannelSet::stereo());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported (withInput));

    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    const auto kick = play (*plugin, 36, 48000.0, 512, 20);
    EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f) << "still plays after the queries";
}

//==================================================================================================
// Sample paths that name something other than a regular file.

#if ! JUCE_WINDOWS
TEST (Vst3Host, SamplePathsThatAreNotRegularFilesAreSkippedLikeMissingOnes)
{
    td::test::TempFolder temp ("thudsmith-host-paths");
    const auto wav = kickWav();
    ASSERT_FALSE (wav.isEmpty());
    const auto sampleData = juce::Base64::toBase64 (wav.getData(), wav.getSize());

    // Each case is a folder holding "kick.wav" as something else.
    const auto path = [&] (const char* folder)
    {
        const auto dir = temp.file (folder);
        dir.createDirectory();
        return dir.getChildFile ("kick.wav");
    };
    const auto regular = path ("regular"), missing = path ("missing"), fifo = path ("fifo"), folder = path ("folder"), socketFile = path ("socket"),
               device = path ("device"), fifoLink = path ("fifo link");
    ASSERT_TRUE (regular.replaceWithData (wav.getData(), wav.getSize()));
    ASSERT_TRUE (td::test::makeFifo (fifo));
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (td::test::makeSocket (socketFile));
    ASSERT_TRUE (td::test::makeSymlink (device, "/dev/zero"));
    ASSERT_TRUE (td::test::makeSymlink (fifoLink, fifo.getFullPathName()));

    struct Row
    {
        const char* name;
        juce::File file;
    };
    const Row notFiles[] = {
        { "named pipe", fifo }, { "folder", folder }, { "socket", socketFile }, { "link to a device", device }, { "link to a named pipe", fifoLink }
    };

    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    auto* graft = parameterNamed (*plugin, "Sample Graft");
    ASSERT_NE (graft, nullptr);
    graft->setValueNotifyingHost (0.4f);   // the sample is audible
    const auto base = hostState (*plugin); // no sample yet

    /** Restores a state naming file (with the sample's data too when embedded) under a guard
        that releases a reader stuck on a pipe; what the plug-in then saves, and plays. */
    struct Outcome
    {
        bool returnedPromptly = false;
        std::unique_ptr<juce::XmlElement> saved;
        juce::AudioBuffer<float> audio;
    };
    const auto restoreNaming = [&] (const juce::File& file, bool embedded)
    {
        juce::StringPairArray attributes;
        attributes.set ("samplePath", file.getFullPathName());
        attributes.set ("sampleName", file.getFileName());
        attributes.set ("sampleHz", "70");
        if (embedded)
            attributes.set ("sampleData", sampleData);
        const auto block = withAttributes (base, attributes);

        Outcome outcome;
        {
            td::test::PipeWatchdog watchdog ({ fifo }, std::chrono::seconds (10));
            restore (*plugin, block);
            outcome.returnedPromptly = watchdog.finish();
        }
        outcome.saved = std::move (componentState (hostState (*plugin)).root);
        outcome.audio = play (*plugin, 36, 48000.0, 512, 40);
        return outcome;
    };

    for (const bool embedded : { false, true })
    {
        SCOPED_TRACE (embedded ? "with the sample's data" : "by path only");
        const auto asMissing = restoreNaming (missing, embedded);
        ASSERT_TRUE (asMissing.returnedPromptly);
        ASSERT_NE (asMissing.saved, nullptr);
        EXPECT_EQ (asMissing.saved->hasAttribute ("sampleName"), embedded) << "a missing file leaves no sample unless its data came along";

        const auto asFile = restoreNaming (regular, embedded);
        ASSERT_NE (asFile.saved, nullptr);
        EXPECT_TRUE (asFile.saved->hasAttribute ("sampleName")) << "a regular file loads";
        if (! embedded)
            EXPECT_FALSE (identical (asFile.audio, asMissing.audio)) << "the loaded sample is heard";

        for (const auto& row : notFiles)
        {
            SCOPED_TRACE (row.name);
            const auto outcome = restoreNaming (row.file, embedded);
            EXPECT_TRUE (outcome.returnedPromptly) << "the restore blocked on " << row.file.getFullPathName();
            ASSERT_NE (outcome.saved, nullptr);
            EXPECT_TRUE (outcome.saved->isEquivalentTo (asMissing.saved.get(), false)) << outcome.saved->toString().substring (0, 300);
            EXPECT_TRUE (identical (outcome.audio, asMissing.audio));
        }
    }

    // A sample loaded from its file, and the file then replaced by a pipe: a new sample rate
    // rebuilds the sample from its own audio instead of opening the pipe.
    const auto replaced = path ("replaced");
    ASSERT_TRUE (replaced.replaceWithData (wav.getData(), wav.getSize()));
    juce::StringPairArray byPath;
    byPath.set ("samplePath", replaced.getFullPathName());
    byPath.set ("sampleName", replaced.getFileName());
    byPath.set ("sampleHz", "70");
    parameterNamed (*plugin, "Sample Embed")->setValueNotifyingHost (0.0f); // so the state keeps the path
    restore (*plugin, withAttributes (hostState (*plugin), byPath));
    ASSERT_TRUE (replaced.deleteFile());
    ASSERT_TRUE (td::test::makeFifo (replaced));
    {
        td::test::PipeWatchdog watchdog ({ replaced }, std::chrono::seconds (10));
        const auto audio = play (*plugin, 36, 96000.0, 512, 40);
        EXPECT_TRUE (watchdog.finish()) << "preparing for a new rate blocked on the pipe";
        EXPECT_GT (audio.getMagnitude (0, 0, audio.getNumSamples()), 0.05f);
    }
    // The path no longer names a file the sample could be reloaded from, so the save keeps the
    // audio itself (without opening the pipe), with the embed switch still off.
    ComponentState saved;
    {
        td::test::PipeWatchdog watchdog ({ replaced }, std::chrono::seconds (10));
        saved = componentState (hostState (*plugin));
        EXPECT_TRUE (watchdog.finish()) << "saving blocked on the pipe";
    }
    ASSERT_NE (saved.root, nullptr);
    EXPECT_TRUE (saved.root->hasAttribute ("sampleData")) << "the sample stays, as audio";
    EXPECT_FALSE (saved.root->hasAttribute ("samplePath"));
    EXPECT_EQ (saved.root->getStringAttribute ("sampleName"), replaced.getFileName());
    EXPECT_EQ (saved.root->getDoubleAttribute ("sampleHz"), 70.0);
    EXPECT_EQ (parameterNamed (*plugin, "Sample Embed")->getValue(), 0.0f);
}
#endif

//==================================================================================================
// Robustness: what hosts and validators throw at a plug-in, and harder.

TEST (Vst3HostRobustness, StateBlocksOfEverySizeAndRandomBlocksLeaveTheInstrumentWhole)
{
    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto good = hostState (*plugin);
    const auto goodStream = componentStream (good);
    ASSERT_GT (goodStream.getSize(), 64u);
    const auto goodValues = parameterValues (*plugin);

    juce::Random random (0x5eed13);
    const auto randomBytes = [&] (size_t size)
    {
        juce::MemoryBlock bytes (size);
        random.fillBitsRandomly (bytes.getData(), bytes.getSize());
        return bytes;
    };
    const auto withMagic = [&] (juce::MemoryBlock bytes)
    {
        const char magic[] = { 'V', 'C', '2', '!' };
        bytes.copyFrom (magic, 0, static_cast<size_t> (std::min<size_t> (4, bytes.getSize())));
        return bytes;
    };

    struct Case
    {
        std::string name;
        juce::MemoryBlock stream;
        bool refused; ///< certain to be refused: the parameters must not move
    };
    std::vector<Case> cases;
    for (size_t size = 0; size <= 64; ++size)
    {
        cases.push_back ({ "first " + std::to_string (size) + " bytes of a good state", juce::MemoryBlock (goodStream.getData(), size), true });
        cases.push_back ({ std::to_string (size) + " random bytes", randomBytes (size), true });
        cases.push_back ({ std::to_string (size) + " random bytes after the magic", withMagic (randomBytes (size)), true });
    }
    for (int i = 0; i < 64; ++i)
    {
        const auto size = static_cast<size_t> (1024 + random.nextInt (7 * 1024));
        switch (i % 3)
        {
            case 0:
                cases.push_back ({ "random block " + std::to_string (i), randomBytes (size), true });
                break;
            case 1:
                cases.push_back ({ "random block with the magic " + std::to_string (i), withMagic (randomBytes (size)), true });
                break;
            default:
            {
                // A good state with a few bytes changed: may well be read, and must then be sane.
                juce::MemoryBlock mutated (goodStream);
                for (int flips = 1 + random.nextInt (8); flips > 0; --flips)
                    mutated[static_cast<size_t> (random.nextInt (static_cast<int> (mutated.getSize())))] = static_cast<char> (random.nextInt (256));
                cases.push_back ({ "good state with bytes changed " + std::to_string (i), std::move (mutated), false });
            }
        }
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restore (*plugin, good);
        restore (*plugin, withComponentStream (good, c.stream));

        const auto fault = parameterFault (*plugin);
        EXPECT_TRUE (fault.empty()) << fault;
        if (c.refused)
            EXPECT_EQ (parameterValues (*plugin), goodValues);

        const auto kick = play (*plugin, 36, 48000.0, 512, 12);
        const auto audioFault = outputFault (kick, kick.getNumSamples());
        EXPECT_TRUE (audioFault.empty()) << audioFault;
        if (c.refused)
            EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f) << "still sounds";
        if (HasFailure())
            break; // one case is enough to read
    }

    // The good state still restores the instrument it saved.
    restore (*plugin, good);
    EXPECT_EQ (parameterValues (*plugin), goodValues);
    auto fresh = instantiate (48000.0, 512);
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, good);
    EXPECT_TRUE (identical (play (*plugin, 36, 48000.0, 512, 40), play (*fresh, 36, 48000.0, 512, 40)));
}

TEST (Vst3HostRobustness, StatesWithDuplicateAndForeignParameterElementsStayFiniteAndUnchanged)
{
    // A hostile project file: each parameter's element gets a twin, and an element of another tag
    // carrying its id comes first, with values that are not numbers, infinite or beyond a float.
    // The first PARAM of each id is the good one, so nothing may change and every kick must sound.
    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto good = hostState (*plugin);
    const auto goodValues = parameterValues (*plugin);
    const auto base = componentState (good);
    ASSERT_NE (base.root, nullptr);

    juce::Random random (0xd0b1e5);
    const juce::StringArray poison { "nan", "-nan", "inf", "-inf", "1e39", "-1e300", "NaN" };
    for (int round = 0; round < 24; ++round)
    {
        SCOPED_TRACE (round);
        ComponentState state { std::make_unique<juce::XmlElement> (*base.root), base.wrapperTail };
        juce::Array<juce::XmlElement*> originals;
        for (auto* param : state.root->getChildWithTagNameIterator ("PARAM"))
            originals.add (param);
        for (auto* param : originals)
        {
            if (random.nextInt (3) != 0 && round > 0) // the first round poisons every parameter
                continue;
            const auto id = param->getStringAttribute ("id");
            auto* twin = new juce::XmlElement ("PARAM");
            twin->setAttribute ("id", id);
            twin->setAttribute ("value", poison[random.nextInt (poison.size())]);
            state.root->addChildElement (twin);

            auto* foreign = new juce::XmlElement (random.nextBool() ? "X" : "param");
            foreign->setAttribute ("id", id);
            foreign->setAttribute ("value", poison[random.nextInt (poison.size())]);
            state.root->insertChildElement (foreign, 0);
        }
        restore (*plugin, withComponentState (good, state));

        EXPECT_EQ (parameterValues (*plugin), goodValues) << parameterDifferences (*plugin, goodValues);
        const auto kick = play (*plugin, 36, 48000.0, 512, 12);
        const auto audioFault = outputFault (kick, kick.getNumSamples());
        EXPECT_TRUE (audioFault.empty()) << audioFault;
        EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f) << "still sounds, not silenced by the output guard";

        // What the instrument saves afterwards holds one finite PARAM per parameter, nothing else.
        const auto saved = componentState (hostState (*plugin));
        ASSERT_NE (saved.root, nullptr);
        EXPECT_EQ (saved.root->getNumChildElements(), base.root->getNumChildElements());
        for (const auto* child : saved.root->getChildIterator())
        {
            EXPECT_TRUE (child->hasTagName ("PARAM"));
            EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value", std::numeric_limits<double>::quiet_NaN()))) << child->toString();
        }
        if (HasFailure())
            break;
    }
}

TEST (Vst3HostRobustness, TenThousandRandomBlocksWithMidiAutomationAndTransportJumps)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 4096;
    constexpr int numBlocks = 10000;

    auto plugin = instantiate (rate, maxBlockSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (instrumentParameterCount (*plugin), static_cast<int> (td::params::count)) << "automation reaches every parameter";
    // With a grafted sample, so automation reaches every layer.
    const auto start = withAttributes (hostState (*plugin), embeddedKick());
    restore (*plugin, start);

    RandomHost host (0x7d0013);
    plugin->setPlayHead (&host.playHead);
    plugin->setRateAndBufferSizeDetails (rate, maxBlockSize);
    plugin->prepareToPlay (rate, maxBlockSize);

    const auto run = playRandomBlocks (*plugin, host, rate, maxBlockSize, numBlocks, instrumentParameterCount (*plugin));
    const int soundingBlocks = run.soundingBlocks;
    const float loudest = run.loudest;
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);

    RecordProperty ("loudestPeak", std::to_string (loudest));
    RecordProperty ("soundingBlocks", soundingBlocks);
    EXPECT_GT (soundingBlocks, numBlocks / 4) << "the MIDI reached the instrument";
    EXPECT_GT (loudest, 0.1f);
    const auto fault = parameterFault (*plugin);
    EXPECT_TRUE (fault.empty()) << fault;

    // Back to the starting state, it plays as a fresh instance with that state does.
    restore (*plugin, start);
    auto fresh = instantiate (rate, 512);
    ASSERT_NE (fresh, nullptr);
    restore (*fresh, start);
    const auto kick = play (*plugin, 36, rate, 512, 40);
    EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f);
    EXPECT_TRUE (identical (kick, play (*fresh, 36, rate, 512, 40)));
}

TEST (Vst3HostRobustness, StateRestoredOnTheMessageThreadWhileAnotherThreadRenders)
{
    constexpr double rate = 48000.0;
    constexpr int maxBlockSize = 512;
    auto plugin = instantiate (rate, maxBlockSize);
    ASSERT_NE (plugin, nullptr);

    // Two states far apart: factory preset 0, and other values with a sample and phrase locks.
    const auto stateA = hostState (*plugin);
    const std::pair<const char*, float> settings[] = { { "Kick Tune", 0.9f },    { "Kick Decay", 0.1f },   { "Drive", 0.8f },
                                                       { "Sample Graft", 0.5f }, { "Output Level", 0.4f }, { "Phrase Enable", 0.0f },
                                                       { "Timing Mode", 1.0f } };
    for (const auto& [name, value] : settings)
    {
        auto* parameter = parameterNamed (*plugin, name);
        ASSERT_NE (parameter, nullptr) << name;
        parameter->setValueNotifyingHost (value);
    }
    auto attributes = embeddedKick();
    attributes.set ("phraseLocks", "1:11,4:44");
    const auto stateB = withAttributes (hostState (*plugin), attributes);

    // What B is, restored into an instance that is not playing.
    auto quiet = instantiate (rate, maxBlockSize);
    ASSERT_NE (quiet, nullptr);
    restore (*quiet, stateB);
    const auto valuesB = parameterValues (*quiet);
    const auto savedB = componentState (hostState (*quiet));
    ASSERT_NE (savedB.root, nullptr);
    restore (*plugin, stateA);
    ASSERT_NE (parameterValues (*plugin), valuesB);

    plugin->setRateAndBufferSizeDetails (rate, maxBlockSize);
    plugin->prepareToPlay (rate, maxBlockSize);
    {
        BackgroundRenderer renderer (*plugin, 0xa0d10, rate, maxBlockSize);
        for (int i = 0; i < 100; ++i)
        {
            restore (*plugin, i % 2 == 0 ? stateA : stateB);
            if (! renderer.waitForBlocks (2))
                break;
        }
        restore (*plugin, stateB);
        renderer.waitForBlocks (8); // the wrapper hands the restored values over within a block
        renderer.stop();

        EXPECT_TRUE (renderer.fault().empty()) << renderer.fault();
        EXPECT_GE (renderer.blocksRendered(), 200);
        EXPECT_GT (renderer.soundingBlocks(), renderer.blocksRendered() / 2);
    }
    plugin->releaseResources();

    // No mixture of the two is left behind: the plug-in holds B, whole, and plays it.
    EXPECT_EQ (parameterDifferences (*plugin, valuesB), "");
    const auto saved = componentState (hostState (*plugin));
    ASSERT_NE (saved.root, nullptr);
    EXPECT_TRUE (saved.root->isEquivalentTo (savedB.root.get(), false)) << saved.root->toString().substring (0, 400);
    EXPECT_TRUE (identical (play (*plugin, 36, rate, 512, 40), play (*quiet, 36, rate, 512, 40)));
}

TEST (Vst3HostRobustness, ReleaseAndPrepareAgainAtEveryRateAndBlockSize)
{
    auto plugin = instantiate (44100.0, 512);
    ASSERT_NE (plugin, nullptr);
    // With a grafted sample, which every new rate rebuilds.
    restore (*plugin, withAttributes (hostState (*plugin), embeddedKick()));

    std::optional<double> firstOnsetSeconds;
    for (const double rate : { 22050.0, 44100.0, 96000.0, 192000.0 })
    {
        for (const int blockSize : { 1, 250, 4096 })
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, blocks of " + std::to_string (blockSize));
            const int numBlocks = static_cast<int> (std::ceil (0.25 * rate / blockSize));
            const auto kick = play (*plugin, 36, rate, blockSize, numBlocks); // prepares, then releases
            const auto fault = outputFault (kick, kick.getNumSamples());
            EXPECT_TRUE (fault.empty()) << fault;
            EXPECT_GT (kick.getMagnitude (0, 0, kick.getNumSamples()), 0.05f);

            // The hit starts at the same time at every rate: the rate reached the engine.
            const int first = onset (kick, 0.001f);
            ASSERT_GE (first, 0);
            const double seconds = first / rate;
            if (! firstOnsetSeconds)
                firstOnsetSeconds = seconds;
            EXPECT_NEAR (seconds, *firstOnsetSeconds, 0.001);
        }
    }
}

//==================================================================================================
// The parameters a VST3 host lists, and a project saved before a release changes anything about
// them. tests/host/fixtures/vst3-project-1.0.0.txt holds what JUCE's VST3 hosting saw and saved
// with THUDSMITH 1.0.0: every parameter up to the wrapper's "Bypass" (VST3 id, normalised value,
// name) and the host's state block. Regenerate it only on purpose, from the build whose projects
// it stands for:
//   THUDSMITH_WRITE_PROJECT_FIXTURE=1 THUDSMITH_TEST_VST3_BUNDLE=<that build's THUDSMITH.vst3> \
//       build/tests/.../thudsmith_host_tests --gtest_filter='*AProjectSaved*'

namespace
{
juce::File projectFixture()
{
    return juce::File (THUDSMITH_SOURCE_DIR).getChildFile ("tests/host/fixtures/vst3-project-1.0.0.txt");
}

struct SavedParameter
{
    juce::String id;
    float value;
    juce::String name;
};

struct SavedProject
{
    std::vector<SavedParameter> parameters;
    juce::MemoryBlock state;
};

juce::String vst3ParameterId (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&parameter))
        return hosted->getParameterID();
    return {};
}

SavedProject readProject (const juce::File& file)
{
    SavedProject project;
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWith ("param "))
        {
            const auto fields = juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("param ", false, false), " ", "");
            project.parameters.push_back ({ fields[0], fields[1].getFloatValue(), line.fromFirstOccurrenceOf (fields[1] + " ", false, false) });
        }
        else if (line.startsWith ("state "))
        {
            project.state.fromBase64Encoding (line.fromFirstOccurrenceOf ("state ", false, false));
        }
    }
    return project;
}

void writeProject (juce::AudioPluginInstance& plugin, const juce::File& file)
{
    juce::String text;
    text << "# A THUDSMITH 1.0.0 project as JUCE's VST3 hosting saved it; see the end of Vst3HostTests.cpp.\n"
         << "# param <VST3 parameter id> <normalised value> <name>, in host order up to the wrapper's Bypass;\n"
         << "# state <the host's state block in Base64>.\n";
    for (auto* parameter : plugin.getParameters())
    {
        text << "param " << vst3ParameterId (*parameter) << " " << juce::String (parameter->getValue(), 9) << " " << parameter->getName (64) << "\n";
        if (parameter->getName (64) == "Bypass")
            break;
    }
    text << "state " << hostState (plugin).toBase64Encoding() << "\n";
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

TEST (Vst3Host, ListsExactlyTheInstrumentsParametersAndTheBypass)
{
    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);

    // No MIDI controller parameters: the instrument reads no controller, and hosts that walk the
    // parameter list every block would pay for each of them.
    juce::StringArray expected;
    for (const auto& spec : td::params::table)
        expected.add (juce::String (std::string (spec.name)));
    expected.add ("Bypass");

    juce::StringArray listed;
    for (auto* parameter : plugin->getParameters())
        listed.add (parameter->getName (64));
    EXPECT_EQ (listed.size(), static_cast<int> (td::params::count) + 1);
    EXPECT_EQ (listed.joinIntoString (", "), expected.joinIntoString (", "));
}

TEST (Vst3Host, AProjectSavedByRelease100RestoresWithTheSameParameterIds)
{
    if (std::getenv ("THUDSMITH_WRITE_PROJECT_FIXTURE") != nullptr)
    {
        auto maker = instantiate (48000.0, 512);
        ASSERT_NE (maker, nullptr);
        const std::pair<const char*, float> settings[] = { { "Flux", 0.8f },           { "Kick Tune", 0.7f },   { "Global Seed", 0.1234f },
                                                           { "Sample Reverse", 1.0f }, { "Phrase Zone", 1.0f }, { "Drive", 0.45f } };
        for (const auto& [name, value] : settings)
        {
            auto* parameter = parameterNamed (*maker, name);
            ASSERT_NE (parameter, nullptr) << name;
            parameter->setValueNotifyingHost (value);
        }
        // What the project holds is what a reload gives: the plug-in's own values, snapped to
        // their steps, not the host's last request.
        auto reloaded = instantiate (48000.0, 512);
        ASSERT_NE (reloaded, nullptr);
        restore (*reloaded, hostState (*maker));
        writeProject (*reloaded, projectFixture());
        std::cout << "wrote " << projectFixture().getFullPathName() << "\n";
    }

    const auto project = readProject (projectFixture());
    ASSERT_FALSE (project.parameters.empty()) << projectFixture().getFullPathName();
    ASSERT_FALSE (project.state.isEmpty());

    auto plugin = instantiate (48000.0, 512);
    ASSERT_NE (plugin, nullptr);
    const auto fresh = parameterValues (*plugin);
    restore (*plugin, project.state);

    // Automation and controller mappings of a project name parameters by these ids: every one
    // is still there, in the same place, and takes the value the project saved.
    const auto& parameters = plugin->getParameters();
    ASSERT_EQ (parameters.size(), static_cast<int> (project.parameters.size()));
    int changedByTheProject = 0;
    for (size_t i = 0; i < project.parameters.size(); ++i)
    {
        const auto& saved = project.parameters[i];
        const auto& parameter = *parameters[static_cast<int> (i)];
        EXPECT_EQ (vst3ParameterId (parameter), saved.id) << saved.name;
        EXPECT_EQ (parameter.getName (64), saved.name);
        EXPECT_NEAR (parameter.getValue(), saved.value, 1.0e-6f) << saved.name;
        if (std::abs (fresh[i] - saved.value) > 1.0e-6f)
            ++changedByTheProject;
    }
    EXPECT_GE (changedByTheProject, 6) << "the project holds settings a fresh instance does not have";
}
