// The plug-in's window as a VST3 host creates it: the instrument's own editor at one of its fixed
// sizes, created and destroyed while another thread keeps processing audio. (The window is not
// mapped: this test process and the plug-in each carry their own copy of JUCE's X11 layer.)
#include "host/HostSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace
{
std::unique_ptr<juce::AudioPluginInstance> instantiateForEditor()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, td::test::host::vst3Bundle().getFullPathName());
    if (types.isEmpty())
        return {};
    juce::String error;
    auto instance = format.createInstanceFromDescription (*types[0], 48000.0, 256, error);
    EXPECT_TRUE (error.isEmpty()) << error;
    return instance;
}

/** Lets the message loop run for a while, as a host's event loop would. */
TEST (Vst3Editor, OpensAtAFixedSizeAndClosesWhileAudioRuns)
{
    auto plugin = instantiateForEditor();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->setPlayConfigDetails (0, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    td::test::host::openAndCloseTheEditorWhileAudioRuns (*plugin);
    plugin->releaseResources();
}
} // namespace
