#pragma once

#include "dsp/CounterGuardedCopy.h"
#include "dsp/KickEngine.h"
#include "params/ParameterTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ThudsmithAudioProcessor;

namespace td
{
struct LoadedSample;
}

namespace td::ui
{
/** The graft display: the waveform of the last hit split in colour at the graft seam into the
    sample's head and the synthesised body, the body's pitch sweep, the seam with its crossfade,
    the kick's pitch and the sample's name. Dragging edits kick_punch and body_pitch_time, the seam
    (sample_graft) or the crossfade end (sample_xfade).

    Message thread only. The last hit is copied from the processor's captures without a lock and
    shown only when the capture counter did not change during the copy. */
class GraftView final : public juce::Component
{
public:
    /** Where the last hit comes from: the processor's captures, or a test's stand-in. Message
        thread; the publisher may write concurrently. */
    class CaptureSource
    {
    public:
        virtual ~CaptureSource() = default;

        /** Changes whenever a capture is published. */
        virtual int captureCount() const = 0;

        /** Copies the newest capture; false when there is none (or it could not be read). */
        virtual bool copyNewest (HitCapture& destination) const = 0;
    };

    enum DragMode
    {
        punchAndPitchTime = 0,
        seam = 1,
        crossfadeEnd = 2
    };

    static constexpr float plotLeft = 10.0f;
    static constexpr float plotTop = 30.0f;
    static constexpr float shownMilliseconds = static_cast<float> (KickEngine::captureSeconds * 1000.0); ///< the whole capture
    static constexpr float grabDistance = 6.0f;                                                          ///< pixels either side of a line
    static constexpr int maxCopyAttempts = counterGuardedCopyAttempts;

    /** The plot inside a view of width × height. */
    struct Geometry
    {
        float width;      ///< W
        float height;     ///< H
        float bottom;     ///< B = H + 30
        float pitchScale; ///< A: pixels for 48 semitones of punch
    };
    static Geometry geometryFor (float viewWidth, float viewHeight) noexcept;

    /** Where the "PITCH -> ..." label is right-aligned; its text has a backing of the view's
        ground, pitchLabelPadding wider on the left, over the sweep. */
    static juce::Rectangle<float> pitchLabelBox (const Geometry& plot) noexcept;
    static constexpr float pitchLabelPadding = 4.0f;
    static constexpr float dropOutlineThickness = 2.0f;

    explicit GraftView (ThudsmithAudioProcessor&);

    /** Takes the last hit from source instead of the processor (tests); source must outlive the view. */
    GraftView (ThudsmithAudioProcessor&, CaptureSource& source);
    ~GraftView() override;

    /** Timer tick and after every drag step: copies a newly published capture and repaints when
        it or a watched value changed. */
    void refresh();

    /** While a file the editor would load is dragged over the view: an outline in the SAMPLE
        colour says it will take it. Repaints only on a change. */
    void setDropTarget (bool willTakeTheFile);
    bool isShowingDropTarget() const noexcept { return dropTarget; }

    /** The kick pitch the label shows (Hz), as of the last refresh. */
    double getShownPitchHz() const noexcept { return seenPitchHz; }

    Geometry geometry() const noexcept { return geometryFor (static_cast<float> (getWidth()), static_cast<float> (getHeight())); }
    float xForTime (float milliseconds) const noexcept;
    bool hitsSeam (float x) const;
    bool hitsCrossfadeEnd (float x) const;

    bool hasCapture() const noexcept { return captureValid; }
    const std::vector<float>& getCaptureSamples() const noexcept { return captureSamples; }
    int getDragMode() const noexcept { return dragMode; }
    bool isDragging() const noexcept { return dragging; }

    void paint (juce::Graphics&) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    class ProcessorCaptures;

    float parameter (params::Handle handle) const;

    // Painting steps, in drawing order.
    void paintFrameAndTimeGrid (juce::Graphics&, const Geometry& plot) const;
    void paintPitchSweep (juce::Graphics&, const Geometry& plot) const;
    void paintWaveform (juce::Graphics&, const Geometry& plot, float headEndMs) const;
    void paintCaption (juce::Graphics&) const;
    void paintDropOutline (juce::Graphics&) const;
    void paintGraftMarks (juce::Graphics&, const Geometry& plot, bool wholeSample) const;
    void setParameter (params::Handle handle, float plainValue);
    void beginGesture (params::Handle handle);
    void endGesture (params::Handle handle);
    void gesturesOfMode (bool begin);
    bool seamShown() const;
    void copyCapture();

    ThudsmithAudioProcessor& processor;
    std::unique_ptr<CaptureSource> ownCaptures;
    CaptureSource& captures;

    // Drag state, from a press to its release.
    int dragMode = punchAndPitchTime;
    bool dragging = false;
    float startPitchTime = 0.0f;
    float startPunch = 0.0f;
    float startGraft = 0.0f;
    float startCrossfade = 0.0f;

    // The last hit.
    std::vector<float> captureSamples;
    double captureRate = 48000.0;
    bool captureValid = false;
    int lastCaptureCount = 0;
    HitCapture scratch; ///< copied into first, so a torn copy never reaches the shown samples

    // Values seen at the last refresh.
    float seenGraft = -1.0f;
    double seenPitchHz = -1.0;
    bool dropTarget = false;
    float seenPunch = -1.0f;
    float seenPitchTime = -1.0f;
    float seenCrossfade = -1.0f;
    std::shared_ptr<const LoadedSample> seenSample;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GraftView)
};
} // namespace td::ui
