#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <filesystem>
#include <string>

/** Shared by the tests that work with real files and run the command-line tool as a user does. */
namespace td::test
{
/** A new folder of its own in the system's temp folder, made in one step (mkdtemp): test
    processes run in parallel, and two that picked the same free name would share, and delete,
    each other's files. */
inline juce::File uniqueTempFolder (const char* prefix)
{
    auto pattern =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (juce::String (prefix) + "-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
        return juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile (prefix, {});
    return juce::File (juce::String (pattern));
}

/** A fresh folder in the system's temp folder, removed with everything in it at the end. */
struct TempFolder
{
    explicit TempFolder (const char* prefix = "thudsmith-test")
        : folder (uniqueTempFolder (prefix))
    {
        folder.createDirectory();
    }
    ~TempFolder()
    {
        // Not the framework's deleteRecursively: it leaves sockets and pipes behind, and with them
        // the folder. Links are removed, never followed.
        const auto utf8 = folder.getFullPathName().toStdString();
        std::error_code error;
        std::filesystem::remove_all (std::filesystem::path (std::u8string (utf8.begin(), utf8.end())), error);
    }
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

    juce::File folder;
};

struct CliResult
{
    int exitCode = -1;
    juce::String output; ///< standard output and standard error together
};

#ifdef THUDSMITH_CLI_PATH
/** Runs the built thudsmith tool with the arguments and waits for it. */
inline CliResult runCli (const juce::StringArray& arguments, int timeoutMs = 120000)
{
    juce::StringArray command { THUDSMITH_CLI_PATH };
    command.addArray (arguments);
    juce::ChildProcess process;
    CliResult result;
    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return result;
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (timeoutMs);
    result.exitCode = static_cast<int> (process.getExitCode());
    return result;
}
#endif
} // namespace td::test
