// The preset catalogue through the real processor: factory presets, user preset files in a
// private config folder, the current-preset markers, the modified rules and the preset bar's
// operations.
#include "core/OfflineRenderer.h"
#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "params/ParameterTable.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"
#include "support/ProcessorTestSupport.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>

namespace
{
namespace tp = td::presets;

/** Points the per-user config folder at a fresh temporary folder while it lives, so that tests
    never see or touch the user's own presets. */
class UserConfigSandbox
{
public:
    // Reads the old setting before replacing it. The variable belongs to the whole process, so
    // every manager constructed while this object lives resolves its folder here.
    UserConfigSandbox()
    {
        folder.createDirectory();
        // The text is copied into a std::string at once, because the pointer from getenv may
        // become invalid when setenv runs below.
        if (const char* old = std::getenv ("XDG_CONFIG_HOME"))
            previous = old;
        setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    // Puts the variable back first and deletes the folder afterwards. Sandboxes can nest: the one
    // in the fixture saves the path set by the one for the whole run and restores exactly that, so
    // they have to end in reverse order of creation.
    ~UserConfigSandbox()
    {
        if (previous)
            setenv ("XDG_CONFIG_HOME", previous->c_str(), 1);
        else
            unsetenv ("XDG_CONFIG_HOME");
        folder.deleteRecursively();
    }

    // Only builds the path and creates nothing. The first test checks that it equals
    // TdPresetManager::getUserFolder(); if the two differed, files written here would never show
    // up in a scan.
    juce::File presetFolder() const { return folder.getChildFile ("Thudsmith").getChildFile ("Presets"); }

    // Public because some tests put files beside the preset folder, where a scan does not list
    // them.
    juce::File folder = td::test::uniqueTempFolder ("thudsmith-config");

private:
    // Empty means the variable was not set at all, which differs from being set to an empty text;
    // the destructor then removes it instead of assigning something.
    std::optional<std::string> previous;
};

/** Every processor of this test binary (and the command-line tool it starts) scans a private folder. */
class SandboxForTheWholeRun final : public ::testing::Environment
{
public:
    // The sandbox is made here and not in a constructor, so the environment changes when the tests
    // start running and not during static initialisation.
    void SetUp() override { sandbox = std::make_unique<UserConfigSandbox>(); }
    void TearDown() override { sandbox.reset(); }

private:
    std::unique_ptr<UserConfigSandbox> sandbox;
};

// The variable exists only so that the registration runs before main. GoogleTest takes ownership
// of the environment object, so it must not be deleted here.
[[maybe_unused]] const auto* const sandboxForTheWholeRun = ::testing::AddGlobalTestEnvironment (new SandboxForTheWholeRun);

// Throws on an unknown id, so a misspelt name ends the test with that name in the message instead
// of dereferencing null.
juce::RangedAudioParameter& param (ThudsmithAudioProcessor& processor, const juce::String& id)
{
    auto* p = processor.getParameterTree().getParameter (id);
    if (p == nullptr)
        throw std::runtime_error ("no parameter " + id.toStdString());
    return *p;
}

using tdtest::set;

// getValue() is normalised to 0..1; converting it gives the parameter's own units, so tests can
// compare with numbers such as 55 for "kick_tune".
float plain (ThudsmithAudioProcessor& processor, const juce::String& id)
{
    auto& p = param (processor, id);
    return p.convertFrom0to1 (p.getValue());
}

// getParameters() returns base class pointers. The cast keeps those with an id and a range, which
// the tests need; the processor still owns them.
std::vector<juce::RangedAudioParameter*> rangedParameters (ThudsmithAudioProcessor& processor)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            result.push_back (ranged);
    return result;
}

// Values are texts, as the callers need to store things like "inf" or "nan" that a numeric
// argument would not express plainly. A different type gives a tree with the wrong root.
juce::ValueTree presetTree (std::initializer_list<std::pair<const char*, const char*>> values, const char* type = "Parameters")
{
    juce::ValueTree tree (type);
    for (const auto& [id, value] : values)
        tree.appendChild (juce::ValueTree ("PARAM", { { "id", id }, { "value", value } }), nullptr);
    return tree;
}

// Returns void because ASSERT_TRUE leaves the function by a plain return. A failure here is
// recorded but ends only this helper, not the test that called it.
void writePreset (const juce::File& file, const juce::ValueTree& tree)
{
    ASSERT_TRUE (tp::replaceFileWithBytes (file, tp::writePresetBytes (tree))) << file.getFullPathName();
}

// The result of loading is not checked: a file that cannot be read gives an empty or partial
// block, so callers compare or reuse the bytes only for files they have just written.
juce::MemoryBlock contents (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty preset folder
// of its own, a new processor and a counter at zero.
class PresetManager : public ::testing::Test
{
protected:
    PresetManager()
    {
        // Installed once the processor is complete, so anything announced during its construction
        // is not counted.
        presets.onChange = [this] { ++changes; };
    }

    // A missing property reads as a void var, which converts to 0, the same number as the first
    // factory preset. hasMarker() tells the two cases apart.
    juce::var marker (const juce::Identifier& name) { return processor.getParameterTree().state.getProperty (name); }
    bool hasMarker (const juce::Identifier& name) { return processor.getParameterTree().state.hasProperty (name); }

    UserConfigSandbox sandbox; // before the processor: its manager scans the folder when constructed
    ThudsmithAudioProcessor processor;
    // Refers into the processor, so it has to be declared after it.
    TdPresetManager& presets = processor.getPresetManager();
    int changes = 0;
};
} // namespace

// Fixes the layout the other tests build on: factory presets take indexes 0 to 15, so the first
// user preset is 16.
TEST_F (PresetManager, FreshInstanceHasSixteenFactoryPresetsWithInitCurrent)
{
    const juce::StringArray names { "INIT / DEFAULT", "ROCK / DRY STUDIO", "ROCK / BIG ROOM", "METAL / CLICK", "METAL / BLAST",  "808 / LONG SUB",
                                    "808 / DIRTY",    "HIPHOP / BOOM",     "EDM / PUNCH",     "POP / TIGHT",   "JAZZ / FEATHER", "JAZZ / OPEN HEAD",
                                    "LO-FI / DUSTY",  "LO-FI / CASSETTE",  "FX / DROP",       "FX / ZAP" };
    EXPECT_EQ (presets.getNumFactoryPresets(), 16);
    EXPECT_EQ (presets.getNumPresets(), 16);
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ (presets.getPresetName (i), names[i]);
        EXPECT_TRUE (presets.isFactoryPreset (i));
    }
    // -1 is also what getCurrentIndex() returns when no preset is current, and 16 is one past the
    // end, so both must be harmless to look up.
    for (const int outside : { -1, 16, 1000 })
    {
        EXPECT_EQ (presets.getPresetName (outside), "");
        EXPECT_FALSE (presets.isFactoryPreset (outside));
    }

