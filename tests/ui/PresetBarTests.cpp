// The preset bar against a small in-memory preset source: layout, badge, star, modes, menu, files.
#include "UiTestSupport.h"
#include "support/TestFiles.h"

#include "uikit/PresetBar.h"

#include <vector>

namespace
{
using brightoak::PresetBar;

/** Factory and user names in memory; records what the bar asks of it. */
class MemorySource final : public brightoak::PresetSource
{
public:
    // Indices run through the factory names first and then the user names. With these two, the
    // first user preset has index 2.
    std::vector<juce::String> factory { "INIT", "ROCK" };
    std::vector<juce::String> user;
    // An index over both lists, or -1 when no preset is current. Tests also write it directly, and
    // the bar hears nothing of that until onChange is called.
    int current = 0;
    // Setting this does not call onChange; the bar notices it when its timer callback asks
    // isModified().
    bool modified = false;
    // The answer importPresetFile() gives, so a test can play a file the source refuses.
    bool importAccepts = true;

    // From here on the fields record calls for the tests to compare; the source's own answers do
    // not depend on them.
    juce::StringArray saved;
    int deletes = 0;
    std::vector<int> loads;
    int previousCalls = 0;
    int nextCalls = 0;
    std::vector<juce::File> exported;
    std::vector<juce::File> imported;

    int getNumPresets() const override { return static_cast<int> (factory.size() + user.size()); }
    int getNumFactoryPresets() const override { return static_cast<int> (factory.size()); }
    int getCurrentIndex() const override { return current; }
    juce::String getPresetName (int index) const override
    {
        // Covers -1 as well, so the current preset's name is empty when there is none.
        if (index < 0 || index >= getNumPresets())
            return {};
        // A user index is counted from the end of the factory list: with two factory presets,
        // index 3 is user[1].
        return index < getNumFactoryPresets() ? factory[static_cast<size_t> (index)] : user[static_cast<size_t> (index - getNumFactoryPresets())];
    }
    juce::String getCurrentPresetName() const override { return getPresetName (current); }
    bool isFactoryPreset (int index) const override { return index >= 0 && index < getNumFactoryPresets(); }
    void loadPrevious() override { ++previousCalls; }
    void loadNext() override { ++nextCalls; }
    // Takes the index unchecked and records it as given, so a wrong index from the bar shows up in
    // loads.
    void loadPreset (int index) override
    {
        loads.push_back (index);
        current = index;
        changed();
    }
    bool saveUserPreset (const juce::String& name) override
    {
        saved.add (name);
        user.push_back (name);
        // The new name went to the end of the user list, so the last index is its own: with two
        // factory presets and no earlier user preset that is 2.
        current = getNumPresets() - 1;
        changed();
        return true;
    }
    bool deleteCurrentPreset() override
    {
        // Counted before the refusal below, so a test can tell a refused request from one that was
        // never made.
        ++deletes;
        // Refuses factory presets and also -1, which is below any factory count. This keeps the
        // erase below from getting a negative offset.
        if (current < getNumFactoryPresets())
            return false;
        // Needs the old index, so it comes before current is reset. With two factory presets and
        // current 2, the offset is 0.
        user.erase (user.begin() + (current - getNumFactoryPresets()));
        current = 0;
        changed();
        return true;
    }
    bool isModified() override { return modified; }
    bool supportsPresetFiles() const override { return true; }
    bool exportCurrentPreset (const juce::File& file) override
    {
        exported.push_back (file);
        return true;
    }
    bool importPresetFile (const juce::File& file) override
    {
        imported.push_back (file);
        // Does not call onChange, unlike loading, saving and deleting. After an accepted import
        // the bar has to refresh itself, which the import test relies on.
        if (importAccepts)
            current = -1;
        return importAccepts;
    }
    juce::String getFileWildcard() const override { return "*.test"; }

private:
    void changed()
    {
        // Empty while no bar is attached, and again after the bar is destroyed; calling an empty
        // std::function would throw.
        if (onChange)
            onChange();
    }
};

// Finds one of the bar's children by its component ID. The cast checks the type too, so a child of
// another kind is reported like a missing one, with the ID in the message.
template <typename T = juce::Component>
T& child (PresetBar& bar, const char* id)
{
    auto* c = dynamic_cast<T*> (bar.findChildWithID (id));
    EXPECT_NE (c, nullptr) << id;
    return *c;
}

// Calls the handler directly, so it runs at once, without a message loop, and even when the button
// is disabled. The test of deleting a factory preset depends on that.
void click (PresetBar& bar, const char* id)
{
    child<juce::Button> (bar, id).onClick();
}

class PresetBarTest : public ::testing::Test
{
protected:
    void SetUp() override { uitest::loadKitFonts(); }

