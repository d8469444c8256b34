#pragma once

#include "FluxScope.h"
#include "GraftView.h"
#include "Page.h"
#include "PhraseDisplay.h"

#include "uikit/BrightoakSelectButton.h"

namespace td::ui
{
/** The MAIN page: the KICK panel (graft view, the kick's knobs and note), FLUX / WEAR with its
    scope, PHRASE with its display, and OUTPUT. Its panels and fixed captions go into the unchanging
    layer; the kick's pitch and the auto-tune line are painted live.

    Message thread only. */
class MainPage final : public Page
{
public:
    MainPage (ThudsmithAudioProcessor&, KnobBank&);
    ~MainPage() override { detachCombos(); }

    GraftView& getGraftView() noexcept { return graftView; }
    FluxScope& getFluxScope() noexcept { return fluxScope; }
    PhraseDisplay& getPhraseDisplay() noexcept { return phraseDisplay; }
    const PhraseDisplay& getPhraseDisplay() const noexcept { return phraseDisplay; }
    /** The note the kick sounds, as the TUNE knob shows it. */
    const juce::String& getKickNoteText() const noexcept { return kickNoteText; }

    void describe (const Describe& describeOne) override;
    void paintBackdrop (juce::Graphics&) const override;
    void paintLive (juce::Graphics&) const override;
    void tick() override;
    void resized() override;

private:
    void updateKickNote();
    void updateSampleControls();

    GraftView graftView;
    BrightoakSelectButton sampleClear { "sampleClear", "x" };
    FluxScope fluxScope;
    juce::ComboBox quantizeBox;
    juce::ComboBox zoneBox;
    PhraseDisplay phraseDisplay;
    juce::String kickNoteText;
};
} // namespace td::ui
