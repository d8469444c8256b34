// The Standalone app as a user starts it on a machine without a sound card: a window with the
// instrument's editor on the display, no dialog waiting for an answer, and its settings (the
// framework's Standalone settings file) kept from one run to the next. Needs an X display
// (scripts/test.sh runs ctest under Xvfb).
#include "WindowProbe.h"

#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

#include "core/ThudsmithAudioProcessor.h"
#include "editor/EditorLayout.h"
#include "editor/Keybed.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>

extern char** environ;

namespace
{
using namespace std::chrono_literals;
using td::test::x11::DisplayProbe;
using td::test::x11::TopLevelWindow;

juce::File standaloneApp()
{
    if (const char* path = std::getenv ("THUDSMITH_TEST_STANDALONE"); path != nullptr && *path != 0)
        return juce::File (path);
    return juce::File (THUDSMITH_STANDALONE_PATH);
}

/** The app running with its own home folder (so its settings file is the test's), killed if the
    test leaves it running. */
class RunningApp
{
public:
    RunningApp (const juce::File& home, const juce::File& log, std::map<std::string, std::string> changes = {})
    {
        changes["HOME"] = home.getFullPathName().toStdString();
        changes["XDG_CONFIG_HOME"] = home.getChildFile (".config").getFullPathName().toStdString();
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (changes.count (entry.substr (0, entry.find ('='))) == 0)
                environment.push_back (entry);
        }
        for (const auto& [name, value] : changes)
            environment.push_back (name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        auto path = standaloneApp().getFullPathName().toStdString();
        char* argv[] = { path.data(), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto logPath = log.getFullPathName().toStdString();
        posix_spawn_file_actions_addopen (&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
    }

    ~RunningApp()
    {
        if (pid > 0 && ! exitStatus)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    /** The exit status once it has ended, or nothing while it still runs. */
    std::optional<int> ended()
    {
        if (! exitStatus && pid > 0)
        {
            int status = 0;
            if (waitpid (pid, &status, WNOHANG) == pid)
                exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        }
        return exitStatus;
    }

    std::optional<int> waitForEnd (std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (20ms);
        return ended();
    }

private:
    pid_t pid = -1;
    std::optional<int> exitStatus;
};

/** The app's viewable windows once its main window shows (or nothing after the timeout). */
std::vector<TopLevelWindow> waitForWindow (const DisplayProbe& display, RunningApp& app, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && ! app.ended())
    {
        std::vector<TopLevelWindow> shown;
        for (const auto& window : display.windowsOf (app.id()))
            if (window.viewable)
                shown.push_back (window);
        if (! shown.empty())
            return shown;
        std::this_thread::sleep_for (50ms);
    }
    return {};
}

// The editor's own background and header strip: a window showing mostly these shows the editor.
const std::vector<std::uint32_t> editorColours { 0x0d1218, 0x10161c };

/** The settings file as the framework's Standalone app reads and writes it (XML), saved only when asked. */
juce::PropertiesFile::Options settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    return options;
}

juce::File settingsFile (const juce::File& home)
{
    return home.getChildFile (".config/THUDSMITH.settings");
}

/** The instrument's state the app saved ("filterState"), as XML. */
std::unique_ptr<juce::XmlElement> savedInstrument (const juce::File& home)
{
    juce::PropertiesFile settings (settingsFile (home), settingsOptions());
    juce::MemoryBlock block;
    if (! block.fromBase64Encoding (settings.getValue ("filterState")) || block.isEmpty())
        return {};
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), static_cast<int> (block.getSize()));
}

struct Run
{
    std::vector<TopLevelWindow> windows;
    double editorShare = 0.0;
    bool stillRunning = false;
    std::optional<int> exitStatus;
};

/** Starts the app, looks at its window, closes it as a user would and waits for it to end. */
Run runOnce (const DisplayProbe& display, const juce::File& home, const juce::File& log)
{
    Run run;
    RunningApp app (home, log);
    EXPECT_TRUE (app.started()) << standaloneApp().getFullPathName();
    if (! app.started())
        return run;
    run.windows = waitForWindow (display, app, 30s);
    if (run.windows.empty())
        return run;
    // Wait for the editor's first paint (slow on a loaded machine), then give a dialog time to
    // appear if one were coming.
    constexpr double paintedShare = 0.15;
    const auto paintDeadline = std::chrono::steady_clock::now() + 20s;
    while (run.editorShare <= paintedShare && std::chrono::steady_clock::now() < paintDeadline && ! app.ended())
    {
        std::this_thread::sleep_for (100ms);
        run.editorShare = display.shareOfPixels (run.windows.front().id, editorColours);
    }
    // (The share seen once is the evidence: the window may be mid-repaint at any later look.)
    std::this_thread::sleep_for (1500ms);
    run.windows = waitForWindow (display, app, 1s);
    run.stillRunning = ! app.ended().has_value();
    if (! run.windows.empty())
        display.requestClose (run.windows.front().id);
    run.exitStatus = app.waitForEnd (20s);
    return run;
}
} // namespace