    EXPECT_EQ (presets.getCurrentIndex(), 0);
    EXPECT_EQ (presets.getCurrentPresetName(), "INIT / DEFAULT");
    EXPECT_EQ (static_cast<int> (marker (TdPresetManager::factoryMarker)), 0);
    EXPECT_FALSE (hasMarker (TdPresetManager::fileMarker));
    EXPECT_FALSE (presets.isModified());
    EXPECT_TRUE (presets.supportsPresetFiles());
    EXPECT_EQ (presets.getFileWildcard(), "*.thudsmith");
    EXPECT_TRUE (sandbox.presetFolder().isDirectory()) << "the user folder is created";
    EXPECT_EQ (TdPresetManager::getUserFolder(), sandbox.presetFolder());
}

TEST_F (PresetManager, FactoryPresetsResetAllButSampleParametersThenSetTheirValues)
{
    // One normalised value for every parameter, so that a parameter the load forgets to reset
    // stays visibly off its default.
    constexpr float scrambled = 0.37f;
    for (int index = 0; index < 16; ++index)
    {
        std::map<juce::String, float> before;
        for (auto* p : rangedParameters (processor))
        {
            p->setValueNotifyingHost (scrambled);
            // Records what the parameter reports after the change and not 0.37 itself, since a
            // stepped or two-way parameter may settle on a neighbouring value.
            before[p->getParameterID()] = p->getValue();
        }
        // Cleared after the scrambling, so the count below covers the load alone: one
        // announcement, however many parameters it moves.
        changes = 0;

        presets.loadPreset (index);
        EXPECT_EQ (changes, 1);
        EXPECT_EQ (presets.getCurrentIndex(), index);
        EXPECT_EQ (static_cast<int> (marker (TdPresetManager::factoryMarker)), index);
        EXPECT_FALSE (hasMarker (TdPresetManager::fileMarker));
        EXPECT_FALSE (presets.isModified()) << index;

        const auto& listed = tp::factoryPresets()[static_cast<size_t> (index)].values;
        for (auto* p : rangedParameters (processor))
        {
            const auto id = p->getParameterID();
            // The id is a view with a length, so the String is built from pointer and size and
            // does not rely on a terminating zero.
            const auto entry = std::find_if (listed.begin(), listed.end(),
                                             [&] (const auto& v) { return juce::String (v.parameter.id().data(), v.parameter.id().size()) == id; });
            // Three cases, tested in this order: sample parameters keep the scrambled value,
            // listed ones take the table's value in their own units, and the rest return to their
            // default, compared on the 0..1 scale.
            if (id.startsWith ("sample_"))
                EXPECT_EQ (p->getValue(), before[id]) << index << " " << id;
            else if (entry != listed.end())
                EXPECT_NEAR (p->convertFrom0to1 (p->getValue()), entry->value, 0.006f) << index << " " << id; // half a 0.01 step
            else
                EXPECT_NEAR (p->getValue(), p->getDefaultValue(), 1.0e-6f) << index << " " << id;
        }
    }
}

