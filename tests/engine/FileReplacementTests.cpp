// The one way every file is written: staged without touching the target, put in place together,
// and gone without a trace when not committed.
#include "platform/FileReplacement.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace
{
namespace fs = std::filesystem;

// Gives each test a directory of its own, so the entry counts see only what that test put there,
// and removes it with its contents when the test's scope ends.
struct Folder
{
    Folder()
    {
        // mkdtemp overwrites the X characters in place, so this has to be a writable array and not
        // a pointer to a literal.
        char name[] = "/tmp/thudsmith-replace-XXXXXX";
        path = ::mkdtemp (name);
    }
    ~Folder()
    {
        // The error_code overload reports failure without a filesystem_error, which must not
        // escape a destructor.
        std::error_code error;
        fs::remove_all (path, error);
    }
    fs::path path;
};

std::string read (const fs::path& file)
{
    std::ifstream in (file, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

void write (const fs::path& file, const std::string& text)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // following read sees the whole text.
    std::ofstream (file, std::ios::binary) << text;
}

// Counts direct children only; hidden names are included, "." and ".." are not.
size_t entries (const fs::path& folder)
{
    return static_cast<size_t> (std::distance (fs::directory_iterator (folder), fs::directory_iterator {}));
}
} // namespace

TEST (FileReplacement, StagingLeavesTheTargetAloneUntilCommit)
{
    Folder folder;
    const auto target = folder.path / "out.txt";
    write (target, "old");

    {
        td::platform::FileReplacement replacement (target, "new", 3);
        ASSERT_TRUE (replacement.staged()) << replacement.staged().message;
        EXPECT_EQ (read (target), "old");
        EXPECT_EQ (entries (folder.path), 2u) << "the staged temporary file sits beside the target";
    }
    EXPECT_EQ (read (target), "old") << "destroyed uncommitted: nothing changed";
    EXPECT_EQ (entries (folder.path), 1u) << "and nothing left behind";

    // This one stays alive through the checks below, so the count of 1 shows that commit itself
    // leaves no temporary file, without help from the destructor.
    td::platform::FileReplacement replacement (target, "new", 3);
    ASSERT_TRUE (replacement.commit());
    EXPECT_EQ (read (target), "new");
    EXPECT_EQ (entries (folder.path), 1u);
}

TEST (FileReplacement, RefusalsNameTheReason)
{
    Folder folder;
    write (folder.path / "locked", "keep");
    ::chmod ((folder.path / "locked").c_str(), 0444);
    // The relative link text resolves against the link's own folder, so it reaches "locked"
    // whatever the working directory.
    fs::create_symlink ("locked", folder.path / "to-locked");

    struct Case
    {
        fs::path target;
        const char* reason;
    };
    const Case cases[] = {
        { {}, "no file name given" },
        { folder.path, "it is a folder" },
        { folder.path / "missing" / "out.txt", "no such folder" },
        { folder.path / "locked", "the file is read-only (mode 0444)" },
        { folder.path / "to-locked", "(a link to " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.target.string());
        const auto checked = td::platform::checkWritable (c.target);
        const auto written = td::platform::replaceFile (c.target, "x", 1);
        EXPECT_FALSE (checked);
        EXPECT_FALSE (written);
        EXPECT_NE (written.message.find (c.reason), std::string::npos) << written.message;
        EXPECT_EQ (written.message, checked.message) << "the check and the write refuse alike";
        // With a start position of 0, rfind can match only at index 0, which makes this a prefix
        // test.
        EXPECT_EQ (written.message.rfind ("cannot write ", 0), 0u) << written.message;
    }
    // Renaming over a 0444 file needs write permission on the folder only, so the mode alone would
    // not have protected this content.
    EXPECT_EQ (read (folder.path / "locked"), "keep");
}

TEST (FileReplacement, ANewFileTakesTheUmaskAReplacedOneKeepsItsMode)
{
    Folder folder;
    // Pins the process-wide mask so the expected mode is fixed: 0666 without the 022 bits is 0644.
    const auto previous = ::umask (022);
    ASSERT_TRUE (td::platform::replaceFile (folder.path / "new", "a", 1));
    EXPECT_EQ (fs::status (folder.path / "new").permissions(), fs::perms (0644));

    write (folder.path / "script", "#!/bin/sh");
    // 0750 differs from the 0644 a new file gets here, so a lost mode would show.
    fs::permissions (folder.path / "script", fs::perms (0750));
    ASSERT_TRUE (td::platform::replaceFile (folder.path / "script", "#!/bin/sh\n", 10));
    EXPECT_EQ (fs::status (folder.path / "script").permissions(), fs::perms (0750));
    ::umask (previous);
}
