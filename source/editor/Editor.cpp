/*
 * Assembles the plugin window and ties its header, two pages, keyboard and solo strip to undo,
 * file drops, exports and hints. A timer drives it: each tick updates the pages and keys, advances
 * the kick match and rewrites the info bar. Mouse, drop, export and matching code leave their
 * texts in hoverHint, dropMessage and matchProgress, and updateInfoBar() picks the one to show.
 * Dice rolls and preset loads go through editUndo, so each can be taken back in one step.
 */
#include "Editor.h"

#include "Hints.h"
#include "InterfaceLanguage.h"
#include "SectionColours.h"
#include "UiSettings.h"

#include "core/ThudsmithAudioProcessor.h"
#include "uikit/BrightoakTheme.h"

#include <ThudsmithFonts.h>

#ifndef THUDSMITH_MAKER_SITE
    #define THUDSMITH_MAKER_SITE "https://www.brightoak.example/"
#endif

namespace td::ui
{
namespace
{
constexpr int dropMessageLength = 150; // ticks (about 5 s) a failed drop or export is explained
constexpr auto sampleExtensions = "wav;aif;aiff;flac;mp3";

/** The first words of a hint, for a control without a caption of its own. */
juce::String shortTitle (const juce::String& hint)
{
    // Only the first sentence counts, and at most five of its words: "Sets the level of the sub
    // layer. Drag to change." becomes "Sets the level of the".
    auto words = juce::StringArray::fromTokens (hint.upToFirstOccurrenceOf (".", false, false), " ", "");
    words.removeRange (5, words.size());
    return words.joinIntoString (" ");
}
} // namespace

// Events also arrive from nested children, because the listener is registered for them too, so the
// position is converted to the editor's coordinates before the lookup.
void Editor::HintFollower::follow (const juce::MouseEvent& e)
{
    editor.hoverHint = editor.getHintAt (e.getEventRelativeTo (&editor).getPosition());
    editor.updateInfoBar();
}

// The page paths are appended directly, so any replacement for THUDSMITH_MAKER_SITE must end in a
// slash.
juce::String Editor::makerSite()
{
    return THUDSMITH_MAKER_SITE;
}

juce::URL Editor::manualAddress() const
{
    return juce::URL (makerSite() + (language::isJapanese() ? "go/" : "en/go/") + productWord + "-manual");
}

juce::URL Editor::feedbackAddress() const
{
    // withParameter URL-encodes the values when the address is built.
    return juce::URL (makerSite() + (language::isJapanese() ? "feedback/" : "en/feedback/"))
        .withParameter ("p", productWord)
        .withParameter ("v", versionText)
        .withParameter ("os", juce::SystemStats::getOperatingSystemName())
        .withParameter ("host", juce::PluginHostType().getHostDescription());
}

// Link addresses and the idle text are passed as functions, so the language is read when they are
// called, not here. mainPage is built with knobs while the function given to knobs reads mainPage,
// so that function must not be called before both exist.
Editor::Editor (ThudsmithAudioProcessor& p)
    : manualLink ("manual", "Manual", [this] { return manualAddress(); }),
      feedbackLink ("feedback", "Feedback", [this] { return feedbackAddress(); }),
      processor (p),
      editUndo (p.getEditHistory(), p.getPresetManager()),
      presetBar (editUndo.presetSource()),
      infoBar ([] { return hints::idleText(); }),
      knobs (p.getParameterTree(), [this] { return mainPage.getKickNoteText(); }),
      mainPage (p, knobs),
      editPage (p, knobs),
      keys (p),
      soloStrip (p.soloMask()),
      unchangingLayer ({ &mainPage, &editPage }, keys),
      externalFileDrag (systemFileDrag()),
      kickMatch (p, editUndo, [this] (const juce::String& text) { showNotice (text); })
{
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
    setLookAndFeel (&lookAndFeel);

    // In this order: it is the order in which they paint, back to front.
    addAndMakeVisible (unchangingLayer);
    addHeaderControls();
    for (juce::Component* section : std::initializer_list<juce::Component*> { &mainPage, &editPage, &keys, &soloStrip })
        addAndMakeVisible (section);
    editPage.onDice = [this] { diceClicked(); };
    keys.getKeybed().onKeyHover = [this] (int note) { keyHovered (note); };
    keys.getKeybed().onPhraseDrag = [this] (int phraseIndex) { exportAndDrag (phraseIndex); };

    // A layer soloed before this window opened must not look un-soloed.
    soloStrip.show ({ processor.soloMask().load() });
    // Must follow the adding of the children and their names: it walks the controls found in this
    // window and looks hints up by name.
    describeForAccessibility();
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // For the undo keys, but only once clicked: grabbing focus on opening would take the host's keys.
    setWantsKeyboardFocus (true);

    setPage (layout::mainPage);
    // Setting the size triggers resized(), which places the children.
    setSize (layout::designWidth, layout::designHeight);
    startTimer (layout::timerIntervalMs);
}

void Editor::addHeaderControls()
{
    infoBar.setFont (BrightoakTheme::sansFont (13.5f));
    addMouseListener (&hintFollower, true);

    presetBar.setName ("presetBar");
    presetBar.setMenuActions ({ { [] { return KickMatchAction::menuText(); }, [this] { kickMatch.chooseFile(); } } });
    addAndMakeVisible (presetBar);
    addAndMakeVisible (manualLink);
    addAndMakeVisible (feedbackLink);
    addAndMakeVisible (infoBar);

    for (auto* tab : { &tabMain, &tabEdit })
    {
        addAndMakeVisible (*tab);
        tab->setAccentColour (sectionColour (SectionName::sub));
    }
    tabMain.onClick = [this] { setPage (layout::mainPage); };
    tabEdit.onClick = [this] { setPage (layout::editPage); };

    uiSizeBox.clear (juce::dontSendNotification);
    // Item ids are the scale's index plus one, because a ComboBox reserves 0 for no selection.
    // showScale() and the handler below rely on the same mapping. A scale of 1.25 would read "125
    // %".
    for (size_t i = 0; i < UiSettings::allowedScales.size(); ++i)
        uiSizeBox.addItem (juce::String (std::lround (100.0f * UiSettings::allowedScales[i])) + " %", static_cast<int> (i) + 1);
    uiSizeBox.onChange = [this]
    {
        const int id = uiSizeBox.getSelectedId();
        // The id is 0 when nothing is selected, so the range check also guards the array index
        // below.
        if (id >= 1 && id <= static_cast<int> (UiSettings::allowedScales.size()) && onScaleChange)
            onScaleChange (UiSettings::allowedScales[static_cast<size_t> (id - 1)]);
    };
    addAndMakeVisible (uiSizeBox);
    uiSizeBox.setName ("uiSize");
}

Editor::~Editor()
{
    stopTimer();
    removeMouseListener (&hintFollower);
    // Components must let go of lookAndFeel before it is destroyed.
    setLookAndFeel (nullptr);
}

void Editor::describeForAccessibility()
{
    // Title: the control's own caption, else the first words of its English hint; description and
    // hover hint: the hint in the interface language. Reading order (top to bottom, left to right)
    // is the default focus order, so every control that can be operated takes keyboard focus.
    auto describe = [] (juce::Component& c, const juce::String& caption)
    {
        // The component's name is the lookup key, so a control has to be named before it is
        // described.
        const auto name = c.getName();
        c.setTitle (caption.isNotEmpty() ? caption : shortTitle (hints::forName (name, false)));
        c.setDescription (hints::forName (name));
        // getHintAt() returns this help text, so it is also what the info bar shows on hover.
        c.setHelpText (c.getDescription());
    };
    describe (presetBar, "Presets");
    describe (manualLink, "Manual");
    describe (feedbackLink, "Feedback");
    describe (tabMain, "MAIN page");
    describe (tabEdit, "EDIT page");
    describe (uiSizeBox, "Window size");
    mainPage.describe (describe);
    editPage.describe (describe);
    soloStrip.describe (describe);
    auto& keybed = keys.getKeybed();
    keybed.setTitle ("Keyboard");
    keybed.setDescription (
        language::pick ("B0 and C1 play the feet, C2 to B2 tuned kicks, the PHRASE keys play patterns; drag a PHRASE key out to export it",
                        "B0 と C1 は足、C2〜B2 はピッチ付きキック、PHRASE キーはパターン。PHRASE キーをドラッグで書き出し"));

    for (auto* control : controlsIn (*this))
    {
        bool takesClicks = false, childrenTakeClicks = false;
        // Controls that let clicks through, such as the reso meter, only display something and get
        // no keyboard focus. The info bar is left out by name.
        control->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        control->setWantsKeyboardFocus (takesClicks && control != &infoBar);
    }
}

std::unique_ptr<juce::ComponentTraverser> Editor::createKeyboardFocusTraverser()
{
    return std::make_unique<ControlTraverser> (true);
}

std::unique_ptr<juce::ComponentTraverser> Editor::createFocusTraverser()
{
    return std::make_unique<ControlTraverser> (false);
}

// Both pages fill the same area and stay children of the window. A switch only flips their
// visibility, so the hidden page keeps ticking and is up to date when it is shown again.
void Editor::setPage (int newPage)
{
    page = newPage;
    tabMain.setSelected (page == layout::mainPage);
    tabEdit.setSelected (page == layout::editPage);
    mainPage.setVisible (page == layout::mainPage);
    editPage.setVisible (page == layout::editPage);
    soloStrip.showPage (page);
    unchangingLayer.showPage (page);
    repaint();
}

void Editor::showScale (float scale)
{
    // Without a notification, so showing a scale does not call onScaleChange and ask for it again.
    uiSizeBox.setSelectedId (UiSettings::indexOfScale (scale) + 1, juce::dontSendNotification);
}

void Editor::resized()
{
    presetBar.setBounds (layout::presetBar.rect());
    manualLink.setBounds (layout::manualLink.rect());
    feedbackLink.setBounds (layout::feedbackLink.rect());
    infoBar.setBounds (layout::infoBar.rect());
    tabMain.setBounds (layout::tabMain.rect());
    tabEdit.setBounds (layout::tabEdit.rect());
    uiSizeBox.setBounds (layout::uiSize.rect());
    // The sections span the design area, so their controls sit at the layout's coordinates.
    for (juce::Component* section : std::initializer_list<juce::Component*> { &unchangingLayer, &mainPage, &editPage, &keys, &soloStrip })
        section->setBounds (getLocalBounds());
}

// Actions ------------------------------------------------------------------------------------------

juce::Random& Editor::random()
{
    // One generator per thread, seeded from the system's randomness on first use.
    thread_local juce::Random generator (juce::Random::getSystemRandom().nextInt64());
    // The reference belongs to the calling thread's generator and must not be handed to another
    // thread.
    return generator;
}

void Editor::diceClicked()
{
    // The scope needs a name: as a temporary it would end before the roll, which would then fall
    // outside the step.
    const auto step = editUndo.step();
    processor.rollSeed ("global_seed"_param, random());
}

void Editor::keyHovered (int note)
{
    auto& keybed = keys.getKeybed();
    // A negative note means no key is hovered. Otherwise the hint is looked up at the key's
    // centre. Adding the keybed's position is enough to reach editor coordinates because resized()
    // puts the keys section at the editor's origin.
    if (note < 0)
        hoverHint = {};
    else
        hoverHint = getHintAt (keybed.keyBounds (note).getCentre() + keybed.getPosition());
    updateInfoBar();
}

// Writes the phrase's files first and then offers them to the system as a drag. The keybed passes
// a phrase index, while the phrase display on the main page passes -1. If nothing was exported,
// the reason is shown and no drag starts.
void Editor::exportAndDrag (int phraseIndex)
{
    const auto exported = exportPhraseFiles (processor, phraseIndex, isExportingWav());
    if (exported.paths.isEmpty())
    {
        showNotice (exportFailureText (exported.failure));
        return;
    }
    // Empty when there is no system drag to call.
    if (externalFileDrag)
        externalFileDrag (exported.paths, false, this);
}

// Mouse ---------------------------------------------------------------------------------------------

void Editor::mouseDown (const juce::MouseEvent&)
{
    mainPage.getPhraseDisplay().pressStarted();
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    // The phrase display is hidden on the other page, so a drag there must not export.
    if (page != layout::mainPage)
        return;
    const auto relative = e.getEventRelativeTo (this);
    // This runs many times during one press. dragStarts() compares the press point with the
    // current one, and an export begins only when it returns true.
    if (mainPage.getPhraseDisplay().dragStarts (relative.mouseDownPosition, relative.position))
        exportAndDrag (-1);
}
// Other keys return false, so they remain available to whoever handles them next.
bool Editor::keyPressed (const juce::KeyPress& key)
{
    return editUndo.keyPressed (key);
}

// Files ---------------------------------------------------------------------------------------------

bool Editor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // One matching file is enough to accept the drag, but only the first file counts later: with
    // notes.txt before kick.wav the drag is accepted and the graft view never lights up.
    for (const auto& path : files)
        if (juce::File::createFileWithoutCheckingPath (path).hasFileExtension (sampleExtensions))
            return true;
    return false;
}

