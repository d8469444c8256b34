// The plug-in's window as a VST3 host creates it: the instrument's own editor at one of its fixed
// sizes, created and destroyed while another thread keeps processing audio. (The window is not
// mapped: this test process and the plug-in each carry their own copy of JUCE's X11 layer.)
#include "host/HostSupport.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <thread>

namespace juce::detail
{
// JUCE's Linux message loop step (defined in its messaging code, declared only for its own use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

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
void runMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

TEST (Vst3Editor, OpensAtAFixedSizeAndClosesWhileAudioRuns)
{
    auto plugin = instantiateForEditor();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (plugin->hasEditor());
    plugin->setPlayConfigDetails (0, 2, 48000.0, 256);
    plugin->prepareToPlay (48000.0, 256);

    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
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
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < buffer.getNumSamples(); ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            finite = false;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        // One of the five fixed sizes of the 1200 × 940 design; never JUCE's generic list.
        const int w = editor->getWidth();
        const int h = editor->getHeight();
        const bool allowed =
            (w == 720 && h == 564) || (w == 840 && h == 658) || (w == 960 && h == 752) || (w == 1080 && h == 846) || (w == 1200 && h == 940);
        EXPECT_TRUE (allowed) << w << " x " << h;
        runMessages (300); // the host's loop runs while the window is open and audio plays
        editor.reset();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
    plugin->releaseResources();
}
} // namespace
