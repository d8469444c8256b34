/*
 * Copies the last hit out of the processor, watches a set of parameters, and turns mouse drags
 * into parameter changes made inside host gestures. refresh() compares the capture counter and the
 * watched values with those from its previous run and asks for a repaint on a difference. A press
 * stores the start values and picks what is dragged, the first whole-pixel move opens the
 * gestures, and the release or the destructor closes them. Hit tests, drags and painting share one
 * geometry, so pixels and milliseconds agree between them.
 */
#include "GraftView.h"

#include "KickPitch.h"
#include "SectionColours.h"
#include "core/ThudsmithAudioProcessor.h"
#include "sample/LoadedSample.h"

#include <cmath>

namespace td::ui
{
namespace
{
constexpr auto punchRange = "kick_punch"_param.spec(); // a drag of A pixels spans its maximum
constexpr auto pitchTimeRange = "body_pitch_time"_param.spec();
constexpr auto crossfadeRange = "sample_xfade"_param.spec();
constexpr float maxPunch = punchRange.maximum; // semitones
constexpr float maxDragGraft = 200.0f;         // ms; dragging never reaches the whole-sample setting
// paint() and seamShown() treat values from wholeSampleGraftMs up as the whole sample, so a drag
// limit that high would let the seam vanish under the mouse.
static_assert (maxDragGraft < params::wholeSampleGraftMs);
} // namespace

/** The processor's own captures. */
class GraftView::ProcessorCaptures final : public GraftView::CaptureSource
{
public:
    explicit ProcessorCaptures (const ThudsmithAudioProcessor& p)
        : processor (p)
    {
    }
    int captureCount() const override { return processor.getHitCaptureCount(); }
    bool copyNewest (HitCapture& destination) const override { return processor.copyLastHitCapture (destination); }

private:
    // Not owned: the processor must outlive this object.
    const ThudsmithAudioProcessor& processor;
};

// The margins are 10 pixels left and right, 30 above and 22 below, floored at zero for tiny views.
// A 400 × 168 view gives width 380, height 116, bottom 146 and pitchScale (116 - 16) * 0.92 = 92.
// Below a height of 16 pitchScale turns negative, which is why mouseDrag() tests it before
// dividing.
GraftView::Geometry GraftView::geometryFor (float viewWidth, float viewHeight) noexcept
{
    const float width = juce::jmax (juce::jmax (viewWidth - plotLeft, 0.0f) - 10.0f, 0.0f);
    const float height = juce::jmax (juce::jmax (viewHeight - plotTop, 0.0f) - 22.0f, 0.0f);
    return { width, height, height + plotTop, (height - 16.0f) * 0.92f };
}

// captures is bound to *ownCaptures, so ownCaptures has to stay declared before captures in the
// class: members are initialised in declaration order.
GraftView::GraftView (ThudsmithAudioProcessor& p)
    : processor (p),
      ownCaptures (std::make_unique<ProcessorCaptures> (p)),
      captures (*ownCaptures)
{
    scratch.samples.reserve (static_cast<size_t> (KickEngine::maxCaptureSamples));
}

GraftView::GraftView (ThudsmithAudioProcessor& p, CaptureSource& source)
    : processor (p),
      captures (source)
{
}

// A view destroyed in mid-drag gets no mouseUp(), so the open gestures are ended here; otherwise
// the host would keep waiting for their end.
GraftView::~GraftView()
{
    if (dragging)
        gesturesOfMode (false);
}

// Times outside the shown range land on the plot's left or right edge, so a mark never leaves the
// plot.
float GraftView::xForTime (float milliseconds) const noexcept
{
    return plotLeft + geometry().width * juce::jlimit (0.0f, 1.0f, milliseconds / shownMilliseconds);
}

float GraftView::parameter (params::Handle handle) const
{
    return processor.getParameterValue (handle);
}

void GraftView::setParameter (params::Handle handle, float plainValue)
{
    auto& p = processor.getParameterObject (handle);
    // The host side works in 0 to 1, so the plain value (ms, semitones) is converted first.
    p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
}

void GraftView::beginGesture (params::Handle handle)
{
    processor.getParameterObject (handle).beginChangeGesture();
}

void GraftView::endGesture (params::Handle handle)
{
    processor.getParameterObject (handle).endChangeGesture();
}

// Begin and end must reach the same parameters, so dragMode may not change while a drag is open.
// The plain drag moves two parameters at once and needs a gesture on both.
void GraftView::gesturesOfMode (bool begin)
{
    const auto apply = [this, begin] (params::Handle handle) { begin ? beginGesture (handle) : endGesture (handle); };
    if (dragMode == seam)
        apply ("sample_graft"_param);
    else if (dragMode == crossfadeEnd)
        apply ("sample_xfade"_param);
    else
    {
        apply ("kick_punch"_param);
        apply ("body_pitch_time"_param);
    }
}

//==============================================================================
void GraftView::copyCapture()
{
    const auto count = [this] { return captures.captureCount(); };
    // The counter is read around the copy, and a copy during which it moved does not count. The
    // shown samples are replaced only after a successful copy.
    captureValid = copyWhileCounterHolds (
        count, [this] { return captures.copyNewest (scratch); }, count, maxCopyAttempts);
    if (captureValid)
    {
        // The stated length is held within the samples really present, so the iterator range stays
        // valid even for a negative or too large length.
        const auto length = juce::jlimit (0, static_cast<int> (scratch.samples.size()), scratch.length);
        captureSamples.assign (scratch.samples.begin(), scratch.samples.begin() + length);
        captureRate = scratch.sampleRate;
    }
}

void GraftView::refresh()
{
    bool wantsRepaint = false;

    const int count = captures.captureCount();
    if (count != lastCaptureCount)
    {
        // The count read before the copy is the one stored. If another hit is published meanwhile,
        // the next refresh() sees a different count and copies again.
        lastCaptureCount = count;
        copyCapture();
        wantsRepaint = true;
    }

    const float graft = parameter ("sample_graft"_param);
    const double pitchHz = kickPitchHz (processor);
    const float punch = parameter ("kick_punch"_param);
    const float pitchTime = parameter ("body_pitch_time"_param);
    auto sample = processor.getLoadedSample();
    const float crossfade = parameter ("sample_xfade"_param);

    if (graft != seenGraft || pitchHz != seenPitchHz || punch != seenPunch || pitchTime != seenPitchTime || sample != seenSample
        || crossfade != seenCrossfade)
    {
        seenGraft = graft;
        seenPitchHz = pitchHz;
        seenPunch = punch;
        seenPitchTime = pitchTime;
        seenSample = std::move (sample);
        seenCrossfade = crossfade;
        wantsRepaint = true;
    }

    if (wantsRepaint)
        repaint();
}

//==============================================================================
bool GraftView::seamShown() const
{
    const float graft = parameter ("sample_graft"_param);
    return processor.getLoadedSample() != nullptr && graft < params::wholeSampleGraftMs && graft <= shownMilliseconds;
}

// Only x matters, so the seam can be grabbed at any height.
bool GraftView::hitsSeam (float x) const
{
    return seamShown() && std::abs (x - xForTime (parameter ("sample_graft"_param))) <= grabDistance;
}

bool GraftView::hitsCrossfadeEnd (float x) const
{
    // The seam wins where the two grab zones overlap. With the seam at x = 100 and the crossfade
    // end at 104, x = 103 takes the seam and x = 108 the end.
    if (! seamShown() || hitsSeam (x))
        return false;
    const float end = parameter ("sample_graft"_param) + parameter ("sample_xfade"_param);
    return std::abs (x - xForTime (end)) <= grabDistance;
}

void GraftView::mouseMove (const juce::MouseEvent& e)
{
    const bool onLine = hitsSeam (e.position.x) || hitsCrossfadeEnd (e.position.x);
    setMouseCursor (onLine ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownLeftRightResizeCursor);
}

void GraftView::mouseDown (const juce::MouseEvent& e)
{
    startPitchTime = parameter ("body_pitch_time"_param);
    startPunch = parameter ("kick_punch"_param);
    startGraft = parameter ("sample_graft"_param);
    startCrossfade = parameter ("sample_xfade"_param);
    dragMode = hitsSeam (e.position.x) ? seam : (hitsCrossfadeEnd (e.position.x) ? crossfadeEnd : punchAndPitchTime);
    // No gesture is opened yet, so a click without movement leaves the host untouched.
    dragging = false;
}

void GraftView::mouseDrag (const juce::MouseEvent& e)
{
    const auto dx = static_cast<float> (std::lround (e.position.x - e.mouseDownPosition.x));
    const auto dy = static_cast<float> (std::lround (e.position.y - e.mouseDownPosition.y));
    if (! dragging)
    {
        // Only the start of a drag needs movement. Once dragging, an offset of zero is applied as
        // well and brings back the start values.
        if (dx == 0.0f && dy == 0.0f)
            return;
        dragging = true;
        gesturesOfMode (true);
    }

    // A plot without width or height has nothing to drag along; the value then stays.
    const auto plot = geometry();
    const bool hasWidth = plot.width > 0.0f;
    if (dragMode == seam)
    {
        // The value is the start plus the whole offset since the press, so clamping errors do not
        // add up over the drag steps. Half the plot's width is worth half of shownMilliseconds.
        if (hasWidth)
            setParameter ("sample_graft"_param, juce::jlimit (0.0f, maxDragGraft, startGraft + dx * shownMilliseconds / plot.width));
    }
    else if (dragMode == crossfadeEnd)
    {
        if (hasWidth)
            setParameter ("sample_xfade"_param,
                          juce::jlimit (crossfadeRange.minimum, crossfadeRange.maximum, startCrossfade + dx * shownMilliseconds / plot.width));
    }
    else
    {
        if (hasWidth)
            setParameter ("body_pitch_time"_param,
                          juce::jlimit (pitchTimeRange.minimum, pitchTimeRange.maximum, startPitchTime + dx * shownMilliseconds / plot.width));
        // Screen y grows downwards, hence the minus: with a pitchScale of 92, 23 pixels up (dy =
        // -23) add a quarter of maxPunch.
        if (plot.pitchScale > 0.0f)
            setParameter ("kick_punch"_param, juce::jlimit (0.0f, maxPunch, startPunch - dy / plot.pitchScale * maxPunch));
    }

    refresh();
}

void GraftView::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        // Clearing the flag keeps the destructor from ending the same gestures a second time.
        dragging = false;
        gesturesOfMode (false);
    }
}
} // namespace td::ui
