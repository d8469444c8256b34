/*
 * Runs a preset browser as one row of child controls with three modes. Loading, saving, deleting
 * and file transfer are passed on to the PresetSource, which reports back through onChange and so
 * through refresh; its modified flag is polled instead and cached in lastModified. showMode is the
 * one place here that changes the mode and swaps the visible children, and both naming and
 * confirming end there by returning to browsing. buildMenu and handleMenuResult share one scheme
 * of item IDs, so a change to one needs the matching change in the other.
 */
#include "PresetBar.h"

#include "BrightoakTheme.h"

namespace brightoak
{
namespace
{
constexpr int pollHz = 8;

// Layout (pixels): a 28-pixel row, right-aligned, 6 pixels between its pieces.
constexpr int rowHeight = 28;
constexpr int tallestFullHeightBar = 36;
// Everything in the row except the display: two chevrons, two stamps and four gaps, 2 * 22 + 2 *
// 50 + 4 * 6 = 168. Keep it in step with the widths below, because resized right-aligns the row
// with it.
constexpr int fixedRowWidth = 168;
constexpr int minimumDisplayWidth = 120;
constexpr int chevronWidth = 22;
constexpr int stampWidth = 50;
constexpr int gap = 6;

constexpr float fieldFontHeight = 12.5f;
constexpr juce::uint32 fieldBase = 0xff0a0a0b;
constexpr float fieldDarken = 0.15f;
constexpr float fieldOutlineAlpha = 0.65f;
constexpr float fieldHighlightAlpha = 0.3f;
constexpr int fieldLeftIndent = 8;
constexpr int fieldTopIndent = 4;
constexpr juce::uint32 promptColour = 0xffe04848;

constexpr int menuItemHeight = 22;
constexpr const char* noPresetName = "(no preset)";
constexpr const char* fallbackFileName = "preset";

juce::String numbered (const char* prefix, int number)
{
    // Pads to two digits but never cuts: 7 gives "F07" and 120 gives "F120".
    return prefix + juce::String (number).paddedLeft ('0', 2);
}

juce::File documentsFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
}
} // namespace

PresetBar::PresetBar (PresetSource& presetSource)
    : source (presetSource)
{
    const juce::Component::SafePointer<PresetBar> safeThis (this);

    previous.onClick = [this] { source.loadPrevious(); };
    next.onClick = [this] { source.loadNext(); };
    save.onClick = [this] { enterNaming(); };
    remove.onClick = [this] { enterConfirming(); };
    yes.onClick = [this] { confirmDelete(); };
    no.onClick = [this] { showMode (Mode::browsing); };

    display.setComponentID ("display");
    previous.setComponentID ("previous");
    next.setComponentID ("next");
    save.setComponentID ("save");
    remove.setComponentID ("delete");
    yes.setComponentID ("yes");
    no.setComponentID ("no");
    nameField.setComponentID ("nameField");
    prompt.setComponentID ("prompt");

    addAndMakeVisible (display);
    addAndMakeVisible (previous);
    addAndMakeVisible (next);
    addAndMakeVisible (save);
    addAndMakeVisible (remove);
    // Added hidden, to match the initial browsing mode; the constructor makes no showMode call.
    addChildComponent (yes);
    addChildComponent (no);
    addChildComponent (nameField);
    addChildComponent (prompt);

    const juce::Colour accent (BrightoakTheme::colours::accent);
    nameField.setFont (BrightoakTheme::sansBoldFont (fieldFontHeight));
    nameField.setColour (juce::TextEditor::backgroundColourId, juce::Colour (fieldBase).darker (fieldDarken));
    nameField.setColour (juce::TextEditor::textColourId, juce::Colour (BrightoakTheme::colours::bodyText));
    nameField.setColour (juce::TextEditor::outlineColourId, accent.withAlpha (fieldOutlineAlpha));
    nameField.setColour (juce::TextEditor::focusedOutlineColourId, accent);
    nameField.setColour (juce::TextEditor::highlightColourId, accent.withAlpha (fieldHighlightAlpha));
    nameField.setIndents (fieldLeftIndent, fieldTopIndent);
    // Vertically centred like the display's name, whatever the row height.
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.onReturnKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->commitNaming();
    };
    nameField.onEscapeKey = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->cancelNaming();
    };
    nameField.onFocusLost = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->cancelNaming();
    };

    prompt.setFont (BrightoakTheme::sansBoldFont (fieldFontHeight));
    prompt.setColour (juce::Label::textColourId, juce::Colour (promptColour));
    prompt.setJustificationType (juce::Justification::centredLeft);

    // Takes over the source's change callback, replacing whatever was assigned before, so a source
    // can notify only one bar at a time.
    source.onChange = [safeThis]
    {
        if (safeThis != nullptr)
            safeThis->refresh();
    };
    // Read before the timer starts, so the first paint already has the right star and the first
    // poll repaints only on a real change.
    lastModified = source.isModified();
    refresh();
    startTimerHz (pollHz);
}

