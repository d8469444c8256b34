/*
 * Turns a flat preset index, factory entries first and user files after, into parameter changes,
 * and keeps one marker on the parameter tree's root that says which preset is current. Loading a
 * factory preset edits parameters one by one, while loading or importing a file replaces the
 * tree's state as a whole. The marker is therefore written after the values, and the change
 * callback runs last. Saving goes the other way: a stripped copy of the state becomes sealed
 * bytes, then a file, then a fresh scan of the folder. Indices of user presets can shift with each
 * scan, so the marker holds a path and the index is looked up from it.
 */
#include "TdPresetManager.h"

#include "CanonicalTree.h"
#include "FactoryPresets.h"
#include "PresetFile.h"
#include "platform/Platform.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
namespace tp = td::presets;

/** Two normalised values closer than this count as the same sound. */
constexpr float modifiedTolerance = 0.0001f;

// The parameter tree stores a parameter as a PARAM child with an id and a plain value;
// isUserModified reads preset files by these names.
const juce::Identifier paramTag { "PARAM" };
const juce::Identifier idAttribute { "id" };
const juce::Identifier valueAttribute { "value" };

juce::String toJuce (std::string_view text)
{
    // A string_view need not end in a zero byte, so the length is passed along.
    return juce::String (text.data(), text.size());
}
juce::String toJuce (td::params::Handle parameter)
{
    return toJuce (parameter.id());
}

bool keptOnFactoryLoad (td::params::Handle parameter)
{
    return parameter.spec().factoryLoad == td::params::Load::kept;
}

/** The normalised value a parameter ends up holding when set to this plain value: clamped to its
    range and snapped to its step, as the parameter itself stores values. */
float heldNormalised (const juce::RangedAudioParameter& p, float plain)
{
    // With a linear range of 0 to 10 and a step of 0.5, a plain 3.3 is held as 3.5 and gives 0.35;
    // 12 is clamped to 10 and gives 1.
    return p.convertTo0to1 (p.convertFrom0to1 (p.convertTo0to1 (plain)));
}

/** One host-notified edit, as an automation gesture. */
void setAsEdit (juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost (normalised);
    p.endChangeGesture();
}

// An empty or relative string is compared as text, since juce::File expects an absolute path. This
// covers the first call of isUserModified, when referenceFile is still empty.
bool samePath (const juce::String& a, const juce::String& b)
{
    // Paths compare as the platform compares file names: ignoring case on Windows, exactly where
    // file names are case-sensitive (two presets may differ only in case there).
    if (a.isEmpty() || b.isEmpty() || ! juce::File::isAbsolutePath (a) || ! juce::File::isAbsolutePath (b))
        return a == b;
    return juce::File (a) == juce::File (b);
}
} // namespace

TdPresetManager::TdPresetManager (juce::AudioProcessor& processorToControl, juce::AudioProcessorValueTreeState& parameterTree)
    : processor (processorToControl),
      tree (parameterTree)
{
    // Filled in table order, because parameter() and isFactoryModified use a row's index directly
    // as the position in this vector.
    byRow.reserve (td::params::count);
    for (std::size_t i = 0; i < td::params::count; ++i)
    {
        auto* p = tree.getParameter (toJuce (td::params::Handle::at (i)));
        jassert (p != nullptr); // the tree is made from the table
        byRow.push_back (p);
    }
    rescan();
}

TdPresetManager::~TdPresetManager() = default;

juce::File TdPresetManager::getUserFolder()
{
    const auto config = td::platform::userConfigFolder();
    if (config.empty() || ! config.is_absolute())
        return {};
    // Goes through UTF-8 so that folder names outside ASCII survive the conversion to
    // juce::String.
    const auto utf8 = config.u8string();
    return juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (utf8.c_str()), static_cast<int> (utf8.size())))
        .getChildFile (td::platform::productFolderName)
        .getChildFile ("Presets");
}