void Editor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragMove (files, x, y);
}

void Editor::fileDragMove (const juce::StringArray& files, int x, int y)
{
    // Only what a drop here would load: the first file, with an audio file's extension, over the
    // graft view on MAIN.
    const bool takes = page == layout::mainPage && ! files.isEmpty() && layout::inGraftDropZone (x, y)
                       && juce::File::createFileWithoutCheckingPath (files[0]).hasFileExtension (sampleExtensions);
    getGraftView().setDropTarget (takes);
}

void Editor::fileDragExit (const juce::StringArray&)
{
    getGraftView().setDropTarget (false);
}

void Editor::filesDropped (const juce::StringArray& files, int x, int y)
{
    // Cleared before the checks, so the highlight also goes when the drop is turned down.
    getGraftView().setDropTarget (false);
    if (page != layout::mainPage || files.isEmpty() || ! layout::inGraftDropZone (x, y))
        return;
    // With Shift held the file is a reference to match, not a sample to graft.
    if (juce::ModifierKeys::getCurrentModifiers().isShiftDown())
        kickMatch.start (juce::File (files[0]));
    else
        loadDroppedFile (juce::File (files[0]));
}

// Loads the file as the sample, or explains in the info bar why that failed. Success also clears
// an earlier failure message, which would otherwise stay until its ticks ran out.
bool Editor::loadDroppedFile (const juce::File& file)
{
    if (processor.loadSampleFile (file))
    {
        dropMessage = {};
        dropMessageTicks = 0;
        updateInfoBar();
        return true;
    }

    const auto name = file.getFileName();
    // The tests run from the plainest cause to the last one left: nothing at that path, then
    // something that is not a file, such as a folder, then a file that could not be decoded.
    if (! file.exists())
        dropMessage = language::pick ("Could not find ", "見つかりません: ") + name;
    else if (! file.existsAsFile())
        dropMessage =
            name + language::pick (" is not an audio file: the sample stays as it was", " は音声ファイルではありません。サンプルはそのままです");
    else
        dropMessage = name
                      + language::pick (" could not be read as WAV, AIFF, FLAC or MP3: the sample stays as it was",
                                        " を WAV・AIFF・FLAC・MP3 として読めませんでした。サンプルはそのままです");
    dropMessageTicks = dropMessageLength;
    updateInfoBar();
    return false;
}

