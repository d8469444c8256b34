#pragma once

#include "support/ProcessorTestSupport.h"
#include "support/TestFiles.h"
#include "ui/UiTestSupport.h"

#include "core/ThudsmithAudioProcessor.h"
#include "editor/Editor.h"
#include "editor/InterfaceLanguage.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace edtest
{
/** Points an environment variable at a folder while it lives (the per-user config folder and the
    temp folder), so tests never read or write the user's own files. */
class EnvironmentFolder
{
public:
    EnvironmentFolder (const char* variableName, const juce::File& folder)
        : variable (variableName)
    {
        if (const char* old = std::getenv (variable))
            previous = old;
        setenv (variable, folder.getFullPathName().toRawUTF8(), 1);
    }
    ~EnvironmentFolder()
    {
        if (previous)
            setenv (variable, previous->c_str(), 1);
        else
            unsetenv (variable);
    }
    EnvironmentFolder (const EnvironmentFolder&) = delete;
    EnvironmentFolder& operator= (const EnvironmentFolder&) = delete;

private:
    const char* variable;
    std::optional<std::string> previous;
};

/** Writes mono audio as a 16-bit WAV file at 48 kHz; false when it could not be written. */
inline bool writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 48000.0, 1, 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

/** A host transport that plays at 120 BPM from the song's start. */
/** A transport playing from the song's start at 120 BPM. */
struct PlayingHead final : tdtest::FakePlayHead
{
    PlayingHead() { playing = true; }
};

/** A prepared processor and its editor, with config and temp folders of the test's own, in English. */
struct EditorFixture : public ::testing::Test
{
    EditorFixture()
    {
        // Ticks are driven by the tests; the window is shown so that hit tests and repaints count.
        editor->stopTimer();
        editor->setVisible (true);
        td::ui::language::setOverride (0);
        processor.setPlayConfigDetails (0, 2, 48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }
    ~EditorFixture() override { td::ui::language::setOverride (-1); }

    /** Plays MIDI through the processor's real block loop, then silence for the given time. */
    void play (juce::MidiBuffer midi, double seconds = 0.05)
    {
        juce::AudioBuffer<float> audio (2, 512);
        const int blocks = juce::jmax (1, static_cast<int> (seconds * 48000.0 / 512.0));
        for (int i = 0; i < blocks; ++i)
        {
            audio.clear();
            processor.processBlock (audio, midi);
            midi.clear();
        }
    }

    void hit (int note, int velocity = 110, double seconds = 0.05)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity)), 0);
        play (midi, seconds);
    }

    void setParameter (const char* id, float plainValue)
    {
        auto* p = processor.getParameterTree().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    float value (const char* id) { return processor.getParameterTree().getRawParameterValue (id)->load(); }

    /** A control of the editor by name, found through its sections, in paint order. */
    template <typename T = juce::Component>
    T* child (const juce::String& name, int occurrence = 0)
    {
        for (auto* c : td::ui::controlsIn (*editor))
            if (c->getName() == name && occurrence-- == 0)
                return dynamic_cast<T*> (c);
        return nullptr;
    }

    /** Whether a control shows in the editor (it and the page or section holding it). */
    bool shown (const juce::Component& c) const { return td::ui::isShownIn (*editor, c); }

    /** A click as the framework delivers it: posted, then handled by the message loop. */
    void click (juce::Component* button)
    {
        ASSERT_NE (dynamic_cast<juce::Button*> (button), nullptr);
        dynamic_cast<juce::Button*> (button)->triggerClick();
        uitest::pumpMessages();
    }

    void tick (int count = 1)
    {
        for (int i = 0; i < count; ++i)
            editor->timerCallback();
    }

    td::test::TempFolder sandbox { "thudsmith-editor-test" };
    EnvironmentFolder config { "XDG_CONFIG_HOME", sandbox.folder };
    EnvironmentFolder temp { "TMPDIR", sandbox.folder };
    ThudsmithAudioProcessor processor;
    std::unique_ptr<td::ui::Editor> editor = std::make_unique<td::ui::Editor> (processor);
};
} // namespace edtest
