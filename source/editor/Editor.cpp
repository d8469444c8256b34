#include "Editor.h"

#include "Hints.h"
#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "SectionColours.h"
#include "UiSettings.h"
#include "ValueTexts.h"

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
// global_seed and phrase_seed share their range (0 … 9999); both come from the table.
constexpr int seedCount = static_cast<int> ("global_seed"_param.spec().maximum) + 1;
static_assert ("phrase_seed"_param.spec().maximum == "global_seed"_param.spec().maximum);
constexpr int dropMessageLength = 150; // ticks (about 5 s) a failed drop or export is explained
constexpr int sixthTick = 6;
constexpr float dimmedGraftAlpha = 0.45f;
constexpr auto sampleExtensions = "wav;aif;aiff;flac;mp3";

juce::String seedText (int seed)
{
    return juce::String (seed).paddedLeft ('0', 4);
}

/** The first words of a hint, for a control without a caption of its own. */
juce::String shortTitle (const juce::String& hint)
{
    auto words = juce::StringArray::fromTokens (hint.upToFirstOccurrenceOf (".", false, false), " ", "");
    words.removeRange (5, words.size());
    return words.joinIntoString (" ");
}
} // namespace

void Editor::HintFollower::follow (const juce::MouseEvent& e)
{
    editor.hoverHint = editor.getHintAt (e.getEventRelativeTo (&editor).getPosition());
    editor.updateInfoBar();
}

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

Editor::Editor (ThudsmithAudioProcessor& p)
    : manualLink ("manual", "Manual", [this] { return manualAddress(); }),
      feedbackLink ("feedback", "Feedback", [this] { return feedbackAddress(); }),
      processor (p),
      editUndo (p.getEditHistory(), p.getPresetManager()),
      presetBar (editUndo.presetSource()),
      infoBar ([] { return hints::idleText(); }),
      graftView (p),
      keybed (p),
      soloStrip (p.soloMask()),
      resoMeter (p),
      externalFileDrag (systemFileDrag())
{
    BrightoakTheme::loadEmbeddedTypefaces (ThudsmithFonts::NotoSansJPSubset_ttf, static_cast<size_t> (ThudsmithFonts::NotoSansJPSubset_ttfSize),
                                           ThudsmithFonts::JetBrainsMonoRegular_ttf,
                                           static_cast<size_t> (ThudsmithFonts::JetBrainsMonoRegular_ttfSize));
    setLookAndFeel (&lookAndFeel);

    addHeaderControls();
    addKickControls();
    addFluxScope();
    addPhraseKeysAndSoundControls();
    addSeedControls();

    // A layer soloed before this window opened must not look un-soloed.
    soloStrip.show ({ processor.soloMask().load() });
    describeForAccessibility();
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // For the undo keys, but only once clicked: grabbing focus on opening would take the host's keys.
    setWantsKeyboardFocus (true);

    setPage (layout::mainPage);
    setSize (layout::designWidth, layout::designHeight);
    startTimer (layout::timerIntervalMs);
}

void Editor::addHeaderControls()
{
    infoBar.setFont (BrightoakTheme::sansFont (13.5f));
    addMouseListener (&hintFollower, true);

    presetBar.setName ("presetBar");
    addAndMakeVisible (presetBar);
    addAndMakeVisible (manualLink);
    addAndMakeVisible (feedbackLink);
    addAndMakeVisible (infoBar);

    for (auto* tab : { &tabMain, &tabEdit })
    {
        addAndMakeVisible (*tab);
        tab->setAccentColour (sectionColour ("SUB"));
    }
    tabMain.onClick = [this] { setPage (layout::mainPage); };
    tabEdit.onClick = [this] { setPage (layout::editPage); };

    uiSizeBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < UiSettings::allowedScales.size(); ++i)
        uiSizeBox.addItem (juce::String (std::lround (100.0f * UiSettings::allowedScales[i])) + " %", static_cast<int> (i) + 1);
    uiSizeBox.onChange = [this]
    {
        const int id = uiSizeBox.getSelectedId();
        if (id >= 1 && id <= static_cast<int> (UiSettings::allowedScales.size()) && onScaleChange)
            onScaleChange (UiSettings::allowedScales[static_cast<size_t> (id - 1)]);
    };
    addAndMakeVisible (uiSizeBox);
    uiSizeBox.setName ("uiSize");
}