// The previous test compares the loader with the same table the loader uses, so a wrong number in
// the table would pass there. These literals pin a selection of the numbers independently.
TEST_F (PresetManager, FactoryRowsHoldTheirPublishedValues)
{
    struct Row
    {
        int index;
        std::vector<std::pair<const char*, float>> values;
    };
    // The numbers of preset 0 return in later tests: "kick_tune" is 55 after a deletion, and
    // "drive" 18 and "room_mix" 6 are what a user file without a usable value falls back to.
    const std::vector<Row> rows {
        { 0, { { "kick_tune", 55 }, { "drive", 18 }, { "room_mix", 6 } } },
        { 5, { { "out_level", -1.7f }, { "kick_tune", 45 }, { "kick_decay", 1400 }, { "sub_decay", 1.6f }, { "body_drive", 0.05f } } },
        { 9,
          { { "kick_tune", 57 },
            { "kick_decay", 240 },
            { "kick_punch", 22 },
            { "beater_level", -18 },
            { "trans_sustain", -30 },
            { "room_mix", 0 },
            { "phrase_swing", 0 } } },
        { 12, { { "wear", 60 }, { "wear_span", 16 }, { "eq_low_cut", 30 }, { "eq_tilt", -6 } } },
        { 15,
          { { "out_level", -4.2f },
            { "kick_tune", 70 },
            { "body_pitch_time", 6 },
            { "beater_snap", 0.88f },
            { "eq_presence_freq", 6000 },
            { "eq_presence_gain", 6 } } },
    };
    for (const auto& row : rows)
    {
        presets.loadPreset (row.index);
        for (const auto& [id, value] : row.values)
            EXPECT_NEAR (plain (processor, id), value, 0.006f) << row.index << " " << id;
    }
}

// The modified state follows from comparing current values with the preset, not from remembering
// that something was edited. That is why setting "drive" to 19 and back to 18 ends as unmodified.
TEST_F (PresetManager, FactoryModifiedIgnoresSampleParametersOnly)
{
    // Index 9 lists "kick_tune" but neither "drive" nor "body_curve", so both kinds of comparison
    // can be tried on one preset.
    presets.loadPreset (9); // "POP / TIGHT"
    ASSERT_FALSE (presets.isModified());

    set (processor, "sample_level", -20.0f);
    set (processor, "sample_graft", 120.0f);
    EXPECT_FALSE (presets.isModified()) << "sample_ parameters are not part of a factory preset";

    set (processor, "drive", 19.0f); // 1 % from the default 18
    EXPECT_TRUE (presets.isModified());
    set (processor, "drive", 18.0f);
    EXPECT_FALSE (presets.isModified());

    set (processor, "body_curve", 0.6f); // not listed: compared with its default
    EXPECT_TRUE (presets.isModified());
    set (processor, "body_curve", 0.5f);
    set (processor, "kick_tune", 58.0f); // listed: compared with the listed 57
    EXPECT_TRUE (presets.isModified());
}