    // New for each test, since the framework builds a fresh fixture every time. It outlives the
    // bars the tests create as locals, which still reach into it when they are destroyed.
    MemorySource source;
};
} // namespace

TEST_F (PresetBarTest, LayoutIsARightAlignedRowWithSixPixelGaps)
{
    const struct
    {
        int w, h;
        // Everything except the display takes 168 pixels: buttons of 22, 22, 50 and 50 and four
        // gaps of 6. So left is w - (displayW + 168), for example 400 - 288 = 112.
        int rowY, rowH, displayW, left;
    } cases[] = {
        // 300 wide: display max ((300 - 168) / 2, 120) = 120, row 288 wide from 12; 34 high uses it all.
        { 300, 34, 0, 34, 120, 12 },
        // The editor's bar: display (832 - 168) / 2 = 332, row from 832 - 500.
        { 832, 34, 0, 34, 332, 332 },
        // Taller than 36: a 28-pixel row centred, (60 - 28) / 2 = 16.
        { 400, 60, 16, 28, 120, 112 },
        { 300, 36, 0, 36, 120, 12 },
        { 300, 37, 4, 28, 120, 12 },
    };

    for (const auto& c : cases)
    {
        PresetBar bar (source);
        bar.setSize (c.w, c.h);
        const auto row = [&c] (int x, int w) { return juce::Rectangle<int> (x, c.rowY, w, c.rowH); };
        const int l = c.left;
        const int d = c.displayW;
        EXPECT_EQ (child (bar, "previous").getBounds(), row (l, 22)) << c.w << " x " << c.h;
        EXPECT_EQ (child (bar, "display").getBounds(), row (l + 22 + 6, d));
        // The name field lies over the display, one pixel shorter at the top and at the bottom.
        EXPECT_EQ (child (bar, "nameField").getBounds(), juce::Rectangle<int> (l + 28, c.rowY + 1, d, c.rowH - 2));
        EXPECT_EQ (child (bar, "next").getBounds(), row (l + 28 + d + 6, 22));
        EXPECT_EQ (child (bar, "save").getBounds(), row (l + 28 + d + 6 + 22 + 6, 50));
        EXPECT_EQ (child (bar, "delete").getBounds(), row (c.w - 50, 50)) << "the row ends at the right edge";
        // The prompt covers both step buttons and the display and ends where SAVE begins: 22 + 6 +
        // d + 6 + 22 + 6 = d + 62.
        EXPECT_EQ (child (bar, "prompt").getBounds(), row (l, d + 62));
        EXPECT_EQ (child (bar, "yes").getBounds(), row (c.w - 100, 50));
        EXPECT_EQ (child (bar, "no").getBounds(), row (c.w - 44, 50)) << "6 pixels past the edge, clipped";
    }
}