juce::File TdPresetManager::userFileFor (const juce::String& name)
{
    const auto folder = getUserFolder();
    if (folder == juce::File())
        return {};
    // "a/b" gives "a_b.thudsmith", so a separator in the name cannot point into a subfolder. "a_b"
    // gives the same file, and saving under either name replaces it.
    return folder.getChildFile (name.replaceCharacter ('/', '_').replaceCharacter ('\\', '_') + tp::presetFileExtension);
}

void TdPresetManager::rescan()
{
    // Cleared before the folder is looked at, so a missing folder leaves only the factory presets.
    userPresets.clear();
    const auto folder = getUserFolder();
    if (folder == juce::File())
        return;
    folder.createDirectory();
    if (! folder.isDirectory())
        return;

    auto files = folder.findChildFiles (juce::File::findFiles, false, getFileWildcard());
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b)
               {
                   // Case is ignored first, and the exact path breaks ties between names such as
                   // "Kick" and "kick". Without the tie-break their order, and so their indices,
                   // could change from scan to scan.
                   const auto byUpperCase = a.getFullPathName().toUpperCase().compare (b.getFullPathName().toUpperCase());
                   return byUpperCase != 0 ? byUpperCase < 0 : a.getFullPathName().compare (b.getFullPathName()) < 0;
               });

    // Every file is read within the preset budgets (no more than budget::presetFileBytes of it),
    // so one damaged or hostile file cannot slow every instantiation; a folder of more files than
    // a library holds lists only its first ones.
    if (files.size() > static_cast<int> (td::budget::presetFolderFiles))
        files.removeRange (static_cast<int> (td::budget::presetFolderFiles), files.size());
    // Each file is decoded completely but only its name and path are kept; a file that does not
    // decode gets no index. loadPreset reads the file again.
    for (const auto& file : files)
        if (tp::readPresetFile (file, tp::presetTreeType).isValid())
            userPresets.push_back ({ file.getFileNameWithoutExtension(), file });
}

int TdPresetManager::getNumPresets() const
{
    return tp::numFactoryPresets + static_cast<int> (userPresets.size());
}

int TdPresetManager::getNumFactoryPresets() const
{
    return tp::numFactoryPresets;
}

int TdPresetManager::getCurrentIndex() const
{
    const auto& root = tree.state;
    if (root.hasProperty (factoryMarker))
    {
        // A negative factory marker falls through to the file marker. One past the table, such as
        // 20 with sixteen presets, gives -1 without looking at the file marker.
        const int factory = root.getProperty (factoryMarker);
        if (factory >= 0)
            return factory < tp::numFactoryPresets ? factory : -1;
    }

    const auto path = root.getProperty (fileMarker).toString();
    if (path.isEmpty())
        return -1;
    // The third user file, i = 2, has index 16 + 2 = 18. A path that the last scan did not list
    // gives -1.
    for (size_t i = 0; i < userPresets.size(); ++i)
        if (samePath (userPresets[i].file.getFullPathName(), path))
            return tp::numFactoryPresets + static_cast<int> (i);
    return -1;
}

juce::String TdPresetManager::getPresetName (int index) const
{
    if (index < 0 || index >= getNumPresets())
        return {};
    if (index < tp::numFactoryPresets)
        return toJuce (tp::factoryPresets()[static_cast<size_t> (index)].name);
    return userPresets[static_cast<size_t> (index - tp::numFactoryPresets)].name;
}

juce::String TdPresetManager::getCurrentPresetName() const
{
    return getPresetName (getCurrentIndex());
}

bool TdPresetManager::isFactoryPreset (int index) const
{
    return index >= 0 && index < tp::numFactoryPresets;
}

void TdPresetManager::loadPrevious()
{
    // With no current preset both directions start at preset 0. At either end of the list the call
    // does nothing; there is no wrap-around.
    const int current = getCurrentIndex();
    if (current < 0)
        loadPreset (0);
    else if (current > 0)
        loadPreset (current - 1);
}

