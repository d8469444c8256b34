// Loads the built VST3 bundle through JUCE's VST3 hosting: what a host sees and hears.
#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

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
