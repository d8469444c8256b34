#pragma once

#include "Section.h"

#include "dsp/SoloMask.h"
#include "uikit/BrightoakLedButton.h"
#include "uikit/BrightoakSelectButton.h"

#include <atomic>
#include <functional>

namespace td::ui
{
/** The solo switches: body (MAIN page), sub and beater (EDIT page headers) and the sample's LED
    (EDIT page). Each toggles its layer's bit in the processor's solo mask with one atomic
    exchange, and all four show the mask; each shows with its page.

    Message thread only; the audio thread reads the mask when a hit starts. */
class SoloStrip final : public Section
{
public:
    explicit SoloStrip (std::atomic<int>& processorSoloMask);

    /** Shows the buttons of a page (layout::mainPage or layout::editPage). */
    void showPage (int page);

    void resized() override;

    /** Shows a mask (one published by the processor, or after a change here). */
    void show (SoloMask mask);

    /** Sets title and description of each button through describe (component, caption). */
    void describe (const std::function<void (juce::Component&, const juce::String&)>& describeOne);

private:
    void toggle (SoloLayer layer);
    void sampleClicked();

    std::atomic<int>& mask;
    BrightoakSelectButton body { "bodySolo", "S" };
    BrightoakSelectButton sub { "subSolo", "S" };
    BrightoakSelectButton beater { "beaterSolo", "S" };
    BrightoakLedButton sample { "sampleSolo", "SOLO" };
};
} // namespace td::ui