void Editor::addKickControls()
{
    knobs.reserve (layout::knobs.size());
    for (const auto& spec : layout::knobs)
        createKnob (spec);

    graftView.setName ("graftView");
    addAndMakeVisible (graftView);
    addToPage (graftView, layout::mainPage);
    sampleClear.setAccentColour (sectionColour ("SAMPLE"));
    sampleClear.onClick = [this] { processor.setLoadedSample (nullptr); };
    addAndMakeVisible (sampleClear);
    addToPage (sampleClear, layout::mainPage);

    addToggles (layout::mainToggles);
    subFootStrip.addTo (*this, processor.getParameterTree(), [this] (juce::Component& c, int componentPage) { addToPage (c, componentPage); });
}

void Editor::addFluxScope()
{
    // The variation engine runs its macro model, in which the axis parameters do nothing: the
    // scope only shows, and presses on it fall through to the editor.
    fluxScope = std::make_unique<FluxScope>();
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
    {
        auto& bar = fluxScope->bars[static_cast<size_t> (axis)];
        addAndMakeVisible (bar);
        bar.setName ("fluxScope");
        auto* manualSwitch = &parameter (layout::fluxManualParameters[static_cast<size_t> (axis)]);
        fluxScope->manualSwitches[static_cast<size_t> (axis)] = manualSwitch;
        bar.setParameters (&parameter (layout::fluxAxisParameters[static_cast<size_t> (axis)]), manualSwitch);
        bar.setStateSupplier (
            [this, axis] (float& depth, bool& manual)
            {
                depth = processor.getFluxAxisDepths (rawValue ("flux"_param))[static_cast<size_t> (axis)];
                manual = isFluxAxisManual (axis);
            });
        bar.setInterceptsMouseClicks (false, false);
    }
    fluxScope->bars[layout::hiddenFluxAxis].setVisible (false);
    for (int column = 0; column < static_cast<int> (layout::shownFluxAxes.size()); ++column)
        addToPage (fluxScope->bars[static_cast<size_t> (layout::shownFluxAxes[static_cast<size_t> (column)])], layout::mainPage);
}

void Editor::addPhraseKeysAndSoundControls()
{
    addToggles (layout::phraseToggles);

    addCombo (quantizeBox, layout::phraseCombos[0]);
    addCombo (zoneBox, layout::phraseCombos[1]);

    phraseDisplay.addTo ([this] (juce::Component& c, int componentPage) { addToPage (c, componentPage); });

    keybed.setName ("keybed");
    addAndMakeVisible (keybed);
    keybed.onKeyHover = [this] (int note) { keyHovered (note); };
    keybed.onPhraseDrag = [this] (int phraseIndex) { exportAndDrag (phraseIndex); };

    soloStrip.addTo (*this, [this] (juce::Component& c, int componentPage) { addToPage (c, componentPage); });

    addCombo (repeatBox, layout::variationCombos[0]);
    addCombo (timingBox, layout::variationCombos[1]);

    addToggles (layout::sampleToggles);

    resoMeter.setName ("resoMeter");
    resoMeter.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (resoMeter);
    addToPage (resoMeter, layout::editPage);
}

void Editor::addSeedControls()
{
    // A double-click lets users type a seed; the typed number is set as one undo step.
    seedDisplay.setEditable (false, true, false);
    seedDisplay.setText ("0000", juce::dontSendNotification);
    seedDisplay.setFont (BrightoakTheme::monoFont (13.0f));
    seedDisplay.setColour (juce::Label::textColourId, juce::Colour (0xffe8e8e8));
    seedDisplay.onTextChange = [this] { seedTyped(); };
    addAndMakeVisible (seedDisplay);
    seedDice.setAccentColour (sectionColour ("EMBER"));
    seedDice.onClick = [this] { diceClicked(); };
    addAndMakeVisible (seedDice);
    noTransportMark.setName ("noTransport");
    noTransportMark.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (noTransportMark);
    for (auto* c : std::initializer_list<juce::Component*> { &seedDisplay, &seedDice, &noTransportMark })
        addToPage (*c, layout::editPage);
}