// Shared by failed exports and the kick match. A new notice replaces the old one and restarts the
// full count.
void Editor::showNotice (const juce::String& text)
{
    dropMessage = text;
    dropMessageTicks = dropMessageLength;
    updateInfoBar();
}

// Hints ---------------------------------------------------------------------------------------------

juce::String Editor::getHintAt (juce::Point<int> p) const
{
    // The frontmost shown control there; the keybed's keys by note.
    const auto& keybed = keys.getKeybed();
    // The keybed comes first because its hint depends on the key under the pointer, not on the
    // component as a whole.
    if (isShownIn (*this, keybed) && getLocalArea (&keys, keybed.getBounds()).contains (p))
        return hints::forKey (keybed.keyAt (p - getLocalPoint (&keys, keybed.getPosition())), keybed.phraseZoneStart());

    const auto controls = controlsIn (*this);
    // Walked from the end, so where controls overlap the later one in the list wins. Bounds are
    // relative to each control's parent and are converted to the editor's coordinates before the
    // test.
    for (auto it = controls.rbegin(); it != controls.rend(); ++it)
        if (isShownIn (*this, **it) && getLocalArea ((*it)->getParentComponent(), (*it)->getBounds()).contains (p))
            return (*it)->getHelpText();
    return {};
}

// The first text that is not empty wins: match progress, hover hint, timed message, pending timing
// change, unread sample. A hover hint hides a timed message but does not pause it: after 60 ticks
// of hovering, 90 of its 150 are left.
void Editor::updateInfoBar()
{
    auto text = matchProgress.isNotEmpty() ? matchProgress : hoverHint;
    if (text.isEmpty() && dropMessageTicks > 0)
        text = dropMessage;
    if (text.isEmpty() && processor.published().timingChangePending.load())
        text = hints::timingNotice (processor.getParameterValue ("timing_mode"_param) >= 0.5f);
    if (text.isEmpty())
        if (const auto unread = processor.getUnreadSampleReason())
            text = hints::unreadSampleNotice (*unread);
    infoBar.setText (text);
}

// Timer ---------------------------------------------------------------------------------------------

void Editor::timerCallback()
{
    for (Section* section : std::initializer_list<Section*> { &mainPage, &editPage, &keys })
        section->tick();

    // Counted down before the info bar is rewritten, so a message disappears on the very tick its
    // count reaches 0.
    if (dropMessageTicks > 0)
        --dropMessageTicks;
    // Fetched before updateInfoBar(), so the bar shows this tick's progress and not the last
    // one's.
    matchProgress = kickMatch.tick();
    updateInfoBar();
    // Written last, so a knob's value covers every other text while it is dragged. Once the
    // readout is empty, the next tick leaves the usual text in place.
    if (const auto readout = knobs.dragReadout(); readout.isNotEmpty())
        infoBar.setText (readout);
}
} // namespace td::ui