// Both kinds of slash become an underscore, so "AB/CD" and "AB\CD" lead to AB_CD.thudsmith. The
// second save therefore replaces the first, and the count stays at 16 + 1 = 17.
TEST_F (PresetManager, SavingReplacesSlashesMakesTheFileCurrentAndOverwrites)
{
    set (processor, "kick_tune", 70.0f);
    auto& state = processor.getParameterTree().state;
    // These are properties on the root of the live state. Saving has to drop them along with the
    // two markers, which the check for zero properties on the stored root confirms.
    for (const auto* name : { "sampleData", "samplePath", "sampleName", "sampleHz", "phraseLocks" })
        state.setProperty (name, "x", nullptr); // never part of a preset file

    ASSERT_TRUE (presets.saveUserPreset ("AB/CD"));
    const auto file = sandbox.presetFolder().getChildFile ("AB_CD.thudsmith");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (presets.getNumPresets(), 17);
    EXPECT_EQ (presets.getCurrentIndex(), 16);
    EXPECT_EQ (presets.getCurrentPresetName(), "AB_CD");
    EXPECT_FALSE (presets.isFactoryPreset (16));
    EXPECT_EQ (marker (TdPresetManager::fileMarker).toString(), file.getFullPathName());
    EXPECT_FALSE (hasMarker (TdPresetManager::factoryMarker));
    EXPECT_FALSE (presets.isModified());

    const auto stored = tp::readPresetFile (file, tp::presetTreeType);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getNumProperties(), 0) << "no sample, locks or markers in a preset";
    // One child per parameter, sample parameters included. A user preset thus covers more than a
    // factory preset, and its modified rule differs accordingly.
    EXPECT_EQ (stored.getNumChildren(), static_cast<int> (rangedParameters (processor).size()));

    set (processor, "kick_tune", 80.0f);
    ASSERT_TRUE (presets.saveUserPreset ("AB\\CD")); // the same file
    EXPECT_EQ (presets.getNumPresets(), 17);
    const auto again = tp::readPresetFile (file, tp::presetTreeType);
    EXPECT_EQ (again.getChildWithProperty ("id", "kick_tune")["value"].toString().getFloatValue(), 80.0f);

    // Whitespace alone is refused before any file appears, so the list keeps its length.
    EXPECT_FALSE (presets.saveUserPreset ("  ")) << "a blank name would make a nameless hidden file";
    EXPECT_EQ (presets.getNumPresets(), 17);
}

TEST_F (PresetManager, UserPresetsAreListedCaseInsensitivelyAndOnlyWhenReadable)
{
    const auto folder = sandbox.presetFolder();
    const auto good = presetTree ({ { "kick_tune", "60" } });
    // The order of creation is not the expected order, and the case is mixed: a plain byte sort
    // would give A, C, a2, b. The entry in "sub" shows that the scan does not descend, and "d.txt"
    // that the extension counts.
    for (const auto* name : { "b.thudsmith", "C.thudsmith", "A.thudsmith", "a2.thudsmith", "sub/deeper.thudsmith", "d.txt" })
        writePreset (folder.getChildFile (name), good);
    // Opens like any preset file but has a root of another type, so it must be left out for its
    // content and not for a damaged container.
    writePreset (folder.getChildFile ("other.thudsmith"), presetTree ({ { "kick_tune", "60" } }, "Other"));
    folder.getChildFile ("broken.thudsmith").replaceWithText ("not a preset");
    // A folder whose name matches the wildcard must not be taken for a file.
    folder.getChildFile ("dir.thudsmith").createDirectory();

    presets.rescan();
    juce::StringArray listed;
    for (int i = 16; i < presets.getNumPresets(); ++i)
        listed.add (presets.getPresetName (i));
    EXPECT_EQ (listed, juce::StringArray ({ "A", "a2", "b", "C" }));

    // A new instance finds the same list when it is constructed.
    ThudsmithAudioProcessor second;
    // 16 factory presets plus the four listed files make 20, so the last index is 19.
    EXPECT_EQ (second.getPresetManager().getNumPresets(), 20);
    EXPECT_EQ (second.getPresetManager().getPresetName (19), "C");
}