Editor::~Editor()
{
    stopTimer();
    removeMouseListener (&hintFollower);
    setLookAndFeel (nullptr);
}

juce::RangedAudioParameter& Editor::parameter (params::Handle handle) const
{
    return processor.getParameterObject (handle);
}

float Editor::rawValue (params::Handle handle) const
{
    return processor.getParameterValue (handle);
}

void Editor::addToPage (juce::Component& component, int componentPage)
{
    pageMembers.emplace_back (&component, componentPage);
}

void Editor::createKnob (const layout::KnobSpec& spec)
{
    const auto colour = sectionColour (spec.section);
    constexpr int hardwareColourGroup = 2;
    auto knob = std::make_unique<BrightoakHardwareKnob> (hardwareColourGroup, spec.valueFormat,
                                                         BrightoakHardwareKnob::segmentedArc | BrightoakHardwareKnob::bezelRing);
    knob->setAccentOverride (colour);
    knob->repaint();
    knob->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    knob->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    const auto id = params::idOf (spec.parameter);
    knob->setName (id);
    knob->setComponentID (id);

    if (spec.rule == layout::TextRule::note)
    {
        knob->setValueFormatter ([this] (double) { return kickNoteText; });
        knob->setValueTextColour (colour);
    }
    else if (spec.rule != layout::TextRule::knobOwn)
    {
        knob->setValueFormatter ([rule = spec.rule] (double x) { return texts::knobValueText (rule, x); });
    }
    knob->setDimWhenDisabled (true);

    addAndMakeVisible (*knob);
    knob->setBounds (spec.x, spec.y, layout::knobSize, layout::knobSize);

    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (processor.getParameterTree(), id, *knob);

    addToPage (*knob, spec.page);
    knobs.push_back ({ std::move (knob), std::move (attachment), spec.caption, spec.parameter, colour, spec.page });
}

void Editor::addToggles (std::span<const layout::ToggleSpec> rows)
{
    for (const auto& row : rows)
    {
        toggles.push_back (std::make_unique<BrightoakLedButton> (params::idOf (row.parameter), row.caption));
        addToggle (*toggles.back(), row);
    }
}

void Editor::addToggle (BrightoakLedButton& button, const layout::ToggleSpec& spec)
{
    button.setStyle (BrightoakLedButton::panelStyle);
    button.setButtonText ({});
    button.setLedColour (sectionColour (spec.section));
    button.setClickingTogglesState (true);
    addAndMakeVisible (button);
    button.setBounds (spec.bounds.rect());
    buttonAttachments.push_back (
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.getParameterTree(), params::idOf (spec.parameter), button));
    addToPage (button, spec.page);
}

void Editor::addCombo (juce::ComboBox& box, const layout::ComboSpec& spec)
{
    for (int i = 0; i < params::choiceCount (spec.parameter); ++i)
    {
        const auto name = params::choiceName (spec.parameter, i);
        box.addItem (juce::String (name.data(), name.size()), i + 1);
    }
    addAndMakeVisible (box);
    box.setBounds (spec.bounds.rect());
    const auto id = params::idOf (spec.parameter);
    box.setName (id);
    comboAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (processor.getParameterTree(), id, box));
    addToPage (box, spec.page);
}

