// `thudsmith snapshot` as a user runs it: a PNG of the real editor, or a one-line error and no file.

#include "EditorTestSupport.h"

namespace
{
TEST (SnapshotTool, RendersThePageAtTheChosenScale)
{
    td::test::TempFolder folder;
    const auto target = folder.file ("edit.png");
    const auto result =
        td::test::runCli ({ "snapshot", "--page", "edit", "--scale", "0.6", "--note", "36", "--lang", "ja", "-o", target.getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    const auto image = juce::ImageFileFormat::loadFrom (target);
    ASSERT_TRUE (image.isValid());
    // The editor is laid out at 1200 by 940, so scale 0.6 must give 1200 * 0.6 = 720 by 940 * 0.6
    // = 564.
    EXPECT_EQ (image.getWidth(), 720);
    EXPECT_EQ (image.getHeight(), 564);
    // The EDIT tab is selected: its tile is tinted, the MAIN tile is not.
    EXPECT_NE (image.getPixelAt (juce::roundToInt (180 * 0.6f), juce::roundToInt (92 * 0.6f)),
               image.getPixelAt (juce::roundToInt (60 * 0.6f), juce::roundToInt (92 * 0.6f)));
}

TEST (SnapshotTool, APlayedNoteShowsItsWaveformInTheGraftView)
{
    td::test::TempFolder folder;
    const auto snapshot = [&] (const juce::StringArray& extra)
    {
        // The file name carries the number of extra arguments: the quiet run writes main-0.png and
        // the played run main-2.png, so neither overwrites the other. Two runs with equally many
        // extras would share a file.
        const auto target = folder.file ("main-" + juce::String (extra.size()) + ".png");
        auto arguments = juce::StringArray { "snapshot", "--page", "main", "-o", target.getFullPathName() };
        arguments.addArray (extra);
        const auto result = td::test::runCli (arguments);
        // ASSERT_EQ needs a function returning void, and this lambda returns an image. A failed
        // run is recorded here and the test goes on to the validity check below.
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return juce::ImageFileFormat::loadFrom (target);
    };
    const auto quiet = snapshot ({});
    const auto played = snapshot ({ "--note", "36" });
    ASSERT_TRUE (quiet.isValid() && played.isValid());

    // The waveform of the hit covers a good part of the view; without it the view is unchanged.
    const auto& box = td::ui::layout::graftView;
    // Neither run passes --scale, so layout coordinates are used directly as pixel positions.
    int changed = 0;
    for (int y = box.y; y < box.y + box.h; ++y)
        for (int x = box.x; x < box.x + box.w; ++x)
            changed += quiet.getPixelAt (x, y) != played.getPixelAt (x, y) ? 1 : 0;
    // This asks for more than four changed pixels per column on average, which a one-pixel line
    // across the view would not reach.
    EXPECT_GT (changed, box.w * 4) << "pixels of the graft view that changed";
}

TEST (SnapshotTool, BadInputGivesOneLineAndNoFile)
{
    td::test::TempFolder folder;
    const auto target = folder.file ("out.png");
    const juce::StringArray cases[] = {
        { "snapshot", "--page", "mixer", "-o", target.getFullPathName() },
        { "snapshot", "--scale", "2", "-o", target.getFullPathName() },
        { "snapshot", "--lang", "fr", "-o", target.getFullPathName() },
        { "snapshot", "--sample", folder.path ("missing.wav"), "-o", target.getFullPathName() },
        { "snapshot", "--phrase-key", "13", "-o", target.getFullPathName() },
        { "snapshot", "-o", folder.path ("no/such/folder.png") },
        { "snapshot", "--page", "main" },
    };
    for (const auto& args : cases)
    {
        SCOPED_TRACE (args.joinIntoString (" "));
        const auto result = td::test::runCli (args);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.startsWith ("thudsmith snapshot: ")) << result.output;
        // trim() takes off the closing line break, so a newline found after it means a second line
        // of output.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << result.output;
        // Rows that name target share it and it is not deleted between them, so a file left by one
        // row also fails the rows after it.
        EXPECT_FALSE (target.exists());
    }
}
} // namespace
