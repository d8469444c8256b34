// The Standalone app: the framework's Standalone window around the instrument, with what a Linux
// user needs from it: JACK when a JACK server runs, a line in the window when no audio device is
// open, a clear failure when the display cannot be opened, and an end when the window is gone.
#include "SettingsFile.h"
#include "WindowDestroyWatch.h"

#include "editor/InterfaceLanguage.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <cstdlib>
#include <iostream>

namespace td::standalone
{
namespace
{
constexpr const char* jackTypeName = "JACK";
constexpr const char* appName = "thudsmith-app";

/** What --help prints (and the manual page is made from). */
constexpr const char* helpText = "Usage: thudsmith-app [OPTION]\n"
                                 "Play the THUDSMITH kick-drum instrument as a desktop application: its editor in a window, its\n"
                                 "sound on the audio device, notes from MIDI inputs and from the on-screen keyboard.\n"
                                 "\n"
                                 "  -h, --help     display this help and exit\n"
                                 "      --version  output version information and exit\n"
                                 "\n"
                                 "At its first start the app plays through a running JACK server (or PipeWire's JACK), else\n"
                                 "through the sound card (ALSA); Options > Audio/MIDI Settings chooses another device. With no\n"
                                 "device open the window says so. Settings (audio device, window place, the instrument's state)\n"
                                 "are kept in ~/.config/THUDSMITH.settings, the window scale in ~/.config/Thudsmith/ui.settings.\n"
                                 "\n"
                                 "Exit status: 0 when the window was closed, 1 when the display cannot be opened.\n"
                                 "\n"
                                 "The manual: /usr/share/doc/thudsmith/MANUAL.md. The command-line tool: thudsmith(1).\n";
constexpr int bannerHeight = 30;
constexpr int watchIntervalMs = 250;

/** Says, over the top of the editor, that no audio device is open, and offers the settings. */
class NoDeviceBanner final : public juce::Component
{
public:
    explicit NoDeviceBanner (std::function<void()> openSettings)
    {
        settings.onClick = std::move (openSettings);
        addAndMakeVisible (settings);
        setComponentID ("noDeviceBanner");
    }

    void setMessage (const juce::String& text)
    {
        message = text;
        setTitle (text);
        repaint();
    }

    const juce::String& getMessage() const noexcept { return message; }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xffb3261e));
        g.setColour (juce::Colours::white);
        g.setFont (juce::FontOptions (14.0f, juce::Font::bold));
        g.drawFittedText (message, getLocalBounds().reduced (10, 0).withTrimmedRight (settings.getWidth() + 10), juce::Justification::centredLeft, 1);
    }

    void resized() override { settings.setBounds (getLocalBounds().removeFromRight (150).reduced (4)); }

private:
    juce::TextButton settings { ui::language::pick ("Audio Settings...", "オーディオデバイス...") };
    juce::String message;
};

class ThudsmithStandaloneWindow final : public juce::StandaloneFilterWindow, private juce::ChangeListener, private juce::Timer
{
public:
    ThudsmithStandaloneWindow (const juce::String& title, std::unique_ptr<juce::StandalonePluginHolder> holder)
        : juce::StandaloneFilterWindow (title, juce::Colour (0xff0d1218), std::move (holder)),
          banner ([this] { pluginHolder->showAudioSettingsDialog(); })
    {
        Component::addChildComponent (banner);
        getDeviceManager().addChangeListener (this);
        updateBanner();
        startTimer (watchIntervalMs);
    }

    ~ThudsmithStandaloneWindow() override { getDeviceManager().removeChangeListener (this); }

    /** The line takes its own strip between the title bar and the editor, so it hides none of
        the editor's controls (the header's preset bar is at its top). */
    juce::BorderSize<int> getContentComponentBorder() const override
    {
        auto border = juce::StandaloneFilterWindow::getContentComponentBorder();
        if (banner.isVisible())
            border.setTop (border.getTop() + bannerHeight);
        return border;
    }