TEST_F (PresetBarTest, BadgeTexts)
{
    // A negative index has no number. Others count from 1 within their own group, with at least
    // two digits: index 115 with 16 factory presets is user number 115 - 16 + 1 = 100. With no
    // factory presets, index 0 is already U01.
    const struct
    {
        int index, factoryCount;
        const char* text;
    } cases[] = {
        { -1, 16, "---" }, { -7, 16, "---" },   { 0, 16, "F01" },    { 15, 16, "F16" }, { 16, 16, "U01" },
        { 25, 16, "U10" }, { 115, 16, "U100" }, { 99, 120, "F100" }, { 0, 0, "U01" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (PresetBar::badgeText (c.index, c.factoryCount), c.text) << c.index << " of " << c.factoryCount;
}

TEST_F (PresetBarTest, ModifiedStarFollowsTheNameAndStopsAtTheBoxEnd)
{
    // Bar 300 wide: display 120 x 34. Badge 40, name box from 56, 56 wide; with the star the name
    // gets 40 and the star sits at min (56 + 40, 56 + name width + 4).
    const juce::Colour accent (0xff378add);
    const struct
    {
        const char* name;
        bool modified;
        juce::Range<int> starColumns; // empty: no star expected
    } cases[] = {
        { "A", true, { 60, 90 } },
        { "A VERY LONG PRESET NAME THAT DOES NOT FIT", true, { 96, 112 } },
        { "A", false, {} },
    };

    for (const auto& c : cases)
    {
        source.factory = { c.name };
        source.current = 0;
        source.modified = c.modified;
        PresetBar bar (source);
        bar.setSize (300, 34);
        // Runs the timer's check by hand, so the test need not wait for the timer.
        bar.timerCallback();
        EXPECT_EQ (bar.isShowingModified(), c.modified);

        const auto image = uitest::snapshot (child (bar, "display"));
        // Starts at the name box, right of the badge, so accent colour in the badge is not
        // counted.
        const int inName = uitest::countPixels (image, { 56, 2, 56, 28 }, accent, 10);
        const int inStar =
            c.starColumns.isEmpty() ? 0 : uitest::countPixels (image, { c.starColumns.getStart(), 2, c.starColumns.getLength(), 28 }, accent, 10);
        // The star's columns lie inside the name box, so equal counts mean there is no accent
        // pixel elsewhere in it. For an unmodified preset both must be 0.
        EXPECT_EQ (inName, inStar) << c.name << ": every accent pixel of the name area belongs to the star";
        EXPECT_EQ (inStar > 0, c.modified) << c.name;
    }
}

TEST_F (PresetBarTest, TimerRepaintsTheDisplayOnlyWhenTheFlagChanges)
{
    PresetBar bar (source);
    bar.setSize (300, 34);
    bar.setVisible (true);
    auto& display = child (bar, "display");
    auto* counter = new uitest::RepaintCounter();
    display.setCachedComponentImage (counter); // owned by the display
    counter->count = 0;                        // installing it repaints once

    // The flag is still false, so this check must not repaint. After the change below, the first
    // check repaints once and the second, seeing the same value, does not.
    bar.timerCallback();
    EXPECT_EQ (counter->count, 0);
    source.modified = true;
    bar.timerCallback();
    EXPECT_EQ (counter->count, 1);
    bar.timerCallback();
    EXPECT_EQ (counter->count, 1);
    EXPECT_TRUE (bar.isTimerRunning());
    EXPECT_EQ (bar.getTimerInterval(), 125);
    // Deletes the counter, so its count must not be read after this line.
    display.setCachedComponentImage (nullptr);
}

TEST_F (PresetBarTest, DeleteIsEnabledForUserPresetsAndNone)
{
    source.user = { "MINE" };
    const struct
    {
        int current;
        // Only the two factory presets, 0 and 1, disable the button. Without a current preset it
        // stays enabled, and the source decides what a delete means.
        bool enabled;
    } cases[] = { { -1, true }, { 0, false }, { 1, false }, { 2, true } };

    PresetBar bar (source);
    for (const auto& c : cases)
    {
        source.current = c.current;
        // The index was written directly, so the bar is told by hand through the callback it
        // installed when it was built.
        source.onChange();
        EXPECT_EQ (child (bar, "delete").isEnabled(), c.enabled) << "current " << c.current;
        EXPECT_TRUE (child (bar, "save").isEnabled());
    }
}

TEST_F (PresetBarTest, DeleteOnAFactoryPresetDoesNothing)
{
    source.user = { "MINE" };
    // The bar is built while a user preset is current, which leaves its delete button enabled for
    // the step below.
    source.current = 2;
    PresetBar bar (source);
    source.current = 1; // changed behind the bar's back: the button is still enabled
    click (bar, "delete");
    EXPECT_EQ (bar.getMode(), PresetBar::Mode::browsing);
    EXPECT_FALSE (child (bar, "prompt").isVisible());
    EXPECT_TRUE (child (bar, "display").isVisible());
    // The source would have counted even a refused delete, so 0 shows that the bar itself checked
    // the current preset and never asked.
    EXPECT_EQ (source.deletes, 0);
}

TEST_F (PresetBarTest, DeleteConfirmation)
{
    const struct
    {
        const char* what;
        int current;
        bool answerYes;
        const char* prompt;
        int deletes;
        // Together with deletes this separates the outcomes: 0 and 1 means never asked, 1 and 1
        // asked but refused, 1 and 0 deleted.
        size_t usersLeft;
    } cases[] = {
        { "YES deletes", 2, true, "DELETE  \"MINE\"  ?", 1, 0 },
        { "NO keeps", 2, false, "DELETE  \"MINE\"  ?", 0, 1 },
        { "no preset: the source refuses", -1, true, "DELETE  \"(no preset)\"  ?", 1, 1 },
    };

    for (const auto& c : cases)
    {
        // Each case has its own source, because a delete uses up the only user preset and the call
        // count would carry over.
        MemorySource s;
        s.user = { "MINE" };
        s.current = c.current;
        PresetBar bar (s);
        bar.setSize (300, 34);
        click (bar, "delete");
        EXPECT_EQ (bar.getMode(), PresetBar::Mode::confirming) << c.what;
        EXPECT_EQ (child<juce::Label> (bar, "prompt").getText(), c.prompt) << c.what;
        for (const auto* id : { "prompt", "yes", "no" })
            EXPECT_TRUE (child (bar, id).isVisible()) << c.what << ": " << id;
        // The question replaces the whole row, so no other preset can be picked or saved while it
        // waits for an answer.
        for (const auto* id : { "previous", "display", "next", "save", "delete" })
            EXPECT_FALSE (child (bar, id).isVisible()) << c.what << ": " << id;

        click (bar, c.answerYes ? "yes" : "no");
        EXPECT_EQ (s.deletes, c.deletes) << c.what;
        EXPECT_EQ (s.user.size(), c.usersLeft) << c.what;
        EXPECT_EQ (bar.getMode(), PresetBar::Mode::browsing) << c.what;
        for (const auto* id : { "previous", "display", "next", "save", "delete" })
            EXPECT_TRUE (child (bar, id).isVisible()) << c.what << ": " << id;
        EXPECT_FALSE (child (bar, "yes").isVisible());
    }
}

TEST_F (PresetBarTest, SavingThroughTheNameField)
{
    enum Ending
    {
        returnKey,
        escapeKey,
        focusLost
    };
    const struct
    {
        const char* what;
        const char* typed;
        Ending ending;
        const char* savedAs; // nullptr: nothing saved
    } cases[] = {
        { "Return saves the trimmed name", "  New Kick  ", returnKey, "New Kick" },
        { "Return with only spaces saves nothing", "   ", returnKey, nullptr },
        { "Escape abandons", "New Kick", escapeKey, nullptr },
        { "focus loss abandons", "New Kick", focusLost, nullptr },
    };

    for (const auto& c : cases)
    {
        MemorySource s;
        PresetBar bar (s);
        bar.setSize (300, 34);
        auto& field = child<juce::TextEditor> (bar, "nameField");
        // Stale text from before, so the check below proves that SAVE clears the field and not
        // just that a new field starts empty.
        field.setText ("left over", false);
        click (bar, "save");
        EXPECT_EQ (bar.getMode(), PresetBar::Mode::naming) << c.what;
        EXPECT_TRUE (field.isVisible());
        EXPECT_TRUE (field.isEmpty()) << "SAVE empties the field";
        EXPECT_FALSE (child (bar, "display").isVisible());
        // Naming swaps only the display for the field; the buttons stay, unlike in the delete
        // confirmation.
        EXPECT_TRUE (child (bar, "delete").isVisible());

        field.setText (c.typed, false);
        // The editor's callbacks are called directly, so the test needs neither a window nor
        // keyboard focus.
        switch (c.ending)
        {
            case returnKey:
                field.onReturnKey();
                break;
            case escapeKey:
                field.onEscapeKey();
                break;
            case focusLost:
                field.onFocusLost();
                break;
        }

        EXPECT_EQ (bar.getMode(), PresetBar::Mode::browsing) << c.what;
        EXPECT_FALSE (field.isVisible()) << c.what;
        EXPECT_TRUE (child (bar, "display").isVisible()) << c.what;
        // Compares the whole list, so a name saved twice fails as well as one saved by mistake.
        const auto expected = c.savedAs == nullptr ? juce::StringArray() : juce::StringArray (c.savedAs);
        EXPECT_EQ (s.saved, expected) << c.what;
    }
}

TEST_F (PresetBarTest, EscapeKeyInTheNameFieldAbandonsTheSave)
{
    PresetBar bar (source);
    bar.setSize (300, 34);
    auto& field = child<juce::TextEditor> (bar, "nameField");
    click (bar, "save");
    field.setText ("Kept?", false);
    // Sends the key through the editor itself, where the test above calls the callback. The editor
    // posts a message for Escape, so the bar reacts only once the messages are pumped.
    field.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    uitest::pumpMessages();
    EXPECT_EQ (bar.getMode(), PresetBar::Mode::browsing);
    EXPECT_TRUE (source.saved.isEmpty());
}

TEST_F (PresetBarTest, StepButtonsAskTheSource)
{
    PresetBar bar (source);
    click (bar, "previous");
    click (bar, "next");
    click (bar, "next");
    // The two counts differ, so buttons wired the wrong way round would be noticed.
    EXPECT_EQ (source.previousCalls, 1);
    EXPECT_EQ (source.nextCalls, 2);
}

TEST_F (PresetBarTest, MenuListsFactoryAndUserPresetsWithTicksAndFileItems)
{
    source.user = { "MINE", "OTHER" };
    // Index 3 is the second user preset after two factory ones, so the tick belongs on OTHER.
    source.current = 3;
    PresetBar bar (source);

    struct Row
    {
        int id;
        juce::String text;
        bool ticked, header, separator;
    };
    std::vector<Row> rows;
    const auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.itemID, item.text, item.isTicked, item.isSectionHeader, item.isSeparator });
    }

    // The IDs carry the choice: factory presets count from 1, user presets from 1001, and the file
    // items are 2001 and 2002. Headers and separators have 0, which is no choice.
    const std::vector<Row> expected {
        { 0, "FACTORY", false, true, false },
        { 1, "F01  INIT", false, false, false },
        { 2, "F02  ROCK", false, false, false },
        { 0, "", false, false, true },
        { 0, "USER", false, true, false },
        { 1001, "U01  MINE", false, false, false },
        { 1002, "U02  OTHER", true, false, false },
        { 0, "", false, false, true },
        { 2001, "Export current...", false, false, false },
        { 2002, "Import...", false, false, false },
    };
    // Stops the test on a different length, because the loop below indexes both lists by the same
    // number.
    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, expected[i].id) << "row " << i;
        EXPECT_EQ (rows[i].text, expected[i].text) << "row " << i;
        EXPECT_EQ (rows[i].ticked, expected[i].ticked) << "row " << i;
        EXPECT_EQ (rows[i].header, expected[i].header) << "row " << i;
        EXPECT_EQ (rows[i].separator, expected[i].separator) << "row " << i;
    }
}

