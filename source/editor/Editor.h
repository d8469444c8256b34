#pragma once

#include "EditPage.h"
#include "EditUndo.h"
#include "EditorLayout.h"
#include "KeysSection.h"
#include "KickMatchAction.h"
#include "KnobBank.h"
#include "MainPage.h"
#include "PhraseDragExport.h"
#include "SoloStrip.h"
#include "UnchangingLayer.h"

#include "ThudsmithVersion.h"
#include "core/ParameterLayout.h"

#include "uikit/AxisBar.h"
#include "uikit/BrightoakLookAndFeel.h"
#include "uikit/BrightoakSelectButton.h"
#include "uikit/HeaderLink.h"
#include "uikit/InfoBar.h"
#include "uikit/PresetBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The instrument's whole window: a fixed 1200 × 940 design with two pages (MAIN and EDIT) over a
    shared header, info bar and keybed. It is the frame: the header's controls, the unchanging
    layer, the pages, the KEYS panel and the solo strip are its children, each owning its own
    controls; it ticks them every 33 ms, shows the hint of the control under the mouse, takes
    dropped sample files on the graft view and starts phrase drags to export.

    Message thread only. It holds a reference to the processor and never outlives it; everything it
    writes goes through the parameter tree, the keybed's note queue or single atomic exchanges
    (solo mask, phrase locks). */
class Editor final : public juce::Component, public juce::Timer, public juce::FileDragAndDropTarget, public juce::DragAndDropContainer
{
public:
    using KnobEntry = KnobBank::Entry;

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

    /** MATCH: the preset menu's "Match a kick sample…" and a Shift-drop on the graft view. */
    KickMatchAction& getKickMatch() noexcept { return kickMatch; }

    // juce::Component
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
    const std::vector<KnobEntry>& getKnobs() const noexcept { return knobs.entries(); }
    bool isExportingWav() const noexcept { return mainPage.getPhraseDisplay().isExportingWav(); }
    int getRandomFlashTicks() const noexcept { return mainPage.getPhraseDisplay().getRandomFlashTicks(); }
    const juce::String& getKickNoteText() const noexcept { return mainPage.getKickNoteText(); }
    const juce::String& getHoverHint() const noexcept { return hoverHint; }
    const brightoak::hardware::InfoBar& getInfoBar() const noexcept { return infoBar; }
    Keybed& getKeybed() noexcept { return keys.getKeybed(); }
    GraftView& getGraftView() noexcept { return mainPage.getGraftView(); }
    ResoMeter& getResoMeter() noexcept { return editPage.getResoMeter(); }
    juce::Label& getSeedDisplay() noexcept { return editPage.getSeedDisplay(); }
    brightoak::flux::AxisBar& getFluxBar (int axis) noexcept { return mainPage.getFluxScope().bar (axis); }
    /** Whether paint keeps the unchanging layer as an image (on by default; tests compare both). */
    void setStaticLayerKept (bool shouldKeep) { unchangingLayer.setKept (shouldKeep); }

    /** The phrase display's title: the hint before any phrase, else "01  NAME" (and "  LOCK"). */
    juce::String phraseTitle() const { return mainPage.getPhraseDisplay().title(); }
    juce::URL manualAddress() const;
    juce::URL feedbackAddress() const;

    /** The maker's web address that starts both header links (a build setting). */
    static juce::String makerSite();

    /** The editor's generator for RANDOM and the dice (one per thread, randomly seeded). */
    static juce::Random& random();

private:
    void addHeaderControls();
    void describeForAccessibility();
    void diceClicked();
    void keyHovered (int note);

    // 1 – 5
    const juce::String productWord { "thudsmith" };
    const juce::String versionText { td::versionText.data(), td::versionText.size() };
    brightoak::hardware::HeaderLink manualLink;
    brightoak::hardware::HeaderLink feedbackLink;
    ThudsmithAudioProcessor& processor;
    // 6 – 10
    BrightoakLookAndFeel lookAndFeel;
    int page = layout::mainPage;
    EditUndo editUndo; ///< before the preset bar, which drives its preset source
    brightoak::PresetBar presetBar;
    brightoak::hardware::InfoBar infoBar;
    // 11 – 15
    juce::String hoverHint;
    HintFollower hintFollower { *this };
    BrightoakSelectButton tabMain { "tabMain", "MAIN" };
    BrightoakSelectButton tabEdit { "tabEdit", "EDIT" };
    juce::ComboBox uiSizeBox { "uiSize" };
    // 16 – 21: the knob bank before the pages that host its knobs
    KnobBank knobs;
    MainPage mainPage;
    EditPage editPage;
    KeysSection keys;
    SoloStrip soloStrip;
    UnchangingLayer unchangingLayer;

    // The frame's own bookkeeping beyond the drawn state.
    ExternalFileDrag externalFileDrag;
    juce::String dropMessage; ///< a failed drop or export, explained
    int dropMessageTicks = 0;
    KickMatchAction kickMatch;
    juce::String matchProgress; ///< while a match runs, it has the info bar

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};
} // namespace td::ui
