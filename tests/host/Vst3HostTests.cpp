// Loads the built VST3 bundle through JUCE's VST3 hosting: what a host sees and hears.
#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <numbers>
#include <regex>

namespace
{
juce::File bundle() { return juce::File (THUDSMITH_VST3_BUNDLE); }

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
    return instance;
}

/** Renders blocks with one note-on at the start; returns both channels. */
juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, int note, double sampleRate, int blockSize, int numBlocks)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> out (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (110)), 0);
        block.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    plugin.releaseResources();
    return out;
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

/** A host block whose component state is root, with the wrapper's data as before. */
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlock, const ComponentState& state)
{
    juce::MemoryBlock stream;
    juce::AudioProcessor::copyXmlToBinary (*state.root, stream);
    stream.append (state.wrapperTail.getData(), state.wrapperTail.getSize());

    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), static_cast<int> (hostBlock.getSize()));
    auto* component = host->getChildByName ("IComponent");
    component->deleteAllTextElements();
    component->addTextElement (stream.toBase64Encoding());
    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A decaying 70 Hz tone with a click: 16-bit mono WAV bytes at 48 kHz. */
juce::MemoryBlock kickWav()
{
    constexpr double rate = 48000.0;
    constexpr int frames = 12000;
    juce::AudioBuffer<float> audio (1, frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / rate;
        audio.setSample (0, n, static_cast<float> (0.8 * std::exp (-t * 9.0) * std::sin (2.0 * std::numbers::pi * 70.0 * t) + (n < 64 ? 0.4 : 0.0)));
    }

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return bytes;
}

/** Renders numBlocks blocks with note events at absolute sample positions (velocity 0 = off). */
juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const std::vector<std::array<int, 3>>& events, int numBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> out (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& [position, note, velocity] : events)
            if (position / blockSize == b)
                midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity))
                                            : juce::MidiMessage::noteOff (1, note),
                               position % blockSize);
        block.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    plugin.releaseResources();
    return out;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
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
        const std::pair<const char*, float> settings[] = { { "Kick Tune", 0.7f }, { "Kick Decay", 0.3f }, { "Drive", 0.45f },
                                                            { "Sample Graft", 0.4f }, { "Phrase Swing", 0.6f }, { "Sample Embed", embed ? 1.0f : 0.0f } };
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
        EXPECT_TRUE (restoredState.root->isEquivalentTo (savedState.root.get(), false))
            << restoredState.root->toString().substring (0, 400) << "\n" << savedState.root->toString().substring (0, 400);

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
