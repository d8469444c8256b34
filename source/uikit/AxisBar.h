#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace brightoak::flux
{
/** One narrow vertical bar of a flux scope: a column for the axis's variation depth (0 … 1), in
    the manual colour while the axis is under manual control, and marks where the last eight hits
    landed on the axis (the newest solid and full width, older ones fainter).

    Pressing or dragging sets the axis parameter by height (top 100, bottom 0, in the parameter's
    own units) and switches its manual parameter on, one change gesture per parameter from press to
    release. An owner that wants a pure display turns mouse clicks off.

    Message thread only; parameter changes reach the host and the audio thread through the
    parameter objects. */
class AxisBar final : public juce::Component
{
public:
    static constexpr int ringSize = 8;

    /** Fills depth (0 … 1) and the manual flag; asked at the start of every paint. */
    using StateSupplier = std::function<void (float& depth, bool& manual)>;

    AxisBar();

    /** The axis's own parameter (0 … 100 in its units) and its manual switch; either may be null.
        Both must outlive the bar. Message thread. */
    void setParameters (juce::RangedAudioParameter* axisParameter, juce::RangedAudioParameter* manualParameter);

    void setStateSupplier (StateSupplier supplier) { stateSupplier = std::move (supplier); }

    /** Text at the foot of the bar; empty draws none. Message thread. */
    void setCaption (const juce::String& newCaption);

    /** Depth 0 … 1 and manual flag; repaint only on a change. Message thread. */
    void setDepth (float newDepth);
    void setManual (bool isManual);
    float getDepth() const noexcept { return depth; }
    bool isManual() const noexcept { return manual; }

    /** Records the signed axis offset of a hit; keeps the last eight. Repaints. Message thread. */
    void pushOffset (float offset);
    int getOffsetCount() const noexcept { return offsetCount; }
    int getNewestIndex() const noexcept { return newestIndex; }
    const std::array<float, ringSize>& getOffsets() const noexcept { return offsets; }

    void paint (juce::Graphics&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    juce::String caption;
    juce::Colour backgroundColour { 0xff0d0d12 };
    juce::Colour followColour { 0xff5c3a28 };
    juce::Colour manualColour { 0xffff7c42 };
    juce::Colour marksColour { 0xffe4e2df };
    juce::Colour captionColour { 0xffe4e2df };
    float depth = 0.0f;
    bool manual = false;
    StateSupplier stateSupplier;
    juce::RangedAudioParameter* axisParameter = nullptr;
    juce::RangedAudioParameter* manualParameter = nullptr;
    bool manualGestureOpen = false;
    bool axisGestureOpen = false;
    std::array<float, ringSize> offsets {};
    int offsetCount = 0;
    int newestIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AxisBar)
};
} // namespace brightoak::flux
