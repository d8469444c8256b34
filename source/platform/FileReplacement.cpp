/*
 * Puts bytes at a path by staging them first and moving them into place later, without touching
 * the target until the second step. On POSIX, inspect looks at the path and returns a Plan holding
 * either a refusal in words or the way to write; checkWritable stops there, while the constructor
 * goes on to stage. A regular or absent target gets a temporary file in its own folder, which
 * commit() renames over it; a device or pipe gets its bytes from memory at commit. The outcome of
 * staging is kept in status, which commit() consults first, and the destructor removes a temporary
 * file that was never committed.
 */
#include "FileReplacement.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#if ! defined(_WIN32)
    #include <fcntl.h>
    #include <sys/stat.h>
    #include <unistd.h>
#endif

namespace td::platform
{
namespace fs = std::filesystem;

namespace
{
/** The usual symbolic-link limit of POSIX systems. */
constexpr int maxLinkHops = 40;

// Lets a system message read on after the colon in a failure line: "No such device" becomes "no
// such device". Only the ASCII letters A to Z are changed, and an empty text comes back as it is.
std::string lowerFirst (std::string text)
{
    if (! text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char> (text[0] - 'A' + 'a');
    return text;
}

std::string describeError (int error)
{
    switch (error)
    {
        case EACCES:
        case EPERM:
            return "permission denied";
        case EROFS:
            return "the file system is read-only";
        case ENOSPC:
            return "no space left on the device";
        case ENAMETOOLONG:
            return "the name is too long";
        case ELOOP:
            return "too many levels of symbolic links";
        default:
            return lowerFirst (std::strerror (error));
    }
}

std::string modeText (unsigned mode)
{
    // The mask leaves at most four octal digits, so text and terminator fit in the buffer; shorter
    // modes are padded, 0644 giving "0644" and 7 giving "0007".
    char text[8];
    std::snprintf (text, sizeof (text), "%04o", mode & 07777u);
    return text;
}

/** What writing a target comes down to, found without changing anything. */
struct Plan
{
    // Stays none exactly when refusal is set: each path through inspect ends with either a refusal
    // or one of the other two ways, so callers need test only refusal.
    enum class Way
    {
        none,
        replace,
        stream
    };

    fs::path resolved;
    Way way = Way::none;
    bool exists = false;
    unsigned mode = 0;    ///< the existing file's permission bits
    long long owner = -1; ///< the existing file's user and group, -1 when new
    long long group = -1;
    std::string refusal; ///< set: why it cannot be written
};

std::string failureLine (const fs::path& target, const fs::path& resolved, const std::string& why)
{
    auto line = "cannot write " + target.string();
    if (! resolved.empty() && resolved != target)
        line += " (a link to " + resolved.string() + ")";
    return line + ": " + why;
}

#if ! defined(_WIN32)
// Works in three stages: a device or pipe is settled through the given name, then links are walked
// one by one, then the kind and permissions of what stands at the end decide. Walking by hand
// yields the final name even when nothing exists there yet, which is the name a new file must
// take.
Plan inspect (const fs::path& target)
{
    Plan plan;
    if (target.empty())
    {
        plan.refusal = "no file name given";
        return plan;
    }

    std::error_code error;
    // A bare name such as "out.wav" has an empty parent path, and the folder checks below need a
    // real folder to look at.
    fs::path path = fs::absolute (target, error);
    if (error)
        path = target;

    // A device or pipe is written through the name given: /dev/stdout and /proc/self/fd/N are
    // links only the kernel can follow (to "pipe:[...]"), and opening them reaches the right place.
    struct stat followed = {};
    if (::stat (path.c_str(), &followed) == 0 && (S_ISCHR (followed.st_mode) || S_ISFIFO (followed.st_mode)))
    {
        plan.resolved = path;
        plan.exists = true;
        // Asks for permission without opening, since opening a pipe for writing could block here
        // until a reader comes.
        if (::access (path.c_str(), W_OK) != 0)
            plan.refusal = describeError (errno);
        else
            plan.way = Plan::Way::stream;
        return plan;
    }

    struct stat info
    {
    };
    bool found = false;
    // hops counts the links already followed: forty are followed at hops 0 to 39, and if the path
    // is still a link at hops 40 the walk is refused. This also ends a loop of links that point at
    // each other.
    for (int hops = 0;; ++hops)
    {
        if (::lstat (path.c_str(), &info) != 0)
        {
            if (errno != ENOENT)
            {
                plan.resolved = path;
                plan.refusal = describeError (errno);
                return plan;
            }
            break; // absent (perhaps a link's missing target): it will be created
        }
        if (! S_ISLNK (info.st_mode))
        {
            found = true;
            break;
        }
        if (hops == maxLinkHops)
        {
            plan.resolved = path;
            plan.refusal = describeError (ELOOP);
            return plan;
        }
        const auto next = fs::read_symlink (path, error);
        if (error)
        {
            plan.resolved = path;
            plan.refusal = describeError (error.value());
            return plan;
        }
        // A relative link counts from the folder that holds it, not from the working directory:
        // /a/link naming b/x.wav leads to /a/b/x.wav.
        path = next.is_absolute() ? next : path.parent_path() / next;
    }
    plan.resolved = path.lexically_normal();
    const auto& p = plan.resolved;

    // Replacing creates a new name in the folder and renames it, so the folder must allow writing
    // and searching even when the file itself is writable. Returning false means plan.refusal has
    // been filled in.
    const auto folderAllowsReplacing = [&plan, &p]
    {
        const auto folder = p.parent_path();
        struct stat folderInfo
        {
        };
        if (::stat (folder.c_str(), &folderInfo) != 0)
        {
            plan.refusal = errno == ENOENT ? "no such folder " + folder.string() : describeError (errno);
            return false;
        }
        if (! S_ISDIR (folderInfo.st_mode))
        {
            plan.refusal = folder.string() + " is not a folder";
            return false;
        }
        if (::access (folder.c_str(), W_OK | X_OK) != 0)
        {
            plan.refusal = errno == EROFS ? describeError (errno) : "no permission to create files in " + folder.string();
            return false;
        }
        return true;
    };

    // exists stays false here, so the constructor leaves the new file the mode the umask gave it
    // and copies no owner.
    if (! found)
    {
        if (folderAllowsReplacing())
            plan.way = Plan::Way::replace;
        return plan;
    }

    plan.exists = true;
    // Drops the file type and keeps the permission bits with set-user-ID, set-group-ID and sticky:
    // 0100644 becomes 0644.
    plan.mode = static_cast<unsigned> (info.st_mode & 07777);
    plan.owner = static_cast<long long> (info.st_uid);
    plan.group = static_cast<long long> (info.st_gid);

    if (S_ISDIR (info.st_mode))
        plan.refusal = "it is a folder; give a file name";
    else if (S_ISSOCK (info.st_mode))
        plan.refusal = "it is a socket";
    else if (S_ISBLK (info.st_mode))
        plan.refusal = "it is a block device; write to a file instead";
    else if (S_ISCHR (info.st_mode) || S_ISFIFO (info.st_mode))
    {
        if (::access (p.c_str(), W_OK) != 0)
            plan.refusal = describeError (errno);
        else
            plan.way = Plan::Way::stream;
    }
    else if (! S_ISREG (info.st_mode))
        plan.refusal = "it is not a regular file";
    else if ((info.st_mode & 0222) == 0)
        // Refused even where the system would let us (root): the user marked it as not to be changed.
        plan.refusal = "the file is read-only (mode " + modeText (plan.mode) + "); make it writable or choose another name";
    else if (::access (p.c_str(), W_OK) != 0)
        plan.refusal = errno == EROFS ? describeError (errno) : "no permission to write it (mode " + modeText (plan.mode) + ")";
    else if (folderAllowsReplacing())
        plan.way = Plan::Way::replace;
    return plan;
}

// write() may take fewer bytes than offered, so the loop advances by what was taken: of 10 bytes
// with 4 accepted, 6 remain for the next turn. An interrupted call is repeated. Size 0 succeeds
// without a call, and error is set only on failure.
bool writeAll (int fd, const unsigned char* data, std::size_t size, int& error)
{
    while (size > 0)
    {
        const auto n = ::write (fd, data, size);
        if (n < 0)
        {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t> (n);
    }
    return true;
}

/** Creates a new file beside the target, named so it cannot clash with a user's file. The mode
    0666 lets the umask decide for new files, as for any file a program creates. */
int createTemporary (const fs::path& resolved, fs::path& name, int& error)
{
    // Shared by all threads of the process, so two replacements staged at once in one folder try
    // different names.
    static std::atomic<unsigned> counter { 0 };
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        // The same folder keeps the file on the target's file system, as rename cannot move a file
        // between file systems.
        name = resolved.parent_path() / (".thudsmith-" + std::to_string (::getpid()) + "-" + std::to_string (counter.fetch_add (1)) + ".tmp");
        // O_EXCL makes the open fail with EEXIST instead of reusing a file already there; the loop
        // then tries the next counter value.
        const int fd = ::open (name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST)
        {
            error = errno;
            return -1;
        }
    }
    error = EEXIST;
    return -1;
}
#endif
} // namespace

// On each failure way keeps its none and status holds the reason. Only a staging that went through
// to its end sets both way and a successful status.
FileReplacement::FileReplacement (const fs::path& targetPath, const void* data, std::size_t size)
    : target (targetPath)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
#if defined(_WIN32)
    resolved = target;
    temporary = target;
    temporary += ".tmp";
    std::error_code error;
    if (target.empty() || fs::is_directory (target, error))
    {
        status = WriteResult::failure (failureLine (target, {}, target.empty() ? "no file name given" : "it is a folder; give a file name"));
        return;
    }
    if (FILE* file = _wfopen (temporary.c_str(), L"wb"))
    {
        const bool written = std::fwrite (bytes, 1, size, file) == size;
        // Buffered bytes may reach the disk only at fclose, so its result counts as much as
        // fwrite's. It stands first in the condition so that the file is closed even after a short
        // write.
        if (std::fclose (file) == 0 && written)
        {
            way = Way::replace;
            status = WriteResult::success();
            return;
        }
    }
    fs::remove (temporary, error);
    temporary.clear();
    status = WriteResult::failure (failureLine (target, {}, "the file could not be written"));
#else
    const auto plan = inspect (target);
    resolved = plan.resolved;
    if (! plan.refusal.empty())
    {
        status = WriteResult::failure (failureLine (target, resolved, plan.refusal));
        return;
    }