TEST (Standalone, StartsWithTheEditorWithoutSoundCardOrDialogAndKeepsItsSettings)
{
    const DisplayProbe display;
    ASSERT_TRUE (display.isOpen()) << "no X display (DISPLAY=" << (std::getenv ("DISPLAY") ? std::getenv ("DISPLAY") : "") << ")";
    td::test::TempFolder home ("thudsmith-standalone-home");
    const auto log = home.file ("app.log");

    // First run: nothing saved yet.
    const auto first = runOnce (display, home.folder, log);
    ASSERT_EQ (first.windows.size(), 1u) << "one window, no dialog beside it; log:\n" << log.loadFileAsString();
    const auto& window = first.windows.front();
    EXPECT_GE (window.width, 720);
    EXPECT_GE (window.height, 564);
    EXPECT_GT (first.editorShare, 0.15) << "the editor is painted in the window (" << window.width << " x " << window.height << ")";
    EXPECT_TRUE (first.stillRunning);
    ASSERT_EQ (first.exitStatus.value_or (-1), 0) << log.loadFileAsString();
    ASSERT_TRUE (settingsFile (home.folder).existsAsFile());
    const auto firstState = savedInstrument (home.folder);
    ASSERT_NE (firstState, nullptr) << settingsFile (home.folder).loadFileAsString().substring (0, 400);

    // What a user changed in the first run (here written into the settings file): another tuning,
    // a phrase lock and another window position.
    auto changed = std::make_unique<juce::XmlElement> (*firstState);
    auto* tune = changed->getChildByAttribute ("id", "kick_tune");
    ASSERT_NE (tune, nullptr);
    const double newTune = tune->getDoubleAttribute ("value") + 3.0;
    tune->setAttribute ("value", newTune);
    changed->setAttribute ("phraseLocks", "2:99");
    {
        juce::PropertiesFile settings (settingsFile (home.folder), settingsOptions());
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*changed, block);
        settings.setValue ("filterState", block.toBase64Encoding());
        settings.setValue ("windowX", 40);
        settings.setValue ("windowY", 30);
        ASSERT_TRUE (settings.save());
    }

    // Second run: it starts from those settings and saves them again.
    const auto second = runOnce (display, home.folder, log);
    ASSERT_EQ (second.windows.size(), 1u) << log.loadFileAsString();
    EXPECT_EQ (second.windows.front().x, 40);
    EXPECT_EQ (second.windows.front().y, 30);
    EXPECT_GT (second.editorShare, 0.15);
    ASSERT_EQ (second.exitStatus.value_or (-1), 0) << log.loadFileAsString();
    const auto secondState = savedInstrument (home.folder);
    ASSERT_NE (secondState, nullptr);
    ASSERT_NE (secondState->getChildByAttribute ("id", "kick_tune"), nullptr);
    EXPECT_NEAR (secondState->getChildByAttribute ("id", "kick_tune")->getDoubleAttribute ("value"), newTune, 1.0e-4);
    EXPECT_EQ (secondState->getStringAttribute ("phraseLocks"), "2:99");
}

namespace
{
/** The red of the line the app shows while no audio device is open. */
const std::vector<std::uint32_t> noDeviceColours { 0xb3261e };

/** Where the editor sits in the app's window: the framework's title bar above it, scaled with it. */
juce::Point<int> windowPointOf (const TopLevelWindow& window, juce::Point<float> designPoint)
{
    const double scale = window.width / 1200.0;
    const int editorTop = window.height - static_cast<int> (std::lround (940.0 * scale));
    return { static_cast<int> (std::lround (designPoint.x * scale)), editorTop + static_cast<int> (std::lround (designPoint.y * scale)) };
}

/** The middle of the lower part of the C1 key (note 36) in design pixels. */
juce::Point<float> mainFootKey()
{
    ThudsmithAudioProcessor processor;
    td::ui::Keybed keybed (processor);
    keybed.setBounds (td::ui::layout::keybed.rect());
    const auto key = keybed.keyBounds (36);
    return { static_cast<float> (td::ui::layout::keybed.x + key.getCentreX()),
             static_cast<float> (td::ui::layout::keybed.y + key.getHeight() * 0.85) };
}

/** A JACK server of the test's own, on the dummy back end: no sound card and no realtime rights
    needed, named so that nothing else on the machine shares it. */
class JackServer
{
public:
    JackServer()
        : name ("thudsmith-test-" + std::to_string (::getpid()))
    {
        environment = { { "JACK_DEFAULT_SERVER", name }, { "JACK_NO_AUDIO_RESERVATION", "1" } };
        std::vector<std::string> args { "/usr/bin/jackd", "-n", name, "--no-realtime", "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            env.emplace_back (*e);
        env.push_back ("JACK_NO_AUDIO_RESERVATION=1");
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        running = pid > 0 && run ({ "/usr/bin/jack_wait", "-w", "-t", "20" }).exitCode == 0;
    }

    ~JackServer()
    {
        if (pid > 0)
        {
            kill (pid, SIGTERM);
            waitpid (pid, nullptr, 0);
        }
    }

    /** Runs a JACK tool against this server. */
    td::test::ProcessResult run (const juce::StringArray& command) const { return td::test::runProcess (command, {}, environment); }

    std::string name;
    std::map<std::string, std::string> environment;
    bool running = false;

private:
    pid_t pid = -1;
};

float peakOf (const juce::File& wav)
{
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (wav.createInputStream().release(), true));
    if (reader == nullptr || reader->lengthInSamples <= 0)
        return -1.0f;
    juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio.getMagnitude (0, audio.getNumSamples());
}
} // namespace