void Editor::describeForAccessibility()
{
    // Title: the control's own caption, else the first words of its English hint; description:
    // the hint in the interface language. Reading order (top to bottom, left to right) is the
    // default focus order, so every control that can be operated takes keyboard focus.
    auto describe = [] (juce::Component& c, const juce::String& caption)
    {
        const auto name = c.getName();
        c.setTitle (caption.isNotEmpty() ? caption : shortTitle (hints::forName (name, false)));
        c.setDescription (hints::forName (name));
    };
    auto describeKeybed = [this]
    {
        keybed.setTitle ("Keyboard");
        keybed.setDescription (
            language::pick ("B0 and C1 play the feet, C2 to B2 tuned kicks, the PHRASE keys play patterns; drag a PHRASE key out to export it",
                            "B0 と C1 は足、C2〜B2 はピッチ付きキック、PHRASE キーはパターン。PHRASE キーをドラッグで書き出し"));
    };

    describe (presetBar, "Presets");
    describe (manualLink, "Manual");
    describe (feedbackLink, "Feedback");
    describe (tabMain, "MAIN page");
    describe (tabEdit, "EDIT page");
    describe (uiSizeBox, "Window size");
    for (auto& entry : knobs)
        describe (*entry.knob, entry.caption);
    describe (graftView, "Graft view");
    describe (sampleClear, "Remove sample");
    for (auto& button : toggles)
        describe (*button, button->getCaption());
    soloStrip.describe (describe);
    subFootStrip.describe (describe);
    for (auto& bar : fluxScope->bars)
        describe (bar, "Flux scope");
    describe (quantizeBox, "QUANTIZE");
    describe (zoneBox, "ZONE");
    phraseDisplay.describe (describe);
    describeKeybed();
    describe (repeatBox, "REPEAT");
    describe (timingBox, "TIMING");
    describe (resoMeter, "Reso meter");
    describe (seedDisplay, "SEED");
    describe (seedDice, "Roll seed");
    describe (noTransportMark, "NO TRANSPORT");

    for (auto* child : getChildren())
    {
        bool takesClicks = false, childrenTakeClicks = false;
        child->getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
        child->setWantsKeyboardFocus (takesClicks && child != &infoBar);
    }
}

std::unique_ptr<juce::ComponentTraverser> Editor::createKeyboardFocusTraverser()
{
    // JUCE's traverser orders the visible children top to bottom, then left to right.
    return std::make_unique<juce::KeyboardFocusTraverser>();
}

std::unique_ptr<juce::ComponentTraverser> Editor::createFocusTraverser()
{
    return std::make_unique<juce::FocusTraverser>();
}

void Editor::setPage (int newPage)
{
    page = newPage;
    tabMain.setSelected (page == layout::mainPage);
    tabEdit.setSelected (page == layout::editPage);
    for (const auto& [component, componentPage] : pageMembers)
        component->setVisible (componentPage == page);
    updateSampleControls();
    repaint();
}

void Editor::showScale (float scale)
{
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
    graftView.setBounds (layout::graftView.rect());
    sampleClear.setBounds (layout::sampleClear.rect());
    for (int column = 0; column < static_cast<int> (layout::shownFluxAxes.size()); ++column)
        fluxScope->bars[static_cast<size_t> (layout::shownFluxAxes[static_cast<size_t> (column)])].setBounds (layout::fluxBar (column).rect());
    phraseDisplay.placeComponents();
    keybed.setBounds (layout::keybed.rect());
    soloStrip.placeButtons();
    resoMeter.setBounds (layout::resoMeter.rect());
    seedDisplay.setBounds (layout::seedDisplay.rect());
    seedDice.setBounds (layout::seedDice.rect());
    noTransportMark.setBounds (layout::noTransport.rect());
    setPage (page);
}

// Actions ------------------------------------------------------------------------------------------

juce::Random& Editor::random()
{
    // One generator per thread, seeded from the system's randomness on first use.
    thread_local juce::Random generator (juce::Random::getSystemRandom().nextInt64());
    return generator;
}

void Editor::diceClicked()
{
    const auto step = editUndo.step();
    auto& seed = parameter ("global_seed"_param);
    seed.setValueNotifyingHost (seed.convertTo0to1 (static_cast<float> (random().nextInt (seedCount))));
}

