/*
 * Spawns a child with three pipes, then feeds its input and drains both outputs from a single poll
 * loop until the outputs close or the deadline passes. After the loop it closes what is left,
 * reaps the child and fills in a ProcessResult. Setup failures return early with the default exit
 * code of -1.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <map>
#include <string>
#include <vector>

extern char** environ;

/** Runs a program as a shell pipeline would: bytes on its standard input, its standard output and
    standard error kept apart. (juce::ChildProcess merges the two and cannot feed standard input.) */
namespace td::test
{
struct ProcessResult
{
    int exitCode = -1; ///< -1 when it could not start, was killed or ran out of time
    juce::MemoryBlock standardOutput;
    juce::String standardError;
};

// The first word of command must be the program's path, since posix_spawn does not search PATH.
// The child inherits this process's environment, with environmentChanges replacing or adding
// variables by name.
inline ProcessResult runProcess (const juce::StringArray& command, const juce::MemoryBlock& standardInput = {},
                                 const std::map<std::string, std::string>& environmentChanges = {},
                                 std::chrono::milliseconds timeout = std::chrono::seconds (120))
{
    ProcessResult result;
    int in[2], out[2], err[2];
    if (pipe (in) != 0 || pipe (out) != 0 || pipe (err) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
    posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
    posix_spawn_file_actions_adddup2 (&actions, err[1], 2);
    // The child must not keep the original pipe ends: holding in[1] itself, it would never see the
    // end of its own input.
    for (const int fd : { in[0], in[1], out[0], out[1], err[0], err[1] })
        posix_spawn_file_actions_addclose (&actions, fd);

    std::vector<std::string> args, environment;
    for (const auto& word : command)
        args.push_back (word.toStdString());
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        // Compares the name before the equals sign ("PATH=/bin" gives "PATH") and skips replaced
        // variables, so no name appears twice.
        if (environmentChanges.count (entry.substr (0, entry.find ('='))) == 0)
            environment.push_back (entry);
    }
    for (const auto& [name, value] : environmentChanges)
        environment.push_back (name + "=" + value);
    // These pointers refer into the strings above, so args and environment must be complete before
    // data() is taken and must outlive the spawn.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    for (auto& e : environment)
        envp.push_back (e.data());
    envp.push_back (nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy (&actions);
    // The parent drops the child's ends; while it held out[1] or err[1], reading would never reach
    // end of file.
    close (in[0]);
    close (out[1]);
    close (err[1]);
    if (spawned != 0)
    {
        close (in[1]);
        close (out[0]);
        close (err[0]);
        return result;
    }

    // Feed, drain and collect without blocking on any one pipe, so a large output or input never
    // deadlocks the two processes.
    fcntl (in[1], F_SETFL, O_NONBLOCK);
    // Writing to a child that has closed its input then fails with -1 instead of ending this
    // process. The setting is process-wide and stays in force after the return.
    signal (SIGPIPE, SIG_IGN);
    size_t written = 0;
    int inFd = standardInput.getSize() > 0 ? in[1] : -1;
    // With nothing to send, closing at once gives the child an immediate end of file.
    if (inFd < 0)
        close (in[1]);
    // Collected as bytes and decoded once at the end, so a UTF-8 character split between two reads
    // stays whole.
    juce::MemoryOutputStream errorText;
    int outFd = out[0], errFd = err[0];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    while (outFd >= 0 || errFd >= 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
        {
            timedOut = true;
            kill (pid, SIGKILL);
            break;
        }
        // poll ignores entries whose descriptor is -1, so closed pipes can keep their fixed places
        // in the array.
        std::array<pollfd, 3> fds { pollfd { outFd, POLLIN, 0 }, pollfd { errFd, POLLIN, 0 }, pollfd { inFd, POLLOUT, 0 } };
        // The 100 ms limit brings the loop back to the deadline check even when the child is
        // silent.
        if (poll (fds.data(), fds.size(), 100) < 0)
            continue;
        char buffer[65536];
        for (int i = 0; i < 2; ++i)
        {
            auto& fd = i == 0 ? outFd : errFd;
            if (fd < 0 || (fds[static_cast<size_t> (i)].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            const auto n = read (fd, buffer, sizeof (buffer));
            if (n > 0)
            {
                if (i == 0)
                    result.standardOutput.append (buffer, static_cast<size_t> (n));
                else
                    errorText.write (buffer, static_cast<size_t> (n));
            }
            else
            {
                close (fd);
                fd = -1;
            }
        }
        if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0)
        {
            // A write may take only part of the data: of 100000 bytes, an empty 65536-byte pipe
            // takes 65536, and the other 34464 follow in later rounds.
            const auto n = write (inFd, static_cast<const char*> (standardInput.getData()) + written, standardInput.getSize() - written);
            if (n > 0)
                written += static_cast<size_t> (n);
            // Closing after the last byte is what tells the child its input has ended; a failed
            // write ends the feeding too.
            if (n < 0 || written == standardInput.getSize())
            {
                close (inFd);
                inFd = -1;
            }
        }
    }
    // Descriptors are still open here after a timeout, or when the child closed its outputs before
    // taking all its input.
    for (const int fd : { inFd, outFd, errFd })
        if (fd >= 0)
            close (fd);

    int status = 0;
    // Blocks until the child has ended, and reaps it so that no zombie remains.
    waitpid (pid, &status, 0);
    result.standardError = errorText.toUTF8();
    result.exitCode = ! timedOut && WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}
} // namespace td::test