TEST_F (PresetManager, TheScanSkipsHostileFilesAndListsAtMostTheFolderBudget)
{
    const auto folder = sandbox.presetFolder();
    writePreset (folder.getChildFile ("good.thudsmith"), presetTree ({ { "kick_tune", "60" } }));

    // The shapes that once made every instantiation wait: millions of entities packed into a few
    // kilobytes, a root in capitals, a preset file larger than a preset may be.
    const auto sealText = [] (const juce::String& text)
    {
        // Wraps any text in a properly compressed and sealed container. The scan can open it like
        // a real preset, so a refusal must come from the text inside.
        const auto payload = tp::compressPresetText (text);
        const auto key = tp::PresetKey::fromBuildSetting();
        const auto sealed = tp::sealPresetContainer (tp::thudsmithProduct, key, tp::asBytes (payload));
        return juce::MemoryBlock (sealed.data(), sealed.size());
    };
    // 2,500,000 repeats of five characters make about 12.5 million characters of text, which
    // compress very well because they are all alike.
    const auto hostile = sealText ("<Parameters note=\"" + juce::String::repeatedString ("&amp;", 2500000) + "\"/>");
    folder.getChildFile ("entities.thudsmith").replaceWithData (hostile.getData(), hostile.getSize());
    const auto capitals = sealText ("<PARAMETERS><PARAM id=\"kick_tune\" value=\"60\"/></PARAMETERS>");
    folder.getChildFile ("capitals.thudsmith").replaceWithData (capitals.getData(), capitals.getSize());
    {
        // Moving to the limit and writing one byte gives a file of exactly presetFileBytes + 1
        // bytes without filling it by hand. The inner scope closes the stream, so the size is
        // final before the rescan.
        juce::FileOutputStream big (folder.getChildFile ("huge.thudsmith"));
        big.setPosition (static_cast<juce::int64> (td::budget::presetFileBytes));
        big.writeByte (0);
    }
    presets.rescan();
    ASSERT_EQ (presets.getNumPresets(), 17);
    EXPECT_EQ (presets.getPresetName (16), "good");

    // Exactly the folder budget of files: all listed. One more: the first ones in sorted order.
    const auto good = contents (folder.getChildFile ("good.thudsmith"));
    // Removed so that the folder holds exactly the budget after the loop; leftovers would use up
    // places. The bytes of the good file were read just before.
    for (const auto* name : { "good.thudsmith", "entities.thudsmith", "capitals.thudsmith", "huge.thudsmith" })
        folder.getChildFile (name).deleteFile();
    // Padding to five digits makes the order by name equal to the order by number: p00009 comes
    // before p00010, whereas p9 would sort after p10.
    const auto numbered = [] (std::size_t i) { return "p" + juce::String (static_cast<int> (i)).paddedLeft ('0', 5); };
    for (std::size_t i = 0; i < td::budget::presetFolderFiles; ++i)
        folder.getChildFile (numbered (i) + ".thudsmith").replaceWithData (good.getData(), good.getSize());
    const int all = 16 + static_cast<int> (td::budget::presetFolderFiles);
    presets.rescan();
    ASSERT_EQ (presets.getNumPresets(), all);
    EXPECT_EQ (presets.getPresetName (all - 1), numbered (td::budget::presetFolderFiles - 1));

    // This name sorts after all the others, so it is the one to be dropped, and the last listed
    // name stays the one numbered budget - 1.
    folder.getChildFile (numbered (td::budget::presetFolderFiles) + ".thudsmith").replaceWithData (good.getData(), good.getSize());
    presets.rescan();
    ASSERT_EQ (presets.getNumPresets(), all);
    EXPECT_EQ (presets.getPresetName (all - 1), numbered (td::budget::presetFolderFiles - 1));
}

TEST_F (PresetManager, UserModifiedComparesWithTheFileAndNoticesOutsideChanges)
{
    // "sample_level" is chosen because a factory preset ignores it: loading preset 0 below leaves
    // it alone, while the user file stores and compares it.
    set (processor, "sample_level", -3.0f);
    ASSERT_TRUE (presets.saveUserPreset ("mine"));
    presets.loadPreset (0);
    presets.loadPreset (16);
    ASSERT_EQ (presets.getCurrentPresetName(), "mine");
    EXPECT_FALSE (presets.isModified());

    set (processor, "sample_level", -9.0f);
    EXPECT_TRUE (presets.isModified()) << "the file stores sample_level";
    set (processor, "sample_level", -3.0f);
    EXPECT_FALSE (presets.isModified());

    // Another program rewrites the file: only kick_tune is stored now, at another value.
    const auto file = sandbox.presetFolder().getChildFile ("mine.thudsmith");
    const auto before = file.getLastModificationTime();
    writePreset (file, presetTree ({ { "kick_tune", "90" } }));
    // Two writes within one test may carry the same time stamp on a coarse file system. Moving it
    // five seconds ahead makes the rewrite visible to a check that goes by time.
    file.setLastModificationTime (before + juce::RelativeTime::seconds (5.0));
    EXPECT_TRUE (presets.isModified());
    set (processor, "kick_tune", 90.0f);
    // 77 is far from the default 18, so treating the missing entry as a default would report a
    // change. Loading does fall back to defaults for missing entries; the comparison does not.
    set (processor, "drive", 77.0f);
    EXPECT_FALSE (presets.isModified()) << "parameters missing from the file are not compared";

    // A file that no longer reads counts as not modified.
    file.replaceWithText ("damaged");
    file.setLastModificationTime (before + juce::RelativeTime::seconds (10.0));
    // Differs from the 90 last read from the file, so comparing with remembered contents would
    // answer true here.
    set (processor, "kick_tune", 40.0f);
    EXPECT_FALSE (presets.isModified());
}

