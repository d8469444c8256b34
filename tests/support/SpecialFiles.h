#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if ! JUCE_WINDOWS
    #include <fcntl.h>
    #include <sys/socket.h>
    #include <sys/stat.h>
    #include <sys/un.h>
    #include <unistd.h>
#endif

/** Real files that are not regular files (named pipes, sockets, links to devices), made the POSIX
    way, and a guard for code that might block forever on one. */
namespace td::test
{
#if ! JUCE_WINDOWS
inline bool makeFifo (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Binds a Unix domain socket at file; its entry stays in the folder after the socket closes. */
inline bool makeSocket (const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    sockaddr_un address {};
    if (path.size() >= sizeof (address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::copy (path.begin(), path.end(), address.sun_path);

    const int descriptor = ::socket (AF_UNIX, SOCK_STREAM, 0);
    if (descriptor < 0)
        return false;
    const bool bound = ::bind (descriptor, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (descriptor);
    return bound;
}

inline bool makeSymlink (const juce::File& link, const juce::String& target)
{
    return ::symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()) == 0;
}

/** Guards code that could block forever opening a named pipe for reading. When the code has not
    called finish() within the timeout, the guard keeps opening the pipes' write ends without
    blocking and closing them again: a reader stuck in open() then sees a writer come and go, reads
    the end of the stream and returns. The test fails on finish()'s result instead of hanging. */
class PipeWatchdog
{
public:
    PipeWatchdog (std::vector<juce::File> pipesToRelease, std::chrono::milliseconds timeout)
        : pipes (std::move (pipesToRelease)),
          thread ([this, timeout] { watch (timeout); })
    {
    }

    ~PipeWatchdog() { finish(); }

    PipeWatchdog (const PipeWatchdog&) = delete;
    PipeWatchdog& operator= (const PipeWatchdog&) = delete;

    /** Stops the guard; true when it never had to step in. */
    bool finish()
    {
        {
            const std::lock_guard lock (mutex);
            done = true;
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
        return ! fired.load();
    }

private:
    void watch (std::chrono::milliseconds timeout)
    {
        std::unique_lock lock (mutex);
        if (wake.wait_for (lock, timeout, [this] { return done; }))
            return;

        fired = true;
        while (! done)
        {
            lock.unlock();
            for (const auto& pipe : pipes)
            {
                const int fd = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close (fd);
            }
            lock.lock();
            wake.wait_for (lock, std::chrono::milliseconds (20), [this] { return done; });
        }
    }

    std::vector<juce::File> pipes;
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::atomic<bool> fired { false };
    std::thread thread; ///< last: starts once everything above exists
};
#endif
} // namespace td::test