void Editor::seedTyped()
{
    auto& seed = parameter ("global_seed"_param);
    auto text = seedDisplay.getText().trim();
    const bool negative = text.startsWithChar ('-');
    const auto digits = (negative ? text.substring (1) : text).trimCharactersAtStart ("0");
    const bool isNumber = (negative ? text.substring (1) : text).isNotEmpty() && (negative ? text.substring (1) : text).containsOnly ("0123456789");
    if (! isNumber)
    {
        seedDisplay.setText (seedText (static_cast<int> (std::lround (rawValue ("global_seed"_param)))), juce::dontSendNotification);
        return;
    }
    // Five digits or more lie above the range whatever they are; parsing them could overflow.
    const int typed = negative ? 0 : (digits.length() > 4 ? seedCount - 1 : digits.getIntValue());
    const int clamped = juce::jlimit (0, seedCount - 1, typed);
    seed.beginChangeGesture();
    seed.setValueNotifyingHost (seed.convertTo0to1 (static_cast<float> (clamped)));
    seed.endChangeGesture();
    seedDisplay.setText (seedText (clamped), juce::dontSendNotification);
}

void Editor::keyHovered (int note)
{
    if (note < 0)
        hoverHint = {};
    else
        hoverHint = getHintAt (keybed.keyBounds (note).getCentre() + keybed.getPosition());
    updateInfoBar();
}

void Editor::exportAndDrag (int phraseIndex)
{
    const auto exported = exportPhraseFiles (processor, phraseIndex, phraseDisplay.isExportingWav());
    if (exported.paths.isEmpty())
    {
        showNotice (exportFailureText (exported.failure));
        return;
    }
    if (externalFileDrag)
        externalFileDrag (exported.paths, false, this);
}

// Mouse ---------------------------------------------------------------------------------------------

void Editor::mouseDown (const juce::MouseEvent&)
{
    phraseDisplay.pressStarted();
}

void Editor::mouseDrag (const juce::MouseEvent& e)
{
    if (page != layout::mainPage)
        return;
    const auto relative = e.getEventRelativeTo (this);
    if (phraseDisplay.dragStarts (relative.mouseDownPosition, relative.position))
        exportAndDrag (-1);
}

bool Editor::keyPressed (const juce::KeyPress& key)
{
    return editUndo.keyPressed (key);
}

// Files ---------------------------------------------------------------------------------------------

bool Editor::isInterestedInFileDrag (const juce::StringArray& files)
{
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
    graftView.setDropTarget (takes);
}

void Editor::fileDragExit (const juce::StringArray&)
{
    graftView.setDropTarget (false);
}

void Editor::filesDropped (const juce::StringArray& files, int x, int y)
{
    graftView.setDropTarget (false);
    if (page != layout::mainPage || files.isEmpty() || ! layout::inGraftDropZone (x, y))
        return;
    loadDroppedFile (juce::File (files[0]));
}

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

void Editor::showNotice (const juce::String& text)
{
    dropMessage = text;
    dropMessageTicks = dropMessageLength;
    updateInfoBar();
}

// Hints ---------------------------------------------------------------------------------------------

juce::String Editor::getHintAt (juce::Point<int> p) const
{
    if (keybed.isVisible() && keybed.getBounds().contains (p))
        return hints::forKey (keybed.keyAt (p - keybed.getPosition()), keybed.phraseZoneStart());

    for (int i = getNumChildComponents(); --i >= 0;)
    {
        const auto* child = getChildComponent (i);
        if (child->isVisible() && child->getBounds().contains (p))
            return hints::forName (child->getName());
    }
    return {};
}

void Editor::updateInfoBar()
{
    auto text = hoverHint;
    if (text.isEmpty() && dropMessageTicks > 0)
        text = dropMessage;
    if (text.isEmpty() && processor.isTimingChangePending())
        text = hints::timingNotice (rawValue ("timing_mode"_param) >= 0.5f);
    if (text.isEmpty())
        if (const auto unread = processor.getUnreadSampleReason())
            text = hints::unreadSampleNotice (*unread);
    infoBar.setText (text);
}