// With a JACK server running, the app plays through it at once: it appears as a JACK client and a
// note played on its on-screen keyboard reaches its JACK outputs.
TEST (Standalone, PlaysThroughAJackServerFromItsOnScreenKeyboard)
{
    const DisplayProbe display;
    ASSERT_TRUE (display.isOpen());
    if (! juce::File ("/usr/bin/jackd").existsAsFile() || ! juce::File ("/usr/bin/jack_rec").existsAsFile())
        GTEST_SKIP() << "jackd2 is not installed (scripts/setup.sh installs it)";
    const JackServer jack;
    ASSERT_TRUE (jack.running) << "the test's JACK server did not start";

    td::test::TempFolder home ("thudsmith-standalone-jack");
    const auto log = home.file ("app.log");
    RunningApp app (home.folder, log, jack.environment);
    ASSERT_TRUE (app.started());
    auto windows = waitForWindow (display, app, 30s);
    ASSERT_EQ (windows.size(), 1u) << log.loadFileAsString();
    // The window takes its final size with the editor's first paint (slow on a loaded machine);
    // the key is found from that size.
    double editorShare = 0.0;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; editorShare <= 0.15 && std::chrono::steady_clock::now() < deadline;)
    {
        std::this_thread::sleep_for (100ms);
        editorShare = display.shareOfPixels (windows.front().id, editorColours);
    }
    ASSERT_GT (editorShare, 0.15) << "the editor is painted";
    windows = waitForWindow (display, app, 1s);
    ASSERT_EQ (windows.size(), 1u);
    ASSERT_GE (windows.front().width, 720);

    // A JACK client with its outputs.
    bool listed = false;
    for (const auto deadline = std::chrono::steady_clock::now() + 20s; ! listed && std::chrono::steady_clock::now() < deadline;)
    {
        listed = jack.run ({ "/usr/bin/jack_lsp" }).standardOutput.toString().contains ("THUDSMITH:out_1");
        if (! listed)
            std::this_thread::sleep_for (200ms);
    }
    ASSERT_TRUE (listed) << jack.run ({ "/usr/bin/jack_lsp" }).standardOutput.toString() << log.loadFileAsString();
    // The app hides its "no device" line when the device has opened, on its message thread: give
    // a slow (sanitized, loaded) run the time to repaint.
    double noDeviceShare = 1.0;
    for (const auto deadline = std::chrono::steady_clock::now() + 10s; noDeviceShare >= 0.001 && std::chrono::steady_clock::now() < deadline;)
    {
        noDeviceShare = display.shareOfPixels (windows.front().id, noDeviceColours);
        if (noDeviceShare >= 0.001)
            std::this_thread::sleep_for (100ms);
    }
    EXPECT_LT (noDeviceShare, 0.001) << "a device is open: no 'no device' line";
    windows = waitForWindow (display, app, 1s);
    ASSERT_EQ (windows.size(), 1u);

    // Silence until a key is played, then the kick.
    const auto quiet = home.file ("quiet.wav"), played = home.file ("played.wav");
    const auto quietRun = jack.run ({ "/usr/bin/jack_rec", "-f", quiet.getFullPathName(), "-d", "1", "THUDSMITH:out_1", "THUDSMITH:out_2" });
    ASSERT_EQ (quietRun.exitCode, 0) << quietRun.standardError;
    td::test::ProcessResult recording;
    std::thread recorder (
        [&] {
            recording = jack.run ({ "/usr/bin/jack_rec", "-f", played.getFullPathName(), "-d", "3", "THUDSMITH:out_1", "THUDSMITH:out_2" });
        });
    std::this_thread::sleep_for (800ms);
    const auto key = windowPointOf (windows.front(), mainFootKey());
    display.press (windows.front().id, key.x, key.y, true);
    std::this_thread::sleep_for (150ms);
    display.press (windows.front().id, key.x, key.y, false);
    recorder.join();
    ASSERT_EQ (recording.exitCode, 0) << recording.standardError;

    EXPECT_LT (peakOf (quiet), 1.0e-4f);
    EXPECT_GT (peakOf (played), 0.05f) << "the C1 key at " << key.x << ", " << key.y << " sounded through JACK";

    display.requestClose (windows.front().id);
    EXPECT_EQ (app.waitForEnd (20s).value_or (-1), 0) << log.loadFileAsString();
}