TEST_F (PresetBarTest, MenuWithoutUserPresetsHasNoUserSection)
{
    // The source starts with no user presets, so the only header left is the factory one.
    PresetBar bar (source);
    int headers = 0;
    const auto menu = bar.buildMenu();
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        headers += it.getItem().isSectionHeader ? 1 : 0;
    EXPECT_EQ (headers, 1);
}

TEST_F (PresetBarTest, MenuResultsLoadTheRightPreset)
{
    source.user = { "MINE", "OTHER" };
    const struct
    {
        int result;
        // The preset index expected from the menu result: 1 becomes 0, and 1001 becomes 2, the
        // first index after the two factory presets. A menu closed without a choice gives 0 and
        // must load nothing.
        int loads; // -2: nothing loaded
    } cases[] = { { 1, 0 }, { 2, 1 }, { 1001, 2 }, { 1002, 3 }, { 0, -2 }, { -1, -2 } };

    for (const auto& c : cases)
    {
        // The source is shared by all cases, so the record of the previous one is dropped first.
        source.loads.clear();
        PresetBar bar (source);
        bar.handleMenuResult (c.result);
        const auto expected = c.loads == -2 ? std::vector<int>() : std::vector<int> { c.loads };
        EXPECT_EQ (source.loads, expected) << "result " << c.result;
    }
}