TEST_F (PresetManager, LoadingAUserPresetReplacesTheStateAndUsesDefaultsForMissingValues)
{
    const auto file = sandbox.presetFolder().getChildFile ("crafted.thudsmith");
    auto crafted = presetTree ({ { "kick_tune", "70" }, { "sample_level", "-12" }, { "room_mix", "inf" } });
    crafted.appendChild (juce::ValueTree ("OTHER", { { "id", "drive" }, { "value", "nan" } }), nullptr); // found by id alone
    writePreset (file, crafted);
    presets.rescan();
    // These three are moved off their defaults first; otherwise a load that skipped missing or
    // unusable values would still pass.
    set (processor, "body_curve", 0.9f);
    set (processor, "drive", 50.0f);
    set (processor, "room_mix", 50.0f);
    changes = 0;

    presets.loadPreset (16);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (presets.getCurrentPresetName(), "crafted");
    EXPECT_EQ (marker (TdPresetManager::fileMarker).toString(), file.getFullPathName());
    EXPECT_FALSE (hasMarker (TdPresetManager::factoryMarker));
    EXPECT_NEAR (plain (processor, "kick_tune"), 70.0f, 0.006f);
    EXPECT_NEAR (plain (processor, "sample_level"), -12.0f, 0.006f);
    EXPECT_NEAR (plain (processor, "body_curve"), 0.5f, 0.006f) << "missing: default";
    EXPECT_NEAR (plain (processor, "drive"), 18.0f, 0.006f) << "not a number: default";
    EXPECT_NEAR (plain (processor, "room_mix"), 6.0f, 0.006f) << "infinite: default";
    // Covers every parameter, since a single NaN or infinity accepted from a file could spread
    // through later calculations.
    for (auto* p : rangedParameters (processor))
        EXPECT_TRUE (std::isfinite (p->getValue())) << p->getParameterID();

    // A listed file that went away: nothing changes and nothing is announced.
    presets.loadPreset (0);
    file.deleteFile();
    changes = 0;
    presets.loadPreset (16);
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (presets.getCurrentIndex(), 0);
}

// With the two saved files the indexes run from 0 to 17: "one" is 16 and "two" is 17, so stepping
// also crosses from factory to user presets.
TEST_F (PresetManager, NextAndPreviousStopAtBothEnds)
{
    for (const auto* name : { "one", "two" })
        ASSERT_TRUE (presets.saveUserPreset (name));
    presets.loadPreset (0);
    changes = 0;

    presets.loadPrevious();
    EXPECT_EQ (presets.getCurrentIndex(), 0);
    EXPECT_EQ (changes, 0) << "no wrap-around, nothing loaded";

    presets.loadPreset (15);
    presets.loadNext();
    EXPECT_EQ (presets.getCurrentPresetName(), "one");
    presets.loadNext();
    EXPECT_EQ (presets.getCurrentIndex(), 17);
    changes = 0;
    presets.loadNext();
    EXPECT_EQ (presets.getCurrentIndex(), 17);
    EXPECT_EQ (changes, 0);
    presets.loadPrevious();
    EXPECT_EQ (presets.getCurrentPresetName(), "one");

    // Each pass removes the markers again, because the load in the pass before has set one. From
    // -1, stepping forward reaches 0 by plain addition, but stepping back needs a case of its own.
    for (const bool forward : { true, false })
    {
        processor.getParameterTree().state.removeProperty (TdPresetManager::fileMarker, nullptr);
        processor.getParameterTree().state.removeProperty (TdPresetManager::factoryMarker, nullptr);
        ASSERT_EQ (presets.getCurrentIndex(), -1);
        forward ? presets.loadNext() : presets.loadPrevious();
        EXPECT_EQ (presets.getCurrentIndex(), 0) << "with no preset both load the first";
    }

    // With 18 entries the last valid index is 17, so 18 is the first one past the end.
    presets.loadPreset (18);
    presets.loadPreset (-1);
    EXPECT_EQ (presets.getCurrentIndex(), 0) << "indexes outside the list are ignored";
}

