#pragma once

#include "EditUndo.h"
#include "EditorLayout.h"
#include "GraftView.h"
#include "Keybed.h"
#include "PhraseDisplay.h"
#include "PhraseDragExport.h"
#include "ResoMeter.h"
#include "SectionPanels.h"
#include "SoloStrip.h"
#include "SubFootStrip.h"

#include "ThudsmithVersion.h"
#include "core/ParameterLayout.h"

#include "uikit/AxisBar.h"
#include "uikit/BrightoakHardwareKnob.h"
#include "uikit/BrightoakLedButton.h"
#include "uikit/BrightoakLookAndFeel.h"
#include "uikit/BrightoakSelectButton.h"
#include "uikit/BrightoakSlider.h"
#include "uikit/HeaderLink.h"
#include "uikit/InfoBar.h"
#include "uikit/PresetBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The instrument's whole window: a fixed 1200 × 940 design with two pages (MAIN and EDIT) over a
    shared header, info bar and keybed. It binds every control to its parameter by ID, polls the
    processor's published values every 33 ms, takes dropped sample files on the graft view and
    starts phrase drags to export.

    Message thread only. It holds a reference to the processor and never outlives it; everything it
    writes goes through the parameter tree, the keybed's note queue or single atomic exchanges
    (solo mask, phrase locks). */
class Editor final : public juce::Component, public juce::Timer, public juce::FileDragAndDropTarget, public juce::DragAndDropContainer
{
public:
    /** One knob and what belongs to it. */
    struct KnobEntry
    {
        std::unique_ptr<BrightoakHardwareKnob> knob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        juce::String caption;
        params::Handle parameter;
        juce::Colour sectionColour;
        int page = 0;
    };

    /** Forwards the mouse moves of the editor and all its children to the hover hint. */
    class HintFollower final : public juce::MouseListener
    {
    public:
        explicit HintFollower (Editor& owner)
            : editor (owner)
        {
        }
        void mouseMove (const juce::MouseEvent& e) override { follow (e); }
        void mouseEnter (const juce::MouseEvent& e) override { follow (e); }
        void mouseExit (const juce::MouseEvent& e) override { follow (e); }

    private:
        void follow (const juce::MouseEvent& e);
        Editor& editor;
    };

    explicit Editor (ThudsmithAudioProcessor& processor);
    ~Editor() override;

    /** Shows page 0 (MAIN) or 1 (EDIT). */
    void setPage (int newPage);
    int getPage() const noexcept { return page; }

    /** Set by the host wrapper: the window-size box calls it with the chosen scale. */
    std::function<void (float)> onScaleChange;

    /** Selects the window-size item of a scale without notifying (the wrapper's applyScale). */
    void showScale (float scale);

    /** The hint of the control under a point in editor coordinates (keybed keys by note). */
    juce::String getHintAt (juce::Point<int> p) const;

    /** Puts the hover hint, a drop message or the timing notice into the info bar. */
    void updateInfoBar();

    /** Replaces the system's external file drag (tests check what would be dragged). */
    void setExternalFileDrag (ExternalFileDrag drag) { externalFileDrag = std::move (drag); }

    /** Exports a phrase (index -1: the one played last) in the chosen format and drags the files. */
    void exportAndDrag (int phraseIndex);

    /** Loads a sample file for the graft and installs it; on failure the old sample stays and the
        info bar says why. Returns whether it loaded. */
    bool loadDroppedFile (const juce::File& file);

    /** Shows a message in the info bar for about 5 s, unless a hover hint covers it. */
    void showNotice (const juce::String& text);

    // juce::Component
    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    /** The undo and redo keys (EditUndo); the window takes keyboard focus only when clicked. */
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;

    // juce::Timer: the live displays (33 ms)
    void timerCallback() override;

    // juce::FileDragAndDropTarget
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // Read by tests and the snapshot tool ---------------------------------------------------------
    const std::vector<KnobEntry>& getKnobs() const noexcept { return knobs; }
    const std::vector<std::pair<juce::Component*, int>>& getPageMembers() const noexcept { return pageMembers; }
    bool isExportingWav() const noexcept { return phraseDisplay.isExportingWav(); }
    int getRandomFlashTicks() const noexcept { return phraseDisplay.getRandomFlashTicks(); }
    const juce::String& getKickNoteText() const noexcept { return kickNoteText; }
    const juce::String& getHoverHint() const noexcept { return hoverHint; }
    const brightoak::hardware::InfoBar& getInfoBar() const noexcept { return infoBar; }
    Keybed& getKeybed() noexcept { return keybed; }
    GraftView& getGraftView() noexcept { return graftView; }
    ResoMeter& getResoMeter() noexcept { return resoMeter; }
    juce::Label& getSeedDisplay() noexcept { return seedDisplay; }
    brightoak::flux::AxisBar& getFluxBar (int axis) noexcept { return fluxScope->bars[static_cast<size_t> (axis)]; }
    /** Whether paint keeps the unchanging layer as an image (on by default; tests compare both). */
    void setStaticLayerKept (bool shouldKeep) { staticLayerKept = shouldKeep; }