// The edges of starting and ending: no audio device is said in the window, a display that cannot be
// opened ends the app at once with one line, and a window destroyed from outside ends it too.
TEST (Standalone, SaysWhatIsMissingAndEndsWithItsWindow)
{
    const DisplayProbe display;
    ASSERT_TRUE (display.isOpen());
    td::test::TempFolder home ("thudsmith-standalone-edges");
    const auto log = home.file ("app.log");
    // The settings file is a link (dotfiles kept elsewhere): the app writes through it.
    ASSERT_TRUE (home.file (".config").createDirectory());
    ASSERT_EQ (::symlink ("../kept/THUDSMITH.settings", settingsFile (home.folder).getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (home.file ("kept").createDirectory());

    // No sound card and no JACK server here (a server name nobody runs): the window says so.
    {
        RunningApp app (home.folder, log, { { "JACK_DEFAULT_SERVER", "thudsmith-nobody-" + std::to_string (::getpid()) } });
        ASSERT_TRUE (app.started());
        const auto windows = waitForWindow (display, app, 30s);
        ASSERT_EQ (windows.size(), 1u) << log.loadFileAsString();
        double share = 0.0;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s; share < 0.005 && std::chrono::steady_clock::now() < deadline;)
        {
            std::this_thread::sleep_for (100ms);
            share = display.shareOfPixels (windows.front().id, noDeviceColours);
        }
        EXPECT_GT (share, 0.005) << "the 'no audio device' line shows in the window";

        // The line has a strip of its own just above the editor: it covers none of its controls.
        // The window grows by the strip a moment after the line first shows, so it is looked at
        // again until it has settled. (The editor's top is found from the window's size, to a
        // row: a row's margin each way.)
        double overEditor = 1.0, aboveEditor = 0.0;
        int editorTop = 0, height = 0;
        for (const auto deadline = std::chrono::steady_clock::now() + 20s;
             (overEditor >= 0.0005 || aboveEditor <= 0.5) && std::chrono::steady_clock::now() < deadline;)
        {
            std::this_thread::sleep_for (100ms);
            const auto now = waitForWindow (display, app, 1s);
            if (now.size() != 1)
                continue;
            const auto& shown = now.front();
            editorTop = windowPointOf (shown, { 0.0f, 0.0f }).y;
            height = shown.height;
            overEditor = display.shareOfPixels (shown.id, noDeviceColours, { 0, editorTop + 2, shown.width, shown.height - editorTop - 2 });
            aboveEditor = display.shareOfPixels (shown.id, noDeviceColours, { 0, editorTop - 10, shown.width, 8 });
        }
        EXPECT_LT (overEditor, 0.0005) << "no red over the editor (its top at " << editorTop << " of " << height << ")";
        EXPECT_GT (aboveEditor, 0.5) << "the line ends where the editor begins";

        // Destroyed, not asked to close: the app ends all the same.
        ASSERT_TRUE (display.destroy (windows.front().id));
        EXPECT_EQ (app.waitForEnd (20s).value_or (-1), 0) << "the app ended with its window; log:\n" << log.loadFileAsString();
    }
    EXPECT_TRUE (settingsFile (home.folder).isSymbolicLink());
    EXPECT_NE (savedInstrument (home.folder), nullptr) << "the state was saved where the link points";
    EXPECT_TRUE (home.file ("kept/THUDSMITH.settings").existsAsFile());

    // A display nobody serves: one line and a failure, at once.
    {
        const auto before = std::chrono::steady_clock::now();
        const auto result = td::test::runProcess ({ standaloneApp().getFullPathName() }, {},
                                                  { { "DISPLAY", ":93" }, { "HOME", home.folder.getFullPathName().toStdString() } }, 30s);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.standardError.contains ("THUDSMITH: cannot open the display :93")) << result.standardError;
        EXPECT_LT (std::chrono::steady_clock::now() - before, 20s);
    }
}