PresetBar::~PresetBar()
{
    stopTimer();
    // The source outlives the bar and must not keep a callback that belongs to it.
    source.onChange = nullptr;
    fileChooser.reset();
}

juce::String PresetBar::badgeText (int index, int factoryCount)
{
    if (index < 0)
        return "---";
    if (index < factoryCount)
        return numbered ("F", index + 1);
    // User numbering restarts after the factory block: with 16 factory presets, index 15 is "F16"
    // and index 16 is "U01".
    return numbered ("U", index - factoryCount + 1);
}

void PresetBar::refresh()
{
    const int index = source.getCurrentIndex();
    remove.setEnabled (index < 0 || index >= source.getNumFactoryPresets());
    display.repaint();
}

void PresetBar::timerCallback()
{
    // Only a flip of the flag costs a repaint; at 8 Hz the star follows the source within about
    // 125 ms.
    const bool modified = source.isModified();
    if (modified == lastModified)
        return;
    lastModified = modified;
    display.repaint();
}

void PresetBar::paint (juce::Graphics&)
{
    // Transparent between the children.
}

void PresetBar::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // Bars up to 36 pixels high use their full height; taller ones centre a 28-pixel row. For a
    // 500 × 40 bar, rh = 28, ry = 6, dw = (500 - 168) / 2 = 166 and left = 500 - 334 = 166. Below
    // a width of 288 (168 + 120) the display stays at its minimum and left turns negative, so the
    // row is clipped on the left.
    const int rh = h > tallestFullHeightBar ? rowHeight : h;
    const int ry = h > tallestFullHeightBar ? (h - rowHeight) / 2 : 0;
    const int dw = juce::jmax ((w - fixedRowWidth) / 2, minimumDisplayWidth);
    const int left = w - (dw + fixedRowWidth);

    previous.setBounds (left, ry, chevronWidth, rh);
    display.setBounds (left + chevronWidth + gap, ry, dw, rh);
    // Lies over the display, one pixel shorter at top and bottom; showMode never shows both.
    nameField.setBounds (left + chevronWidth + gap, ry + 1, dw, rh - 2);
    next.setBounds (left + dw + chevronWidth + 2 * gap, ry, chevronWidth, rh);
    save.setBounds (left + dw + 2 * chevronWidth + 3 * gap, ry, stampWidth, rh);
    remove.setBounds (left + dw + 2 * chevronWidth + stampWidth + 4 * gap, ry, stampWidth, rh);

    // The NO stamp reaches past the bar's right edge by one gap and is clipped there.
    prompt.setBounds (left, ry, dw + 2 * chevronWidth + 3 * gap, rh);
    // The prompt ends at w - 106, which leaves one gap before YES at w - 100.
    yes.setBounds (w - 2 * stampWidth, ry, stampWidth, rh);
    no.setBounds (w - stampWidth + gap, ry, stampWidth, rh);
}

//==============================================================================
void PresetBar::showMode (Mode newMode)
{
    // Set before any child is hidden: a focus loss from the name field must find the new mode, or
    // cancelNaming would turn a confirmation back into browsing.
    mode = newMode;
    const bool browsing = newMode == Mode::browsing;
    const bool naming = newMode == Mode::naming;
    const bool confirming = newMode == Mode::confirming;

    previous.setVisible (! confirming);
    next.setVisible (! confirming);
    save.setVisible (! confirming);
    remove.setVisible (! confirming);
    display.setVisible (browsing);
    nameField.setVisible (naming);
    prompt.setVisible (confirming);
    yes.setVisible (confirming);
    no.setVisible (confirming);
}

void PresetBar::enterNaming()
{
    nameField.clear();
    showMode (Mode::naming);
    // Comes after showMode because a hidden component cannot take the keyboard focus.
    nameField.grabKeyboardFocus();
}

void PresetBar::commitNaming()
{
    // A Return that arrives after naming has ended must not save again.
    if (mode != Mode::naming)
        return;

    const auto name = nameField.getText().trim();
    // Back to browsing first: hiding the focused field reports a focus loss, which must find
    // the save already finished.
    showMode (Mode::browsing);
    // A name of nothing but spaces closes the field without saving.
    if (name.isNotEmpty())
        source.saveUserPreset (name);
}

void PresetBar::cancelNaming()
{
    // Escape and focus loss both lead here, and a focus loss also follows a commit; outside naming
    // the call does nothing.
    if (mode == Mode::naming)
        showMode (Mode::browsing);
}

void PresetBar::enterConfirming()
{
    const int index = source.getCurrentIndex();
    // Checks the index afresh, since the enabled state of DEL is only as recent as the last
    // refresh. A negative index passes and is shown under the placeholder name.
    if (index >= 0 && index < source.getNumFactoryPresets())
        return;

    auto name = source.getCurrentPresetName();
    if (name.isEmpty())
        name = noPresetName;
    prompt.setText ("DELETE  \"" + name + "\"  ?", juce::dontSendNotification);
    showMode (Mode::confirming);
}