TEST_F (PresetManager, ExportKeepsTheCurrentPresetAndImportLeavesNone)
{
    presets.loadPreset (3); // "METAL / CLICK"
    // An edit on top of the preset, so the export can be seen to write the live value 61 and not
    // the preset's own.
    set (processor, "drive", 61.0f);
    changes = 0;

    const auto exported = sandbox.folder.getChildFile ("exports/click.thudsmith");
    ASSERT_TRUE (presets.exportCurrentPreset (exported));
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (presets.getCurrentPresetName(), "METAL / CLICK");
    EXPECT_EQ (presets.getNumPresets(), 16) << "an export is not a user preset";
    const auto stored = tp::readPresetFile (exported, tp::presetTreeType);
    ASSERT_TRUE (stored.isValid());
    EXPECT_EQ (stored.getNumProperties(), 0);
    EXPECT_EQ (stored.getChildWithProperty ("id", "drive")["value"].toString().getFloatValue(), 61.0f);

    // Moved away from 61, so the value found after the import must come from the file.
    set (processor, "drive", 5.0f);
    ASSERT_TRUE (presets.importPresetFile (exported));
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (presets.getCurrentIndex(), -1);
    EXPECT_EQ (presets.getCurrentPresetName(), "") << "the bar shows (no preset)";
    EXPECT_FALSE (hasMarker (TdPresetManager::factoryMarker));
    EXPECT_FALSE (hasMarker (TdPresetManager::fileMarker));
    EXPECT_NEAR (plain (processor, "drive"), 61.0f, 0.006f);
    // With no current preset there is nothing to compare with, which counts as unmodified.
    EXPECT_FALSE (presets.isModified());
    EXPECT_EQ (presets.getNumPresets(), 16) << "the imported file is not copied";

    const auto broken = sandbox.folder.getChildFile ("broken.thudsmith");
    broken.replaceWithText ("no");
    // Three ways to fail: a file that does not read as a preset, a path that does not exist, and a
    // folder.
    for (const auto& bad : { broken, sandbox.folder.getChildFile ("missing.thudsmith"), sandbox.folder })
    {
        // Set again in every pass, so an import that touched the state before failing would show.
        set (processor, "drive", 7.0f);
        changes = 0;
        EXPECT_FALSE (presets.importPresetFile (bad)) << bad.getFullPathName();
        EXPECT_EQ (changes, 0);
        EXPECT_NEAR (plain (processor, "drive"), 7.0f, 0.006f);
    }
}

TEST_F (PresetManager, DeletingTheCurrentUserPresetLeavesInitCurrent)
{
    // A new instance has factory preset 0 current, so this covers the refusal for factory presets.
    // Removing the marker next gives the case with no current preset.
    EXPECT_FALSE (presets.deleteCurrentPreset()) << "a factory preset";
    processor.getParameterTree().state.removeProperty (TdPresetManager::factoryMarker, nullptr);
    EXPECT_FALSE (presets.deleteCurrentPreset()) << "no preset";

    // 99 has to return to 55 after the deletion, which proves that preset 0 is really loaded and
    // not merely marked as current.
    set (processor, "kick_tune", 99.0f);
    ASSERT_TRUE (presets.saveUserPreset ("gone"));
    const auto file = sandbox.presetFolder().getChildFile ("gone.thudsmith");
    changes = 0;
    ASSERT_TRUE (presets.deleteCurrentPreset());
    EXPECT_FALSE (file.exists());
    EXPECT_EQ (presets.getNumPresets(), 16);
    EXPECT_EQ (presets.getCurrentPresetName(), "INIT / DEFAULT");
    EXPECT_NEAR (plain (processor, "kick_tune"), 55.0f, 0.006f);
    // Only a lower bound: the test requires that the deletion is announced, not how many
    // announcements it takes.
    EXPECT_GE (changes, 1);
}