    void resized() override
    {
        juce::StandaloneFilterWindow::resized();
        const auto frame = juce::StandaloneFilterWindow::getContentComponentBorder();
        banner.setBounds (frame.getLeft(), frame.getTop(), getWidth() - frame.getLeftAndRight(), bannerHeight);
    }

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { updateBanner(); }

    /** With no device open the keys play into nothing: say so rather than stay silent. */
    void updateBanner()
    {
        auto& devices = getDeviceManager();
        const bool open = devices.getCurrentAudioDevice() != nullptr;
        if (! open)
        {
            const auto type = devices.getCurrentAudioDeviceType();
            banner.setMessage (
                ui::language::pick ("No audio device is open: THUDSMITH plays into nothing.", "オーディオデバイスが開かれていません：音は出ません。")
                + (type.isNotEmpty() ? " (" + type + ")" : juce::String()));
        }
        if (banner.isVisible() == open)
        {
            banner.setVisible (! open);
            // The window grows or shrinks by the strip; the editor keeps its size.
            if (auto* content = getContentComponent())
                setContentComponentSize (content->getWidth(), content->getHeight());
        }
        resized();
    }

    /** A window destroyed from outside never asks to close: end as if it had. */
    void timerCallback() override
    {
        auto* peer = getPeer();
        if (peer == nullptr)
            return;
        const auto handle = reinterpret_cast<unsigned long> (peer->getNativeHandle());
        if (watch == nullptr || watchedHandle != handle)
        {
            watch = std::make_unique<WindowDestroyWatch> (handle);
            watchedHandle = handle;
        }
        if (watch->destroyed())
        {
            stopTimer();
            closeButtonPressed();
        }
    }

    NoDeviceBanner banner;
    std::unique_ptr<WindowDestroyWatch> watch;
    unsigned long watchedHandle = 0;
};

/** A JACK server that answers: its type lists the server's clients as devices. */
bool jackServerRunning (juce::AudioDeviceManager& devices)
{
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == jackTypeName)
        {
            type->scanForDevices();
            return ! type->getDeviceNames (false).isEmpty();
        }
    return false;
}

class ThudsmithStandaloneApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        const auto arguments = getCommandLineParameterArray();
        if (arguments.contains ("--help") || arguments.contains ("-h"))
        {
            std::cout << helpText;
            quit();
            return;
        }
        if (arguments.contains ("--version"))
        {
            std::cout << appName << " " << JucePlugin_VersionString << "\n";
            quit();
            return;
        }

        // Without a display the framework would run on, playing to no one, with no window.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        {
            const char* display = std::getenv ("DISPLAY");
            std::cerr << "THUDSMITH: cannot open the display " << (display != nullptr ? display : "(DISPLAY is not set)")
                      << ": start it from a desktop session, or set DISPLAY to a running X server\n";
            setApplicationReturnValue (1);
            quit();
            return;
        }

        settings = std::make_unique<SettingsFile> (SettingsFile::defaultLocation());
        const bool firstStart = ! settings->containsKey ("audioSetup");
        window = std::make_unique<ThudsmithStandaloneWindow> (
            getApplicationName(), std::make_unique<juce::StandalonePluginHolder> (settings.get(), false, juce::String(), nullptr,
                                                                                  juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false));
        // A running JACK server is where a Linux studio's audio goes; the user's own choice, once
        // made, is kept.
        auto& devices = window->getDeviceManager();
        if (firstStart && devices.getCurrentAudioDeviceType() != jackTypeName && jackServerRunning (devices))
            devices.setCurrentAudioDeviceType (jackTypeName, true);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
            return;
        }
        quit();
    }

private:
    std::unique_ptr<SettingsFile> settings; ///< before the window, which writes into it as it closes
    std::unique_ptr<ThudsmithStandaloneWindow> window;
};
} // namespace
} // namespace td::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new td::standalone::ThudsmithStandaloneApp();
}
