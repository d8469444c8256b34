#pragma once

#include "params/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ThudsmithAudioProcessor;

namespace td::ui
{
/** The EMBER level bar of the RESO panel: holds the resonator's peaks and lets them fall by 1.5 dB
    per timer tick; the bar spans −60 dB (empty) to 0 dB (full).

    Message thread only; the processor's level is read as one float without locking. */
class ResoMeter final : public juce::Component
{
public:
    static constexpr float floorDb = -100.0f;                  ///< lowest level shown and held
    static constexpr float fallPerTickDb = 1.5f;               ///< at 30 ticks a second, 45 dB/s
    static constexpr float repaintStepDb = 0.2f;               ///< smaller changes are not shown
    static constexpr float silenceDb = params::silenceFloorDb; ///< at or below: no bar

    /** Reads the processor's published EMBER level (dB). */
    explicit ResoMeter (ThudsmithAudioProcessor&);

    /** Reads the level from levelSource instead (tests drive exact levels through it). */
    ResoMeter (ThudsmithAudioProcessor&, std::function<float()> levelSource);

    /** One tick of the editor's timer: takes a new peak or lets the hold fall; repaints only when
        the shown level moved by more than 0.2 dB. */
    void update();

    float getDisplayedLevel() const noexcept { return displayedLevel; }
    float getHeldLevel() const noexcept { return heldLevel; }

    void paint (juce::Graphics&) override;

private:
    float displayedLevel = floorDb;
    ThudsmithAudioProcessor& processor;
    float heldLevel = floorDb;
    std::function<float()> readLevel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResoMeter)
};
} // namespace td::ui