TEST_F (PresetManager, FailedSavesLeaveTheOldFileAndTheMarkersAlone)
{
    set (processor, "kick_tune", 66.0f);
    ASSERT_TRUE (presets.saveUserPreset ("keep"));
    const auto file = sandbox.presetFolder().getChildFile ("keep.thudsmith");
    const auto before = contents (file);

    set (processor, "kick_tune", 88.0f);
    // Writing a preset needs random bytes, so a source that reports failure makes saving and
    // exporting fail on demand. The old file must then keep its bytes, not the new value 88.
    presets.setRandomSource ([] (void*, size_t) { return false; });
    changes = 0;
    EXPECT_FALSE (presets.saveUserPreset ("keep"));
    EXPECT_EQ (contents (file), before);
    EXPECT_EQ (presets.getCurrentPresetName(), "keep");
    EXPECT_EQ (changes, 0);
    const auto exported = sandbox.folder.getChildFile ("out.thudsmith");
    EXPECT_FALSE (presets.exportCurrentPreset (exported));
    EXPECT_FALSE (exported.exists());

    // The working source has to return first, or the next save would fail for lack of random bytes
    // and say nothing about the folder in the way.
    presets.setRandomSource (tp::systemRandom());
    sandbox.presetFolder().getChildFile ("blocked.thudsmith").createDirectory();
    EXPECT_FALSE (presets.saveUserPreset ("blocked")) << "a folder is in the way";
    EXPECT_EQ (presets.getCurrentPresetName(), "keep");
    // Counts files only, so the "blocked" folder is left out and "keep.thudsmith" is the one that
    // remains.
    EXPECT_EQ (sandbox.presetFolder().getNumberOfChildFiles (juce::File::findFiles), 1) << "no temporary left behind";
}

TEST_F (PresetManager, CurrentPresetTravelsWithThePluginState)
{
    ASSERT_TRUE (presets.saveUserPreset ("travel"));
    // One factory preset and one user preset, as the two are remembered by different markers: an
    // index and a file path.
    for (const int index : { 7, 16 })
    {
        presets.loadPreset (index);
        juce::MemoryBlock state;
        processor.getStateInformation (state);

        // Built while the sandbox still holds the saved file, so its scan finds the preset the
        // path refers to. It starts at index 0, so neither expected index can be there by chance.
        ThudsmithAudioProcessor reopened;
        reopened.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
        EXPECT_EQ (reopened.getPresetManager().getCurrentIndex(), index);
        EXPECT_EQ (reopened.getPresetManager().getCurrentPresetName(), presets.getPresetName (index));
    }
}

TEST_F (PresetManager, FreshInstanceSoundsLikeFactoryPresetZero)
{
    juce::MidiBuffer events;
    events.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (110)), 64);
    td::RenderSettings settings;
    settings.numSamples = 24000;

    ThudsmithAudioProcessor fresh;
    const auto expected = td::renderOffline (fresh, events, settings);
    // Two silent renders would also be equal, so the reference must contain an audible hit before
    // the comparison means anything.
    ASSERT_GT (expected.getMagnitude (0, 0, expected.getNumSamples()), 0.05f);

    ThudsmithAudioProcessor changed;
    for (const auto& [id, value] : { std::pair { "kick_tune", 80.0f },
                                     { "drive", 70.0f },
                                     { "kick_decay", 900.0f },
                                     { "room_mix", 40.0f },
                                     { "beater_level", -30.0f },
                                     { "flux", 80.0f },
                                     { "timing_mode", 1.0f } })
        set (changed, id, value);
    const auto different = td::renderOffline (changed, events, settings);
    ASSERT_FALSE (different.getMagnitude (0, 0, 24000) == expected.getMagnitude (0, 0, 24000)) << "the changes must be audible";

    // The same instance has already rendered with other settings. Matching the fresh one therefore
    // also requires that nothing from that render, such as a tail, carries over into the next.
    changed.getPresetManager().loadPreset (0);
    const auto restored = td::renderOffline (changed, events, settings);
    // Compares exactly, without a tolerance. ASSERT stops at the first difference, where EXPECT
    // could report up to 2 x 24000 = 48000 of them.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < settings.numSamples; ++i)
            ASSERT_EQ (restored.getSample (c, i), expected.getSample (c, i)) << "channel " << c << ", sample " << i;
}