void PresetBar::confirmDelete()
{
    source.deleteCurrentPreset();
    showMode (Mode::browsing);
}

//==============================================================================
juce::PopupMenu PresetBar::buildMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLook);

    const int factoryCount = source.getNumFactoryPresets();
    const int current = source.getCurrentIndex();

    menu.addSectionHeader ("FACTORY");
    // IDs are the index plus one, because JUCE reports a dismissed menu as 0.
    for (int i = 0; i < factoryCount; ++i)
        menu.addItem (i + 1, numbered ("F", i + 1) + "  " + source.getPresetName (i), true, i == current);

    // User item IDs stop below the export and import IDs; any presets past that many stay
    // reachable with the step buttons.
    const int userCount = juce::jmin (source.getNumPresets() - factoryCount, lastUserItemId - firstUserItemId + 1);
    // The cap works out at 1999 - 1001 + 1 = 999 entries. Without user presets the separator and
    // heading are left out too.
    if (userCount > 0)
    {
        menu.addSeparator();
        menu.addSectionHeader ("USER");
        for (int n = 0; n < userCount; ++n)
            menu.addItem (firstUserItemId + n, numbered ("U", n + 1) + "  " + source.getPresetName (factoryCount + n), true,
                          factoryCount + n == current);
    }

    if (source.supportsPresetFiles())
    {
        menu.addSeparator();
        menu.addItem (exportItemId, "Export current...");
        menu.addItem (importItemId, "Import...");
    }

    if (! menuActions.empty())
    {
        menu.addSeparator();
        // The ID encodes the position in menuActions; handleMenuResult turns it back into an index
        // and checks it against the list as it is then.
        for (size_t i = 0; i < menuActions.size(); ++i)
            menu.addItem (firstActionItemId + static_cast<int> (i), menuActions[i].text ? menuActions[i].text() : juce::String());
    }
    return menu;
}

void PresetBar::showMenu()
{
    const juce::Component::SafePointer<PresetBar> safeThis (this);
    // Returns at once; the choice arrives in the callback later, when the bar may already be gone.
    buildMenu().showMenuAsync (
        juce::PopupMenu::Options().withTargetComponent (&display).withMinimumWidth (display.getWidth()).withStandardItemHeight (menuItemHeight),
        [safeThis] (int result)
        {
            if (safeThis != nullptr)
                safeThis->handleMenuResult (result);
        });
}

void PresetBar::handleMenuResult (int itemId)
{
    if (itemId <= 0)
        return;

    // The ranges are tested in ascending order, each branch relying on the ones before it. With 16
    // factory presets, ID 1003 becomes index 1003 - 1001 + 16 = 18, the entry listed as "U03".
    if (itemId < firstUserItemId)
        source.loadPreset (itemId - 1);
    else if (itemId <= lastUserItemId)
        source.loadPreset (itemId - firstUserItemId + source.getNumFactoryPresets());
    else if (itemId == exportItemId)
        launchExportDialog();
    else if (itemId == importItemId)
        launchImportDialog();
    else if (itemId >= firstActionItemId && itemId < firstActionItemId + static_cast<int> (menuActions.size()))
    {
        // A copy: the action may replace the bar's actions.
        const auto run = menuActions[static_cast<size_t> (itemId - firstActionItemId)].run;
        // An action without a run function is allowed and does nothing.
        if (run)
            run();
    }
}

//==============================================================================
void PresetBar::launchExportDialog()
{
    // Drops characters a file name may not contain, which can leave nothing; the fallback then
    // covers that case as well as an unnamed preset.
    auto fileName = juce::File::createLegalFileName (source.getCurrentPresetName());
    if (fileName.isEmpty())
        fileName = fallbackFileName;

    // Held in a member because destroying a FileChooser closes its dialog; a local one would end
    // with this function.
    fileChooser = std::make_unique<juce::FileChooser> ("Export preset", documentsFolder().getChildFile (fileName), source.getFileWildcard());
    const juce::Component::SafePointer<PresetBar> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::warnAboutOverwriting,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->exportTo (chooser.getResult());
                              });
}

void PresetBar::launchImportDialog()
{
    // Shares the member with the export dialog, so opening one closes the other if it is still up.
    fileChooser = std::make_unique<juce::FileChooser> ("Import preset", documentsFolder(), source.getFileWildcard());
    const juce::Component::SafePointer<PresetBar> safeThis (this);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis] (const juce::FileChooser& chooser)
                              {
                                  if (safeThis != nullptr)
                                      safeThis->importFrom (chooser.getResult());
                              });
}

void PresetBar::exportTo (const juce::File& file)
{
    // A cancelled dialog gives an empty File.
    if (file == juce::File())
        return;
    source.exportCurrentPreset (file);
}

void PresetBar::importFrom (const juce::File& file)
{
    // Also catches a cancelled dialog, since an empty File does not exist, along with folders and
    // files removed in the meantime.
    if (! file.existsAsFile())
        return;
    // A rejected file leaves the bar as it was.
    if (source.importPresetFile (file))
        refresh();
}
} // namespace brightoak
