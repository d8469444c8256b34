#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

/** How THUDSMITH writes every file it writes (rendered audio, traces, exports, presets, pictures,
    the window-scale setting), so that no output ever destroys what stands at its path:

    - a regular file, or nothing yet: the bytes go into a temporary file beside it, which is then
      moved over the target, so a reader never sees half a file and a failure leaves the old one;
      a replaced file keeps its permission bits (and its owner, where the system allows);
    - a symbolic link: followed to the file it names, which is written by these rules; the link
      stays a link;
    - a character device (/dev/null, a terminal) or a named pipe: written straight into, as a shell
      redirection would; a pipe's open waits for its reader;
    - a read-only file, a folder, a socket, a block device: refused, with the reason in words.

    Plain C++; callable from any thread but the audio thread.
*/
namespace td::platform
{
/** The outcome of a write: ok, or the reason it failed as a line the user can act on
    ("cannot write /x/y.wav: the file is read-only (mode 0444)"). */
struct WriteResult
{
    bool ok = false;
    std::string message;

    explicit operator bool() const noexcept { return ok; }
    static WriteResult success() { return { true, {} }; }
    static WriteResult failure (std::string why) { return { false, std::move (why) }; }
};

/** One file written in two steps, so that several outputs of one command appear together or not
    at all: the constructor checks the target and stages the bytes (in a temporary file beside a
    regular target, in memory for a device or pipe) without touching the target; commit() puts
    them in place. Destroyed uncommitted, it removes what it staged. */
class FileReplacement
{
public:
    FileReplacement (const std::filesystem::path& target, const void* data, std::size_t size);
    ~FileReplacement();

    FileReplacement (const FileReplacement&) = delete;
    FileReplacement& operator= (const FileReplacement&) = delete;

    /** Whether staging worked; its message says why not. */
    const WriteResult& staged() const noexcept { return status; }

    /** Puts the staged bytes at the target (once). */
    WriteResult commit();

    /** The path finally written: the target with its links followed. */
    const std::filesystem::path& resolvedTarget() const noexcept { return resolved; }

private:
    enum class Way
    {
        none,
        replace, ///< temporary file moved over the target
        stream   ///< written straight into a device or pipe
    };

    std::filesystem::path target, resolved, temporary;
    std::vector<unsigned char> pending; ///< the bytes for a device or pipe, written at commit
    WriteResult status;
    Way way = Way::none;
    bool committed = false;
};

/** Stages and commits in one call. */
WriteResult replaceFile (const std::filesystem::path& target, const void* data, std::size_t size);

/** Checks, without writing, whether replaceFile could write the target: the same refusals and
    messages, for commands that would rather fail before long work than after it. */
WriteResult checkWritable (const std::filesystem::path& target);
} // namespace td::platform