void TdPresetManager::loadNext()
{
    const int current = getCurrentIndex();
    if (current < 0)
        loadPreset (0);
    else if (current < getNumPresets() - 1)
        loadPreset (current + 1);
}

void TdPresetManager::loadPreset (int index)
{
    if (index < 0 || index >= getNumPresets())
        return;

    if (index < tp::numFactoryPresets)
    {
        applyFactoryPreset (index);
        // Exactly one marker remains after a load: getCurrentIndex asks the factory marker first,
        // so a stale one would hide the file marker.
        tree.state.setProperty (factoryMarker, index, nullptr);
        tree.state.removeProperty (fileMarker, nullptr);
        changed();
        return;
    }

    const auto file = userPresets[static_cast<size_t> (index - tp::numFactoryPresets)].file;
    // The file may have changed or gone since the scan. If it no longer decodes, the sound and the
    // markers stay as they were and onChange is not called.
    auto presetTree = tp::readPresetFile (file, tp::presetTreeType);
    if (! presetTree.isValid())
        return;

    applyPresetTree (presetTree);
    // Must follow applyPresetTree: replacing the state discards the old root's properties, and a
    // marker set earlier would be lost with them.
    tree.state.setProperty (fileMarker, file.getFullPathName(), nullptr);
    tree.state.removeProperty (factoryMarker, nullptr);
    changed();
}

void TdPresetManager::applyFactoryPreset (int index)
{
    // Defaults go first so that nothing from the previous sound remains in rows the preset does
    // not list. Kept rows hold their value unless the preset lists them.
    for (std::size_t i = 0; i < td::params::count; ++i)
        if (const auto row = td::params::Handle::at (i); ! keptOnFactoryLoad (row))
            setAsEdit (parameter (row), parameter (row).getDefaultValue());

    // Table values are in plain units, while the host-notifying setter takes 0 to 1.
    for (const auto& [row, value] : tp::factoryPresets()[static_cast<size_t> (index)].values)
        setAsEdit (parameter (row), parameter (row).convertTo0to1 (value));
}

void TdPresetManager::applyPresetTree (juce::ValueTree presetTree)
{
    // A ValueTree is a reference to shared data, so this also changes the caller's tree; both
    // callers pass one they have just read. Stripping first keeps a file from bringing in its own
    // marker or sample.
    tp::stripNonPresetAttributes (presetTree);
    // Takes the tree's lock; parameters without a usable stored value take their defaults.
    tree.replaceState (tp::canonicalParameterTree (presetTree, processor.getParameters()));
}

bool TdPresetManager::writeCurrentPresetTo (const juce::File& file)
{
    // userFileFor returns an empty File when there is no user folder, so saving ends here in that
    // case.
    if (file == juce::File())
        return false;

    auto presetTree = tree.copyState(); // flushes the current values, under the tree's lock
    // copyState returns a separate copy, so the sample and the markers stay in the live state.
    tp::stripNonPresetAttributes (presetTree);

    juce::MemoryBlock bytes;
    try
    {
        bytes = tp::writePresetBytes (presetTree, randomSource);
    }
    catch (const tp::RandomGeneratorError&)
    {
        return false; // no nonce, no file: the old one stays as it was
    }
    if (bytes.isEmpty())
        return false;
    return tp::replaceFileWithBytes (file, bytes);
}

bool TdPresetManager::saveUserPreset (const juce::String& name)
{
    // An empty name would make a file called only ".thudsmith", hidden and nameless.
    if (name.trim().isEmpty())
        return false;

    const auto file = userFileFor (name);
    if (! writeCurrentPresetTo (file))
        return false;

    // Scanned before the marker is set and onChange runs, so that a listener asking for the
    // current index finds the new file in the list. The parameters already hold the saved values
    // and need no reload.
    rescan();
    tree.state.setProperty (fileMarker, file.getFullPathName(), nullptr);
    tree.state.removeProperty (factoryMarker, nullptr);
    changed();
    return true;
}

