#pragma once

#include "Page.h"
#include "ResoMeter.h"
#include "SubFootStrip.h"

#include "uikit/BrightoakSelectButton.h"

namespace td::ui
{
/** The EDIT page: SUB FOOT, SUB, BEATER, SAMPLE, RESO (with its meter), FLUX SETUP (REPEAT, TIMING,
    the song seed and its dice, the NO TRANSPORT mark) and OUTPUT DETAIL.

    Message thread only. */
class EditPage final : public Page
{
public:
    EditPage (ThudsmithAudioProcessor&, KnobBank&);
    ~EditPage() override { detachCombos(); }

    ResoMeter& getResoMeter() noexcept { return resoMeter; }
    juce::Label& getSeedDisplay() noexcept { return seedDisplay; }

    /** Called with the dice's press: sets a new random global seed. */
    std::function<void()> onDice;

    void describe (const Describe& describeOne) override;
    void paintBackdrop (juce::Graphics&) const override;
    void paintLive (juce::Graphics&) const override;
    /** The dice's frame lies on the button's opaque tile, so it is drawn over the children. */
    void paintOverChildren (juce::Graphics&) override;
    void tick() override;
    void resized() override;

private:
    void seedTyped();

    SubFootStrip subFootStrip;
    juce::ComboBox repeatBox;
    juce::ComboBox timingBox;
    ResoMeter resoMeter;
    juce::Label seedDisplay { "globalSeed", "0000" };
    BrightoakSelectButton seedDice { "seedDice", "" };
    juce::Component noTransportMark;
};
} // namespace td::ui
