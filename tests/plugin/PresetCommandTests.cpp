// `thudsmith preset ...` and `thudsmith render --preset` as a user runs them: real files, exit
// codes, one-line errors. The tool inherits the test run's private config folder.
#include "params/InputBudgets.h"
#include "presets/PresetFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

namespace
{
// Gives every command in these tests the same second argument, so a test passes just the tool's
// words.
const auto run = [] (const juce::StringArray& arguments) { return td::test::runCli (arguments, 60000); };

// Hides the base class of the same name and fixes its name argument, so a test can declare
// `TempFolder temp;` with nothing to pass.
struct TempFolder : td::test::TempFolder
{
    TempFolder()
        : td::test::TempFolder ("thudsmith-preset-cli")
    {
    }
};

// The load result is dropped: a file that cannot be read gives an empty block. That is why the
// render helper below checks the exit code before it calls this.
juce::MemoryBlock wavData (const juce::String& path)
{
    juce::MemoryBlock data;
    juce::File (path).loadFileAsData (data);
    return data;
}
} // namespace

TEST (PresetTool, EncodeThenDecodeRoundTripsWithoutStateAttributes)
{
    TempFolder temp;
    // The root carries two attributes that encoding must drop, next to one PARAM child that it
    // must keep.
    juce::File (temp.path ("in.xml"))
        .replaceWithText (
            R"(<?xml version="1.0"?><Parameters sampleData="AAAA" bkPresetFactory="3"><PARAM id="kick_tune" value="66.5"/></Parameters>)");

    const auto encoded = run ({ "preset", "encode", temp.path ("in.xml"), temp.path ("out.thudsmith") });
    ASSERT_EQ (encoded.exitCode, 0) << encoded.output;
    // Reads the file through the preset reader, so the encoder is checked without relying on
    // `preset decode`.
    const auto tree = td::presets::readPresetFile (juce::File (temp.path ("out.thudsmith")), td::presets::presetTreeType);
    ASSERT_TRUE (tree.isValid());
    // This counts the root's own attributes. The PARAM child's id and value don't add to it, so
    // zero means both root attributes are gone.
    EXPECT_EQ (tree.getNumProperties(), 0);

    const auto decoded = run ({ "preset", "decode", temp.path ("out.thudsmith") });
    ASSERT_EQ (decoded.exitCode, 0) << decoded.output;
    EXPECT_TRUE (decoded.output.startsWith ("<?xml"));
    EXPECT_TRUE (decoded.output.contains ("id=\"kick_tune\" value=\"66.5\""));
    EXPECT_FALSE (decoded.output.contains ("sampleData"));

    // A root other than Parameters must fail without creating the output file.
    juce::File (temp.path ("other.xml")).replaceWithText ("<Other/>");
    EXPECT_EQ (run ({ "preset", "encode", temp.path ("other.xml"), temp.path ("x.thudsmith") }).exitCode, 1);
    EXPECT_FALSE (juce::File (temp.path ("x.thudsmith")).exists());

    // Text over the unpacked-preset budget is refused before it is read (a sparse file).
    {
        // The inner scope destroys the stream, which flushes and closes it before the tool opens
        // the file.
        juce::FileOutputStream big (juce::File (temp.path ("big.xml")));
        ASSERT_TRUE (big.openedOk());
        big.writeText ("<Parameters>", false, false, nullptr);
        // Seeking one byte past the budget and then writing the 13-byte close tag gives a file 14
        // bytes over it, with almost nothing written.
        ASSERT_TRUE (big.setPosition (static_cast<juce::int64> (td::budget::presetTextBytes) + 1));
        big.writeText ("</Parameters>", false, false, nullptr);
    }
    const auto tooBig = run ({ "preset", "encode", temp.path ("big.xml"), temp.path ("big.thudsmith") });
    EXPECT_EQ (tooBig.exitCode, 1);
    // The file above takes its size from the constant, but the figure in this message is a
    // literal, so a changed budget has to be changed here too.
    EXPECT_TRUE (tooBig.output.contains ("larger than 1024 KiB")) << tooBig.output;
    EXPECT_FALSE (juce::File (temp.path ("big.thudsmith")).exists());
}