bool TdPresetManager::deleteCurrentPreset()
{
    // Refuses both the factory presets and -1, no current preset.
    const int current = getCurrentIndex();
    if (current < tp::numFactoryPresets)
        return false;

    // A copy, because rescan clears the vector that holds the original.
    const auto file = userPresets[static_cast<size_t> (current - tp::numFactoryPresets)].file;
    if (! file.deleteFile() || file.exists())
        return false;

    rescan();
    // Moves the marker off the deleted file; loadPreset also reports the change.
    loadPreset (0);
    return true;
}

bool TdPresetManager::exportCurrentPreset (const juce::File& file)
{
    return writeCurrentPresetTo (file);
}

bool TdPresetManager::importPresetFile (const juce::File& file)
{
    auto presetTree = tp::readPresetFile (file, tp::presetTreeType);
    if (! presetTree.isValid())
        return false;

    applyPresetTree (presetTree);
    // An imported file is not copied into the user folder, so no preset is current afterwards: the
    // index is -1 and isModified returns false.
    tree.state.removeProperty (factoryMarker, nullptr);
    tree.state.removeProperty (fileMarker, nullptr);
    changed();
    return true;
}

bool TdPresetManager::isModified()
{
    const int current = getCurrentIndex();
    if (current < 0)
        return false;
    if (current < tp::numFactoryPresets)
        return isFactoryModified (current);
    return isUserModified (userPresets[static_cast<size_t> (current - tp::numFactoryPresets)].file);
}

bool TdPresetManager::isFactoryModified (int index) const
{
    // What the load set: each row's default, then the preset's values in order (the last one counts).
    std::array<float, td::params::count> expected {};
    for (std::size_t i = 0; i < td::params::count; ++i)
        expected[i] = byRow[i]->getDefaultValue();
    // Compared as the parameter holds it; a listed value between two steps would otherwise look
    // modified straight after loading.
    for (const auto& [row, value] : tp::factoryPresets()[static_cast<size_t> (index)].values)
        expected[row.index()] = heldNormalised (parameter (row), value);

    // Kept rows are skipped, since changing one is not an edit of the preset. The tolerance
    // absorbs rounding: 0.35005 against 0.35 counts as equal, 0.3502 does not.
    for (std::size_t i = 0; i < td::params::count; ++i)
        if (! keptOnFactoryLoad (td::params::Handle::at (i)) && std::abs (byRow[i]->getValue() - expected[i]) > modifiedTolerance)
            return true;
    return false;
}

bool TdPresetManager::isUserModified (const juce::File& file)
{
    // The path and modification time act as the cache key, so repeated calls do not decrypt and
    // parse the file again. The time is taken before reading, so a later write that changes it
    // causes a new read.
    const auto time = file.getLastModificationTime().toMilliseconds();
    if (! samePath (file.getFullPathName(), referenceFile) || time != referenceTime)
    {
        // First look at this file, or it changed on disk (possibly by another program).
        referenceFile = file.getFullPathName();
        referenceTime = time;
        referenceValues.clear();
        // An unreadable file gives an invalid tree without children; the list stays empty and the
        // result is false.
        const auto stored = tp::readPresetFile (file, tp::presetTreeType);
        for (const auto& child : stored)
        {
            if (! child.hasType (paramTag) || ! child.hasProperty (idAttribute))
                continue;
            const auto row = td::params::find (child.getProperty (idAttribute).toString().toStdString());
            // Entries with an unknown id or without a usable number are skipped. Values are cached
            // in plain units and converted when compared.
            if (const auto value = tp::storedNumber (child.getProperty (valueAttribute)); row && value)
                referenceValues.emplace_back (*row, static_cast<float> (*value));
        }
    }

    for (const auto& [row, value] : referenceValues)
        if (std::abs (parameter (row).getValue() - heldNormalised (parameter (row), value)) > modifiedTolerance)
            return true;
    return false;
}

void TdPresetManager::changed()
{
    if (onChange)
        onChange();
}