TEST_F (PresetBarTest, ExportAndImportOfChosenFiles)
{
    const auto folder = td::test::uniqueTempFolder ("presetbar");
    // Also succeeds when the folder is already there, which is the usual case, and creates it when
    // the helper only returned a free name.
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("kick.test");
    ASSERT_TRUE (existing.replaceWithText ("x"));

    source.current = 0;
    PresetBar bar (source);
    // The starting point: a factory preset is current, so the button can become enabled below only
    // through an import.
    EXPECT_FALSE (child (bar, "delete").isEnabled());

    bar.exportTo (juce::File());
    EXPECT_TRUE (source.exported.empty()) << "a dialog closed without a choice does nothing";
    bar.exportTo (folder.getChildFile ("out.test"));
    EXPECT_EQ (source.exported.size(), 1u);

    bar.importFrom (folder.getChildFile ("missing.test"));
    // A folder exists but is not a file, so it must be held back just like the missing path above.
    bar.importFrom (folder);
    EXPECT_TRUE (source.imported.empty()) << "only existing files reach the source";

    // A refused file still reaches the source once, but current stays at 0, so the delete button
    // must stay disabled.
    source.importAccepts = false;
    bar.importFrom (existing);
    EXPECT_EQ (source.imported.size(), 1u);
    EXPECT_FALSE (child (bar, "delete").isEnabled());

    // An accepted import leaves no preset current: the bar refreshes and DEL becomes available.
    source.importAccepts = true;
    bar.importFrom (existing);
    EXPECT_EQ (source.imported.size(), 2u);
    EXPECT_TRUE (child (bar, "delete").isEnabled());

    folder.deleteRecursively();
}

TEST_F (PresetBarTest, TheBarLetsGoOfTheSourceWhenDestroyed)
{
    {
        PresetBar bar (source);
        EXPECT_TRUE (static_cast<bool> (source.onChange));
    }
    // The bar's destructor has to clear the callback, since the source lives on and would
    // otherwise call into a bar that is gone.
    EXPECT_FALSE (static_cast<bool> (source.onChange));
    source.loadPreset (1); // must not reach the destroyed bar
}