TEST (PresetTool, DecodeReportsTheContainerCodeOnOneLine)
{
    TempFolder temp;
    juce::MemoryBlock good;
    juce::File (temp.path ("in.xml")).replaceWithText (R"(<Parameters><PARAM id="drive" value="40"/></Parameters>)");
    ASSERT_EQ (run ({ "preset", "encode", temp.path ("in.xml"), temp.path ("good.thudsmith") }).exitCode, 0);
    juce::File (temp.path ("good.thudsmith")).loadFileAsData (good);

    // Damages a copy of the good container, writes it under its own name and returns the path.
    // `good` stays intact for the next variant, and must be loaded before the table below is
    // built.
    const auto variant = [&] (const char* name, std::function<void (juce::MemoryBlock&)> change)
    {
        auto bytes = good;
        change (bytes);
        juce::File (temp.path (name)).replaceWithData (bytes.getData(), bytes.getSize());
        return temp.path (name);
    };
    // 49 bytes is one short of a 34-byte header plus a 16-byte tag. Byte 6 starts the identifier,
    // byte 4 starts the version, and byte 60 lies past the header, so flipping it breaks
    // authentication.
    const std::vector<std::pair<juce::String, const char*>> cases {
        { variant ("short", [] (juce::MemoryBlock& b) { b.setSize (49); }), "container code 1" },
        { variant ("foreign", [] (juce::MemoryBlock& b) { b[6] = 'X'; }), "container code 2" },
        { variant ("version", [] (juce::MemoryBlock& b) { b[4] = 7; }), "container code 3" },
        { variant ("flipped", [] (juce::MemoryBlock& b) { b[60] ^= 1; }), "container code 4" },
    };
    for (const auto& [path, message] : cases)
    {
        const auto result = run ({ "preset", "decode", path });
        EXPECT_EQ (result.exitCode, 1) << path;
        EXPECT_TRUE (result.output.contains (message)) << result.output;
        // The trim removes the closing newline, so a newline found here means a second line of
        // output.
        EXPECT_EQ (result.output.trim().indexOfChar ('\n'), -1) << "one line: " << result.output;
    }
    EXPECT_EQ (run ({ "preset", "decode", temp.path ("missing") }).exitCode, 1);
    EXPECT_EQ (run ({ "preset", "nonsense" }).exitCode, 1);
}

TEST (PresetTool, ListAndRenderWithAPresetByNameIndexOrFile)
{
    TempFolder temp;
    const auto list = run ({ "preset", "list" });
    ASSERT_EQ (list.exitCode, 0) << list.output;
    // The spacing is part of the check. The index counts from 0 and the F number from 1, so index
    // 15 stands beside F16.
    EXPECT_TRUE (list.output.contains ("   0  F01  INIT / DEFAULT"));
    EXPECT_TRUE (list.output.contains ("  15  F16  FX / ZAP"));

    const auto render = [&] (const char* name, const juce::StringArray& extra)
    {
        // Note and length are the same for every render, so two results can differ only through
        // the extra arguments.
        juce::StringArray args { "render", "--note", "36", "--seconds", "0.3", "-o", temp.path (name) };
        args.addArray (extra);
        const auto result = run (args);
        EXPECT_EQ (result.exitCode, 0) << result.output;
        return wavData (temp.path (name));
    };
    const auto byIndex = render ("index.wav", { "--preset", "15" });
    // The list prints this name in capitals. Equal WAV bytes show that names match whatever their
    // case, and also that rendering is repeatable.
    EXPECT_EQ (render ("name.wav", { "--preset", "fx / zap" }), byIndex);
    // Without a preset that sounds different, the equality above would also hold if `--preset`
    // were ignored.
    EXPECT_NE (render ("init.wav", { "--preset", "0" }), byIndex);

    // A file holding only kick_tune: every other parameter takes its default, as in a fresh
    // instance with that one value set.
    juce::File (temp.path ("tune.xml")).replaceWithText (R"(<Parameters><PARAM id="kick_tune" value="70"/></Parameters>)");
    ASSERT_EQ (run ({ "preset", "encode", temp.path ("tune.xml"), temp.path ("tune.thudsmith") }).exitCode, 0);
    EXPECT_EQ (render ("file.wav", { "--preset", temp.path ("tune.thudsmith") }), render ("set.wav", { "--set", "kick_tune=70" }));

    // An unknown name, and the index one past the last one checked in the list above. Both must
    // fail before an output file appears.
    for (const auto* bad : { "NO SUCH PRESET", "16" })
    {
        const auto result = run ({ "render", "--note", "36", "--seconds", "0.1", "--preset", bad, "-o", temp.path ("bad.wav") });
        EXPECT_EQ (result.exitCode, 1) << bad;
        EXPECT_FALSE (juce::File (temp.path ("bad.wav")).exists());
    }
}