    if (plan.way == Plan::Way::stream)
    {
        // Copied, so the caller's buffer need not outlive the constructor.
        pending.assign (bytes, bytes + size);
        way = Way::stream;
        status = WriteResult::success();
        return;
    }

    int error = 0;
    const int fd = createTemporary (resolved, temporary, error);
    if (fd < 0)
    {
        // name still holds the last name tried, which may be another's file; cleared, so that the
        // destructor does not remove it.
        temporary.clear();
        status = WriteResult::failure (failureLine (target, resolved, describeError (error)));
        return;
    }
    bool ok = writeAll (fd, bytes, size, error);
    if (ok && plan.exists)
    {
        // The replacement takes the old file's place in every respect the user set.
        if (plan.owner != static_cast<long long> (::geteuid()) || plan.group != static_cast<long long> (::getegid()))
        {
            // Only root may give a file away; anyone else's replacement stays theirs.
            if (::fchown (fd, static_cast<uid_t> (plan.owner), static_cast<gid_t> (plan.group)) != 0)
            {
            }
        }
        // Comes after fchown, because a change of owner can clear the set-user-ID and set-group-ID
        // bits that this restores.
        if (::fchmod (fd, static_cast<mode_t> (plan.mode)) != 0)
        {
            ok = false;
            error = errno;
        }
    }
    // The bytes must be on the disk before the rename, or a crash could leave the target's name on
    // an incomplete file. EINVAL means the file does not support syncing and is not counted as a
    // failure.
    if (ok && ::fsync (fd) != 0 && errno != EINVAL)
    {
        ok = false;
        error = errno;
    }
    // The descriptor is closed even after an earlier failure, but then the earlier error is the
    // one reported.
    if (::close (fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (! ok)
    {
        ::unlink (temporary.c_str());
        temporary.clear();
        status = WriteResult::failure (failureLine (target, resolved, describeError (error)));
        return;
    }
    way = Way::replace;
    status = WriteResult::success();
#endif
}

// Uses the error_code form of remove, which reports a failure there instead of throwing from a
// destructor.
FileReplacement::~FileReplacement()
{
    if (! committed && ! temporary.empty())
    {
        std::error_code error;
        fs::remove (temporary, error);
    }
}

WriteResult FileReplacement::commit()
{
    if (! status)
        return status;
    if (committed)
        return WriteResult::success();
    committed = true;

    if (way == Way::replace)
    {
        std::error_code error;
        // Renames onto resolved, not target: renaming onto the name of a link would replace the
        // link itself.
        fs::rename (temporary, resolved, error);
        if (error)
        {
            fs::remove (temporary, error);
            temporary.clear();
            return WriteResult::failure (failureLine (target, resolved, describeError (error.value())));
        }
        temporary.clear();
        return WriteResult::success();
    }

#if ! defined(_WIN32)
    // No O_CREAT and no O_TRUNC: the device or pipe exists and has no length to cut.
    int fd = -1;
    // A signal can interrupt an open that is waiting for a pipe's reader, so it is tried again.
    // O_NOCTTY keeps a terminal opened here from becoming the process's controlling terminal.
    do
        fd = ::open (resolved.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return WriteResult::failure (failureLine (target, resolved, describeError (errno)));
    int error = 0;
    const bool written = writeAll (fd, pending.data(), pending.size(), error);
    // A close error counts only when all bytes were written; otherwise the error from writeAll
    // stands.
    if (::close (fd) != 0 && written)
        error = errno;
    pending.clear();
    if (! written || error != 0)
        return WriteResult::failure (failureLine (target, resolved, describeError (error)));
#endif
    return WriteResult::success();
}

// Needs no look at staged(): commit() returns the staging failure itself when there was one.
WriteResult replaceFile (const fs::path& target, const void* data, std::size_t size)
{
    FileReplacement replacement (target, data, size);
    return replacement.commit();
}

WriteResult checkWritable (const fs::path& target)
{
#if defined(_WIN32)
    // Tests the same two conditions the constructor tests before it opens its temporary file.
    std::error_code error;
    if (target.empty() || fs::is_directory (target, error))
        return WriteResult::failure (failureLine (target, {}, target.empty() ? "no file name given" : "it is a folder; give a file name"));
    return WriteResult::success();
#else
    // The answer holds for this moment only; the constructor inspects the target again when it
    // stages.
    const auto plan = inspect (target);
    if (! plan.refusal.empty())
        return WriteResult::failure (failureLine (target, plan.resolved, plan.refusal));
    return WriteResult::success();
#endif
}
} // namespace td::platform
