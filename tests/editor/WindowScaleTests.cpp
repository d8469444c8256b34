// The window scale: the nearest allowed scale, the settings file and the host wrapper.

#include "EditorTestSupport.h"

#include "editor/ThudsmithAudioProcessorEditor.h"
#include "editor/UiSettings.h"

namespace
{
using td::ui::UiSettings;

TEST (WindowScale, NearestScaleKeepsTheEarlierChoiceOnATie)
{
    struct Case
    {
        float v, expected;
    };
    // 0.75 lies exactly between 0.7 and 0.8 and goes to the smaller; values outside the list end
    // up at its ends, 2.0 at 1.0 and 0.1 at 0.6.
    const Case cases[] = { { 0.74f, 0.7f }, { 0.75f, 0.7f }, { 2.0f, 1.0f }, { 0.6f, 0.6f }, { 0.1f, 0.6f }, { 0.86f, 0.9f }, { 0.96f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_EQ (UiSettings::nearestScale (c.v), c.expected) << c.v;
}

TEST (WindowScale, StoredScaleElseTheDisplaysChoice)
{
    td::test::TempFolder folder;
    const auto file = folder.file ("ui.settings");
    const juce::Rectangle<int> laptop (0, 0, 1366, 728);

    struct Case
    {
        const char* content; ///< nullptr: no file
        float expected;
    };
    // The laptop display alone would give 0.7. The rows expecting 1.0 and 0.8 therefore show that
    // the stored text was read. -1 gives 0.7 and not the nearest scale 0.6, so it counts as no
    // stored scale, like "big" and the empty text.
    const Case cases[] = {
        { "0.74", 0.7f }, { "0.75", 0.7f }, { "2", 1.0f }, { " 0.80\r\n", 0.8f }, { "-1", 0.7f }, { "big", 0.7f }, { "", 0.7f }, { nullptr, 0.7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.content != nullptr ? c.content : "(no file)");
        // Starting each row without a file keeps the previous row's text from reaching the nullptr
        // row.
        file.deleteFile();
        if (c.content != nullptr)
            file.replaceWithText (c.content);
        EXPECT_EQ (UiSettings::initialScale (file, laptop), c.expected);
    }

    // A folder in the file's place, or no display at all.
    file.deleteFile();
    file.createDirectory();
    EXPECT_EQ (UiSettings::initialScale (file, juce::Rectangle<int> (0, 0, 3840, 2100)), 1.0f);
    EXPECT_EQ (UiSettings::initialScale (file, std::nullopt), 1.0f);
}

TEST (WindowScale, DisplayChoiceIsTheLargestThatFits)
{
    // The sums in the remark come from a height of 940 times the scale plus 60: 940 * 0.7 + 60 =
    // 718 and 940 * 0.8 + 60 = 812.
    EXPECT_EQ (UiSettings::scaleForDisplay ({ 0, 0, 1366, 728 }), 0.7f); // 718 fits 728, 812 does not
    EXPECT_EQ (UiSettings::scaleForDisplay ({ 0, 0, 1920, 1040 }), 1.0f);
    EXPECT_EQ (UiSettings::scaleForDisplay ({ 0, 0, 1000, 1040 }), 0.8f); // the width decides
    EXPECT_EQ (UiSettings::scaleForDisplay ({ 0, 0, 640, 480 }), 0.6f);   // nothing fits: the smallest
}

TEST (WindowScale, SavingWritesTwoDecimalsAndCreatesTheFolder)
{
    td::test::TempFolder folder;
    const auto file = folder.folder.getChildFile ("Thudsmith").getChildFile ("ui.settings");
    // 0.62 is rounded to the nearest allowed scale before it is written, and the missing Thudsmith
    // folder is made by save itself.
    EXPECT_TRUE (UiSettings::save (file, 0.62f));
    EXPECT_EQ (file.loadFileAsString(), "0.60");
    EXPECT_TRUE (UiSettings::save (file, 1.0f));
    EXPECT_EQ (file.loadFileAsString(), "1.00");

    // A folder that cannot be made (a file stands in its way) fails the save and nothing else.
    const auto blocked = folder.file ("blocked");
    blocked.replaceWithText ("x");
    EXPECT_FALSE (UiSettings::save (blocked.getChildFile ("ui.settings"), 0.8f));
}

TEST (WindowScale, ASettingsFolderWhoseNameIsNotAsciiKeepsTheScale)
{
    // A Japanese account name: the path must reach the file system as the same characters.
    td::test::TempFolder root;
    const auto home = root.folder.getChildFile (juce::String::fromUTF8 ("ユーザー"));
    ASSERT_TRUE (home.createDirectory().wasOk());
    edtest::EnvironmentFolder config ("XDG_CONFIG_HOME", home);

    const auto file = UiSettings::settingsFile();
    EXPECT_EQ (file, home.getChildFile ("Thudsmith").getChildFile ("ui.settings"));
    ASSERT_TRUE (UiSettings::save (file, 0.8f));
    EXPECT_TRUE (home.getChildFile ("Thudsmith").getChildFile ("ui.settings").existsAsFile());
    // A display of this size would choose 1.0 by itself, so 0.8 can only have come from the file.
    EXPECT_EQ (UiSettings::initialScale (UiSettings::settingsFile(), juce::Rectangle<int> (0, 0, 3840, 2100)), 0.8f);
}

struct WrapperFixture : edtest::EditorFixture
{
    juce::File settings() const { return sandbox.folder.getChildFile ("Thudsmith").getChildFile ("ui.settings"); }
};

TEST_F (WrapperFixture, ChoosingASizeScalesTheWindowAndRemembersIt)
{
    settings().getParentDirectory().createDirectory();
    settings().replaceWithText ("0.90");
    ThudsmithAudioProcessorEditor window (processor);
    EXPECT_EQ (window.getCurrentScale(), 0.9f);
    EXPECT_EQ (window.getWidth(), 1080);
    EXPECT_EQ (window.getHeight(), 846);
    EXPECT_FALSE (window.isResizable());

    auto& editorInside = window.getEditor();
    juce::ComboBox* sizeBox = nullptr;
    // This looks through direct children only; a size box moved into a nested component would
    // leave sizeBox null and end the test at the assertion.
    for (auto* c : editorInside.getChildren())
        if (c->getName() == "uiSize")
            sizeBox = dynamic_cast<juce::ComboBox*> (c);
    ASSERT_NE (sizeBox, nullptr);
    EXPECT_EQ (sizeBox->getSelectedId(), 4);
    EXPECT_EQ (sizeBox->getItemText (0), "60 %");

    // The synchronous notification runs the box's handler before the call returns, so size and
    // file can be checked without a message loop. Id 1 is 60 %, and id 4 above is the stored 90 %.
    sizeBox->setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (window.getWidth(), 720);
    EXPECT_EQ (window.getHeight(), 564);
    EXPECT_EQ (editorInside.getBounds(), juce::Rectangle<int> (0, 0, 1200, 940)); // only the transform changes
    EXPECT_EQ (settings().loadFileAsString(), "0.60");
}

TEST_F (WrapperFixture, OpeningAndClosingWritesNothing)
{
    {
        ThudsmithAudioProcessorEditor window (processor);
        // applyScale resizes the window, 1200 * 0.8 = 960, without saving. The inner scope
        // destroys the window before the check, so a write on closing would be caught too.
        window.applyScale (0.8f);
        EXPECT_EQ (window.getWidth(), 960);
    }
    EXPECT_FALSE (settings().exists());
}

TEST_F (WrapperFixture, TheProcessorOpensTheInstrumentsOwnEditor)
{
    EXPECT_TRUE (processor.hasEditor());
    // The caller owns the editor it gets, so the unique_ptr deletes it before the fixture's
    // processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> window (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<ThudsmithAudioProcessorEditor*> (window.get()), nullptr);
}
} // namespace
