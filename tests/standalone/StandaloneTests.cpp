// The Standalone app as a user starts it on a machine without a sound card: a window with the
// instrument's editor on the display, no dialog waiting for an answer, and its settings (the
// framework's Standalone settings file) kept from one run to the next. Needs an X display
// (scripts/test.sh runs ctest under Xvfb).
#include "WindowProbe.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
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
    RunningApp (const juce::File& home, const juce::File& log)
    {
        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (! entry.starts_with ("HOME=") && ! entry.starts_with ("XDG_CONFIG_HOME="))
                environment.push_back (entry);
        }
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());
        environment.push_back ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().toStdString());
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
