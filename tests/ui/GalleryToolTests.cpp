// The review gallery as a user runs it: a real PNG whose size follows --scale, one-line errors.
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Shadows the shared helper's name with one whose prefix is fixed, so each test just declares a
// folder. The base class still creates it and removes it with everything inside.
struct TempFolder : td::test::TempFolder
{
    TempFolder()
        : td::test::TempFolder ("thudsmith-gallery")
    {
    }
};
// The output holds standard output and standard error together, so error messages can be searched
// in it. A tool that could not be started leaves the exit code at -1, which matches neither 0 nor
// 1.
const auto run = [] (const juce::StringArray& arguments) { return td::test::runCli (arguments); };
} // namespace

TEST (GalleryTool, WritesAPngThatScales)
{
    TempFolder temp;
    const auto one = run ({ "gallery", "-o", temp.file ("one.png").getFullPathName() });
    ASSERT_EQ (one.exitCode, 0) << one.output;
    const auto two = run ({ "gallery", "-o", temp.file ("two.png").getFullPathName(), "--scale", "2" });
    ASSERT_EQ (two.exitCode, 0) << two.output;

    const auto small = juce::ImageFileFormat::loadFrom (temp.file ("one.png"));
    const auto large = juce::ImageFileFormat::loadFrom (temp.file ("two.png"));
    ASSERT_TRUE (small.isValid());
    ASSERT_TRUE (large.isValid());
    EXPECT_GT (small.getWidth(), 1000);
    EXPECT_GT (small.getHeight(), 600);
    EXPECT_EQ (large.getWidth(), 2 * small.getWidth());
    EXPECT_EQ (large.getHeight(), 2 * small.getHeight());
    // The tool reports the size as "width x height", and the numbers must be those of the file it
    // wrote.
    EXPECT_TRUE (one.output.contains (juce::String (small.getWidth()) + " x " + juce::String (small.getHeight())));
}

TEST (GalleryTool, RejectsBadArguments)
{
    TempFolder temp;
    const struct
    {
        juce::StringArray arguments;
        // A part of the expected error text, so the wording around it may change freely.
        const char* message;
    } cases[] = {
        { { "gallery" }, "missing -o" },
        { { "gallery", "-o", temp.file ("x.png").getFullPathName(), "--scale", "9" }, "outside" },
        { { "gallery", "-o", temp.file ("x.png").getFullPathName(), "--scale", "big" }, "not a number" },
        { { "gallery", "-o", temp.file ("no/such/x.png").getFullPathName() }, "no such folder" },
        { { "gallery", "-o", temp.file ("x.png").getFullPathName(), "--extra" }, "unknown option --extra" },
    };
    for (const auto& c : cases)
    {
        const auto result = run (c.arguments);
        EXPECT_EQ (result.exitCode, 1) << c.arguments.joinIntoString (" ");
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Trimming drops the final line break first, so a break that is still found means a second
        // line.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one line: " << result.output;
    }
    // Three of the cases name x.png as their output, so one check after the loop covers them all:
    // a refused argument must not leave a file behind.
    EXPECT_FALSE (temp.file ("x.png").exists());
}