    /** The phrase display's title: the hint before any phrase, else "01  NAME" (and "  LOCK"). */
    juce::String phraseTitle() const { return phraseDisplay.title(); }
    juce::URL manualAddress() const;
    juce::URL feedbackAddress() const;

    /** The maker's web address that starts both header links (a build setting). */
    static juce::String makerSite();

    /** The editor's generator for RANDOM and the dice (one per thread, randomly seeded). */
    static juce::Random& random();

private:
    struct FluxScope
    {
        std::array<brightoak::flux::AxisBar, layout::fluxAxisCount> bars;
        std::array<juce::RangedAudioParameter*, layout::fluxAxisCount> manualSwitches {}; ///< owned by the processor
    };

    // Construction steps.
    // In this order: it is the order of the children, which is the reading and focus order.
    void addHeaderControls();
    void addKickControls();
    void addFluxScope();
    void addPhraseKeysAndSoundControls();
    void addSeedControls();
    void createKnob (const layout::KnobSpec& spec);
    /** One LED button per row, named after its parameter, in the rows' order. */
    void addToggles (std::span<const layout::ToggleSpec> rows);
    void addToggle (BrightoakLedButton& button, const layout::ToggleSpec& spec);
    void addCombo (juce::ComboBox& box, const layout::ComboSpec& spec);
    void addToPage (juce::Component& component, int componentPage);
    void describeForAccessibility();

    // Actions.
    void diceClicked();
    void seedTyped();
    void keyHovered (int note);

    // Painting (EditorPainting.cpp).
    void paintStaticLayer (juce::Graphics&) const;
    void paintLiveLayer (juce::Graphics&) const;
    void paintHeader (juce::Graphics&) const;
    void paintMainStatic (juce::Graphics&) const;
    void paintMainLive (juce::Graphics&) const;
    void paintEditStatic (juce::Graphics&) const;
    void paintEditLive (juce::Graphics&) const;
    void paintKeysStatic (juce::Graphics&) const;
    void paintKeyRangeMarks (juce::Graphics&) const;
    void paintKnobCaptions (juce::Graphics&) const;
    juce::String currentAutoTuneMessage() const;

    // Timer steps.
    void updateFluxScope();
    bool isFluxAxisManual (int axis) const;
    void updateKickNote();
    void updateSampleControls();
    void updatePhraseZone();
    void updateDragReadout();
    void repaintArea (const layout::Box& box);

    juce::RangedAudioParameter& parameter (params::Handle handle) const;
    float rawValue (params::Handle handle) const;

    // 1 – 2
    const juce::String productWord { "thudsmith" };
    const juce::String versionText { td::versionText.data(), td::versionText.size() };
    brightoak::hardware::HeaderLink manualLink;
    brightoak::hardware::HeaderLink feedbackLink;
    // 3 – 5
    ThudsmithAudioProcessor& processor;
    BrightoakLookAndFeel lookAndFeel;
    int page = layout::mainPage;
    EditUndo editUndo; ///< before the preset bar, which drives its preset source
    // 6 – 10
    brightoak::PresetBar presetBar;
    brightoak::hardware::InfoBar infoBar;
    juce::String hoverHint;
    HintFollower hintFollower { *this };
    BrightoakSelectButton tabMain { "tabMain", "MAIN" };
    BrightoakSelectButton tabEdit { "tabEdit", "EDIT" };
    juce::ComboBox uiSizeBox { "uiSize" };
    // 11 – 15
    std::vector<KnobEntry> knobs;
    std::vector<std::unique_ptr<BrightoakLedButton>> toggles; ///< the rows of the toggle tables, in creation order
    GraftView graftView;
    BrightoakSelectButton sampleClear { "sampleClear", "x" };
    SectionPanels sectionPanels;
    SubFootStrip subFootStrip;
    // 16 – 20
    std::unique_ptr<FluxScope> fluxScope;
    juce::ComboBox quantizeBox;
    juce::ComboBox zoneBox;
    PhraseDisplay phraseDisplay { processor, *this };
    // 21 – 25
    Keybed keybed;
    SoloStrip soloStrip;
    juce::ComboBox repeatBox;
    juce::ComboBox timingBox;
    ResoMeter resoMeter;
    // 26 – 28
    juce::Label seedDisplay { "globalSeed", "0000" };
    BrightoakSelectButton seedDice { "seedDice", "" };
    juce::Component noTransportMark;
    // 29 – 31
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>> comboAttachments;
    std::vector<std::pair<juce::Component*, int>> pageMembers;
    juce::String kickNoteText;

    // The editor's own bookkeeping beyond the drawn state.
    ExternalFileDrag externalFileDrag;
    juce::String dropMessage; ///< a failed drop or export, explained
    int dropMessageTicks = 0;
    int shownPhraseZone = 0; ///< first PHRASE key as last shown, negated while phrases are off; 0 before the first tick
    unsigned tickCount = 0;  ///< this editor's own: open editors tick in turn and must not share a rhythm
    int lastFluxHitCount = 0;
    bool staticLayerKept = true;
    std::array<juce::Image, 4> staticLayers; ///< per page and interface language, in device pixels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace td::ui