// Timer ---------------------------------------------------------------------------------------------

void Editor::repaintArea (const layout::Box& box)
{
    repaint (box.rect().getIntersection (getLocalBounds()));
}

void Editor::timerCallback()
{
    graftView.refresh();
    resoMeter.update();
    keybed.updateLitKeys();
    updateFluxScope();
    updateKickNote();
    updateSampleControls();

    phraseDisplay.tick (page == layout::mainPage);

    if (++tickCount % sixthTick == 0)
        repaintArea (page == layout::mainPage ? layout::mainLiveArea : layout::editLiveArea);
    if (page == layout::editPage)
        subFootStrip.refreshReadouts (*this);
    updatePhraseZone();

    if (! seedDisplay.isBeingEdited())
    {
        const auto text = seedText (static_cast<int> (std::lround (rawValue ("global_seed"_param))));
        if (seedDisplay.getText() != text)
            seedDisplay.setText (text, juce::dontSendNotification);
    }

    if (dropMessageTicks > 0)
        --dropMessageTicks;
    updateInfoBar();
    updateDragReadout();
}

void Editor::updatePhraseZone()
{
    // The keybed's labels and colour strips and the PHRASE range mark above it follow
    // phrase_enable and phrase_zone, whoever changes them (the editor, automation, a preset).
    const int zone = (keybed.phraseEnabled() ? 1 : -1) * keybed.phraseZoneStart();
    if (zone == shownPhraseZone)
        return;
    shownPhraseZone = zone;
    keybed.repaint();
    repaint (layout::keyRangeMarks.rect().getIntersection (getLocalBounds()));
}

bool Editor::isFluxAxisManual (int axis) const
{
    const auto* manualSwitch = fluxScope->manualSwitches[static_cast<size_t> (axis)];
    return manualSwitch->getValue() > 0.5f;
}

void Editor::updateFluxScope()
{
    const auto depths = processor.getFluxAxisDepths (rawValue ("flux"_param));
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
    {
        auto& bar = fluxScope->bars[static_cast<size_t> (axis)];
        bar.setDepth (depths[static_cast<size_t> (axis)]);
        bar.setManual (isFluxAxisManual (axis));
    }

    const int hits = processor.getFluxHitCount();
    if (hits == lastFluxHitCount)
        return;
    lastFluxHitCount = hits;
    for (int axis = 0; axis < layout::fluxAxisCount; ++axis)
        fluxScope->bars[static_cast<size_t> (axis)].pushOffset (processor.getFluxOffset (static_cast<FluxAxis> (axis)));
}

void Editor::updateKickNote()
{
    const auto note = noteNameFor (shownKickFrequency (processor));
    if (note == kickNoteText)
        return;
    kickNoteText = note;
    for (auto& entry : knobs)
        if (entry.parameter == "kick_tune"_param)
            entry.knob->repaint();
    repaintArea (layout::kickNoteArea);
}

void Editor::updateSampleControls()
{
    const bool hasSample = processor.getLoadedSample() != nullptr;
    sampleClear.setVisible (page == layout::mainPage && hasSample);
    // Component alpha is kept in 8 bits; setAlpha repaints only when that changes.
    const float alpha = hasSample ? 1.0f : dimmedGraftAlpha;
    for (auto& entry : knobs)
        if (entry.parameter == "sample_graft"_param)
            entry.knob->setAlpha (alpha);
}

void Editor::updateDragReadout()
{
    auto& desktop = juce::Desktop::getInstance();
    for (auto& entry : knobs)
    {
        for (const auto& source : desktop.getMouseSources())
        {
            if (! source.isDragging() || source.getComponentUnderMouse() != entry.knob.get())
                continue;
            infoBar.setText (hints::forName (params::idOf (entry.parameter)) + "  " + entry.knob->getTextFromValue (entry.knob->getValue()));
            return;
        }
    }
}
} // namespace td::ui
