/*
 * Shows the last hit with its graft seam and turns mouse drags on it into parameter changes.
 * refresh() is the way in for new data: it copies a newly counted capture, stores the watched
 * values in the seen... members and asks for a repaint, and paint() then draws mainly from those
 * members. A drag runs the other way: mouseDown() fixes the mode and start values, mouseDrag()
 * writes parameters inside a host gesture and calls refresh(), and mouseUp() closes the gesture.
 * Drawing and hit testing share geometry() and xForTime(), so the lines can be grabbed where they
 * are drawn.
 */
#include "GraftView.h"

#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "SectionColours.h"
#include "core/ThudsmithAudioProcessor.h"
#include "sample/LoadedSample.h"
#include "uikit/BrightoakTheme.h"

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
static_assert (maxDragGraft < params::wholeSampleGraftMs);
constexpr float tagWidth = 76.0f;
constexpr float tagHeight = 18.0f;

const juce::Colour background (0xff10161c);
const juce::Colour frame (0xff2c3540);
const juce::Colour dimText (0xff9aa3ad);
const juce::Colour brightText (0xffe8e8e8);

// A separator that is not found leaves the string whole, so both cuts can run in turn:
// "C:\kits\a/b.wav" becomes "a/b.wav", then "b.wav", and a bare file name passes unchanged.
juce::String fileNameOf (const juce::String& path)
{
    // Saved states carry Windows paths; files loaded here carry the platform's separator.
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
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
    const ThudsmithAudioProcessor& processor;
};

// Takes the margins off (10 left and right, 30 above, 22 below) and stops at zero for views
// smaller than them. A 500 x 250 view gives width 480, height 198, bottom 228 and pitchScale (198
// - 16) * 0.92 = 167.44. A height of 16 or less makes pitchScale zero or negative, so test it
// before dividing.
GraftView::Geometry GraftView::geometryFor (float viewWidth, float viewHeight) noexcept
{
    const float width = juce::jmax (juce::jmax (viewWidth - plotLeft, 0.0f) - 10.0f, 0.0f);
    const float height = juce::jmax (juce::jmax (viewHeight - plotTop, 0.0f) - 22.0f, 0.0f);
    return { width, height, height + plotTop, (height - 16.0f) * 0.92f };
}

// captures is bound to *ownCaptures, which works only because ownCaptures is declared before
// captures in the class; members initialise in declaration order.
GraftView::GraftView (ThudsmithAudioProcessor& p)
    : processor (p),
      ownCaptures (std::make_unique<ProcessorCaptures> (p)),
      captures (*ownCaptures)
{
    // Room for the longest capture up front, so that filling scratch up to that length need not
    // reallocate.
    scratch.samples.reserve (static_cast<size_t> (KickEngine::maxCaptureSamples));
}

// ownCaptures stays null here; the view reads through the captures reference, so the rest of the
// code is the same for either constructor.
GraftView::GraftView (ThudsmithAudioProcessor& p, CaptureSource& source)
    : processor (p),
      captures (source)
{
}

// A view destroyed in mid-drag gets no mouseUp(), so the gesture is closed here; otherwise the
// host would see one that never ends. The processor must therefore still be alive.
GraftView::~GraftView()
{
    if (dragging)
        gesturesOfMode (false);
}

// With a width of 480, 40 ms lands at 10 + 480 * 0.25 = 130. Times outside 0 to 160 ms stick to
// the plot's edges, so a caller that must tell 160 from 200 has to compare the time itself, as
// seamShown() does.
float GraftView::xForTime (float milliseconds) const noexcept
{
    return plotLeft + geometry().width * juce::jlimit (0.0f, 1.0f, milliseconds / shownMilliseconds);
}

float GraftView::parameter (params::Handle handle) const
{
    return processor.getParameterValue (handle);
}

// Takes the value in the parameter's own units; the host interface works in 0 to 1, hence the
// conversion.
void GraftView::setParameter (params::Handle handle, float plainValue)
{
    auto& p = processor.getParameterObject (handle);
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

// Picks the parameters from dragMode, so dragMode must not change between the opening and the
// closing call. The default mode opens both of its parameters even if the mouse then moves along
// one axis only.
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
    // The publisher may overwrite the capture while it is being read, so a copy counts only if the
    // counter is the same before and after. Reading 7 before and 8 after discards the copy and
    // tries again; after maxCopyAttempts the view shows no waveform.
    for (int attempt = 0; attempt < maxCopyAttempts; ++attempt)
    {
        const int before = captures.captureCount();
        // Nothing to read is a final answer, not a collision, so there is no retry. The old
        // samples stay in captureSamples, but captureValid keeps them from being drawn.
        if (! captures.copyNewest (scratch))
        {
            captureValid = false;
            return;
        }
        if (captures.captureCount() == before)
        {
            // length is a separate field from the vector's size, so it is limited to what the
            // vector really holds before it is used as an iterator offset.
            const auto length = juce::jlimit (0, static_cast<int> (scratch.samples.size()), scratch.length);
            captureSamples.assign (scratch.samples.begin(), scratch.samples.begin() + length);
            captureRate = scratch.sampleRate;
            captureValid = true;
            return;
        }
    }
    captureValid = false;
}

void GraftView::refresh()
{
    bool wantsRepaint = false;

    const int count = captures.captureCount();
    // A failed copy is not tried again on the next tick; that waits until the counter moves once
    // more.
    if (count != lastCaptureCount)
    {
        // Stored from the value read before the copy. If a hit is published in between, the
        // counter differs again at the next refresh, which costs one extra copy but misses no hit.
        lastCaptureCount = count;
        copyCapture();
        wantsRepaint = true;
    }

    // Each value is read once into a local, so the value compared is also the value stored, even
    // if the host changes the parameter meanwhile.
    const float graft = parameter ("sample_graft"_param);
    const double pitchHz = kickPitchHz (processor);
    const float punch = parameter ("kick_punch"_param);
    const float pitchTime = parameter ("body_pitch_time"_param);
    auto sample = processor.getLoadedSample();
    const float crossfade = parameter ("sample_xfade"_param);

    // Exact comparison is intended: the question is whether anything moved, not by how much. The
    // sample is compared by pointer, so a different sample object counts as a change even under
    // the same path. seenPitchHz starts at -1, which no real frequency equals, so the first
    // refresh repaints.
    if (graft != seenGraft || pitchHz != seenPitchHz || punch != seenPunch || pitchTime != seenPitchTime || sample != seenSample
        || crossfade != seenCrossfade)
    {
        seenGraft = graft;
        seenPitchHz = pitchHz;
        seenPunch = punch;
        seenPitchTime = pitchTime;
        // Holding the shared pointer keeps the sample's path and flags alive for paint() after the
        // processor has moved on to another. The local is empty after the move, so it must not be
        // read below.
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
    // Reads the live values, not the seen ones, so that hit testing follows the parameter at once.
    // A graft of exactly 160 ms still counts as shown.
    const float graft = parameter ("sample_graft"_param);
    return processor.getLoadedSample() != nullptr && graft < params::wholeSampleGraftMs && graft <= shownMilliseconds;
}

bool GraftView::hitsSeam (float x) const
{
    return seamShown() && std::abs (x - xForTime (parameter ("sample_graft"_param))) <= grabDistance;
}

bool GraftView::hitsCrossfadeEnd (float x) const
{
    // The seam wins where both lines are in reach. At 3 pixels per ms, a 2 ms crossfade ends 6
    // pixels right of the seam, so the end can be grabbed only from just over 6 to 12 pixels right
    // of it.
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
    // Start values are kept because mouseDrag() works from the total distance since the press. No
    // gesture opens yet, so a click without movement changes nothing in the host.
    startPitchTime = parameter ("body_pitch_time"_param);
    startPunch = parameter ("kick_punch"_param);
    startGraft = parameter ("sample_graft"_param);
    startCrossfade = parameter ("sample_xfade"_param);
    // Decided once per press: the mode holds even when the pointer leaves the line or the line
    // leaves the plot.
    dragMode = hitsSeam (e.position.x) ? seam : (hitsCrossfadeEnd (e.position.x) ? crossfadeEnd : punchAndPitchTime);
    dragging = false;
}

void GraftView::mouseDrag (const juce::MouseEvent& e)
{
    // Distance from the press, not from the previous event, so rounding to whole pixels cannot add
    // up over a long drag.
    const auto dx = static_cast<float> (std::lround (e.position.x - e.mouseDownPosition.x));
    const auto dy = static_cast<float> (std::lround (e.position.y - e.mouseDownPosition.y));
    if (! dragging)
    {
        // Checked only before the drag has begun. Later a distance of zero must go through, as it
        // brings the parameter back to its start value.
        if (dx == 0.0f && dy == 0.0f)
            return;
        dragging = true;
        // The gesture has to open before the first setParameter() below, so that the host takes
        // the whole drag as one edit.
        gesturesOfMode (true);
    }

    // A plot without width or height has nothing to drag along; the value then stays.
    const auto plot = geometry();
    const bool hasWidth = plot.width > 0.0f;
    if (dragMode == seam)
    {
        // With a width of 480, 30 pixels are 10 ms, so a graft of 40 becomes 50. The limit lies
        // past the shown 160 ms: the seam line then disappears while the drag goes on and the tag
        // shows the value.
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
        // Screen y grows downwards, so dy is subtracted and an upward drag raises the punch. With
        // a maximum of 48 and a pitchScale of 160, dragging up 40 pixels adds 12 semitones.
        if (plot.pitchScale > 0.0f)
            setParameter ("kick_punch"_param, juce::jlimit (0.0f, maxPunch, startPunch - dy / plot.pitchScale * maxPunch));
    }

    // Shows the new value straight away instead of at the next timer tick.
    refresh();
}

void GraftView::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        gesturesOfMode (false);
    }
}

//==============================================================================
void GraftView::paint (juce::Graphics& g)
{
    const auto plot = geometry();
    paintFrameAndTimeGrid (g, plot);
    paintPitchSweep (g, plot);

    const bool hasSample = seenSample != nullptr;
    const bool whole = hasSample && seenGraft >= params::wholeSampleGraftMs;
    // Encodes three cases as one split time: -1 lies before the first point, so all is body; 161
    // lies past the last point at 160 ms, so all is head; otherwise the seam divides them.
    paintWaveform (g, plot, ! hasSample ? -1.0f : (whole ? 161.0f : seenGraft));
    paintCaption (g);
    if (hasSample)
        paintGraftMarks (g, plot, whole);
    if (dropTarget)
        paintDropOutline (g);
}

void GraftView::setDropTarget (bool willTakeTheFile)
{
    if (willTakeTheFile == dropTarget)
        return;
    dropTarget = willTakeTheFile;
    repaint();
}

void GraftView::paintDropOutline (juce::Graphics& g) const
{
    g.setColour (sectionColour ("SAMPLE"));
    // The stroke is centred on its rectangle and 2 pixels thick, so the inset of 1 keeps it inside
    // the view.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f, dropOutlineThickness);
}

void GraftView::paintFrameAndTimeGrid (juce::Graphics& g, const Geometry& plot) const
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (frame);
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (w - 1.0f, 0.0f), juce::jmax (h - 1.0f, 0.0f), 6.0f, 1.0f);

    g.setFont (BrightoakTheme::monoFont (12.0f));
    for (int t = 0; t <= 160; t += 40)
    {
        const float x = xForTime (static_cast<float> (t));
        if (plot.height > 0.0f)
        {
            g.setColour (frame);
            g.fillRect (juce::Rectangle<float> (x, plotTop, 1.0f, plot.height));
        }
        g.setColour (dimText);
        const auto text = juce::String (t);
        // The first and last labels are aligned inwards from their grid lines so that they do not
        // stick out of the plot; those between are centred on theirs.
        if (t == 0)
            g.drawText (text, juce::Rectangle<float> (x, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::topLeft, false);
        else if (t == 160)
            g.drawText (text, juce::Rectangle<float> (x - 40.0f, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::topRight, false);
        else
            g.drawText (text, juce::Rectangle<float> (x - 20.0f, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::centred, false);
    }
}

void GraftView::paintPitchSweep (juce::Graphics& g, const Geometry& plot) const
{
    const float W = plot.width;
    const float A = plot.pitchScale;
    const auto sweepColour = sectionColour ("SUB").withAlpha (0.8f);
    {
        // The time in seconds, held to at least 0.1 ms because it is a divisor below.
        const double tau = juce::jmax (static_cast<double> (seenPitchTime) * 0.001, 0.0001);
        // The curve setting becomes an exponent: 0 gives 0.5, 0.5 gives 1 (a plain exponential)
        // and 1 gives 2.
        const double shape = std::pow (2.0, 2.0 * (static_cast<double> (parameter ("body_curve"_param)) - 0.5));
        juce::Path sweep;
        for (int i = 0; i <= 160; ++i)
        {
            // Starts at 1 and falls towards 0. At i = pitch time in ms it is e^-1, about 0.37,
            // whatever the shape, so the curve setting bends the sweep around that point.
            const double fall = std::exp (-std::pow (0.001 * i / tau, shape));
            // The resting pitch lies at y = A + 38, and full punch starts the sweep at y = 38;
            // half the maximum punch starts it halfway between.
            const auto point = juce::Point<float> (plotLeft + W * static_cast<float> (i) / shownMilliseconds,
                                                   A + 38.0f - static_cast<float> (fall) * A * seenPunch / maxPunch);
            if (i == 0)
                sweep.startNewSubPath (point);
            else
                sweep.lineTo (point);
        }
        juce::Path dashed;
        const float dashes[] = { 4.0f, 3.0f };
        // createDashedStroke() returns the outline of the dashes with their thickness already
        // applied, so the result is filled, not stroked again.
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, sweep, dashes, 2);
        g.setColour (sweepColour);
        g.fillPath (dashed);
    }

    // The label sits where the sweep's tail runs: a backing of the view's own ground under the
    // text keeps it legible.
    const double hz = seenPitchHz;
    const auto label = "PITCH -> " + noteNameFor (hz) + " " + juce::String (hz, 1) + " Hz";
    const auto box = pitchLabelBox (plot);
    const auto font = BrightoakTheme::monoFont (12.0f);
    const float textWidth = juce::GlyphArrangement::getStringWidth (font, label);
    g.setColour (background);
    // The right edge stays put and the left follows the measured text: a 150 pixel label gets a
    // 154 pixel backing. A longer label is backed only as far as the box reaches.
    g.fillRect (box.withLeft (juce::jmax (box.getX(), box.getRight() - textWidth - pitchLabelPadding)));
    g.setFont (font);
    g.setColour (sweepColour);
    g.drawText (label, box, juce::Justification::topRight, false);
}

juce::Rectangle<float> GraftView::pitchLabelBox (const Geometry& plot) noexcept
{
    // Leaves 4 pixels between the box and both the right and the bottom edge of the plot.
    return { plotLeft + plot.width - 220.0f, plot.bottom - 20.0f, 216.0f, 16.0f };
}

void GraftView::paintWaveform (juce::Graphics& g, const Geometry& plot, float split) const
{
    // One point per pixel column; the sample's head (before split, in ms) and the body in their colours.
    const float H = plot.height;
    const int columns = static_cast<int> (std::floor (plot.width));
    // Also keeps the division by columns below from meeting zero.
    if (! captureValid || captureSamples.size() <= 1 || columns <= 0)
        return;

    // The waveform is scaled to its own peak, so a quiet hit is drawn as tall as a loud one. The
    // tiny start value keeps a silent capture from dividing by zero.
    float peak = 0.000001f;
    for (const auto sample : captureSamples)
        peak = juce::jmax (peak, std::abs (sample));

    const int last = static_cast<int> (captureSamples.size()) - 1;
    juce::Path headPath, bodyPath;
    bool headStarted = false, bodyStarted = false;
    for (int k = 0; k <= columns; ++k)
    {
        const double t = 160.0 * k / columns;
        // At 48000 Hz, 80 ms reads sample 3840. One sample stands for the whole column, so peaks
        // between columns are not drawn. A capture shorter than 160 ms repeats its last sample up
        // to the right edge.
        const int index = juce::jlimit (0, last, static_cast<int> (std::floor (0.001 * t * captureRate)));
        const juce::Point<float> point (static_cast<float> (k) + plotLeft,
                                        H * 0.5f + plotTop - H * 0.46f * captureSamples[static_cast<size_t> (index)] / peak);
        // With 480 columns and a split of 40 ms, columns 0 to 119 go to the head and column 120,
        // at exactly 40 ms, starts the body. Each path begins with its own first point, which
        // leaves a one-column gap at the seam.
        const bool inHead = t < split;
        auto& path = inHead ? headPath : bodyPath;
        auto& started = inHead ? headStarted : bodyStarted;
        if (started)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        started = true;
    }
    g.setColour (sectionColour ("SAMPLE"));
    g.strokePath (headPath, juce::PathStrokeType (1.6f));
    g.setColour (sectionColour ("KICK"));
    g.strokePath (bodyPath, juce::PathStrokeType (1.6f));
}

void GraftView::paintCaption (juce::Graphics& g) const
{
    const float w = static_cast<float> (getWidth());
    if (seenSample != nullptr)
    {
        g.setFont (BrightoakTheme::sansBoldFont (12.0f));
        g.setColour (sectionColour ("SAMPLE"));
        g.drawText ("SAMPLE", juce::Rectangle<float> (10.0f, 6.0f, 60.0f, 18.0f), juce::Justification::topLeft, false);
        g.setFont (BrightoakTheme::sansFont (12.0f));
        g.setColour (brightText);
        g.drawText (fileNameOf (seenSample->path), juce::Rectangle<float> (70.0f, 6.0f, w - 110.0f, 18.0f), juce::Justification::topLeft, true);
        if (seenSample->truncated)
        {
            g.setColour (sectionColour ("EMBER"));
            g.drawText (language::pick ("Cut to 3 s", "3 秒で切りました"), juce::Rectangle<float> (w - 160.0f, 6.0f, 120.0f, 18.0f),
                        juce::Justification::topRight, false);
        }
    }
    else
    {
        g.setFont (BrightoakTheme::sansBoldFont (12.0f));
        g.setColour (sectionColour ("KICK"));
        g.drawText ("BODY + SUB", juce::Rectangle<float> (10.0f, 6.0f, 100.0f, 18.0f), juce::Justification::topLeft, false);
        g.setFont (BrightoakTheme::sansFont (12.0f));
        g.setColour (dimText);
        g.drawText (language::pick ("Drop a WAV to graft its head onto the body", "WAV をドロップすると、頭だけをつなぎます"),
                    juce::Rectangle<float> (110.0f, 6.0f, w - 120.0f, 18.0f), juce::Justification::topLeft, true);
    }
}

void GraftView::paintGraftMarks (juce::Graphics& g, const Geometry& plot, bool whole) const
{
    const float W = plot.width;
    const float graft = seenGraft;
    g.setFont (BrightoakTheme::monoFont (12.0f));
    // With the whole sample playing there is no seam to mark, so neither lines nor tag are drawn.
    if (whole)
    {
        g.setColour (sectionColour ("SAMPLE"));
        g.drawText ("FULL", juce::Rectangle<float> (plotLeft + W - 60.0f, plotTop, 56.0f, 16.0f), juce::Justification::topRight, false);
        return;
    }

    const float seamX = xForTime (graft);
    if (graft <= shownMilliseconds)
    {
        // xForTime() stops at the right edge, so a crossfade that runs past 160 ms is shaded up to
        // there.
        const float endX = xForTime (graft + seenCrossfade);
        g.setColour (sectionColour ("SAMPLE").withAlpha (0.18f));
        // At least one pixel wide, so a crossfade of zero still gives a valid rectangle.
        g.fillRect (juce::Rectangle<float> (seamX, plotTop, juce::jmax (endX - seamX, 1.0f), plot.height));
        g.setColour (sectionColour ("SAMPLE").withAlpha (0.8f));
        g.drawLine (endX, plotTop, endX, plot.bottom, 1.0f);
        g.setColour (brightText);
        g.drawLine (seamX, plotTop, seamX, plot.bottom, 1.5f);
    }

    // Used as it is when the seam lies past the shown range: the tag then waits at the right edge,
    // and a graft of 180 reads "> 180 ms".
    float tagLeft = plotLeft + W - tagWidth;
    if (graft <= shownMilliseconds)
    {
        // Centred on the seam, then pushed back into the plot. With a width of 480, a seam at x =
        // 10 would put the tag at -28 and it moves to 10; a seam at 490 would put it at 452 and it
        // moves to 414.
        tagLeft = seamX - tagWidth / 2.0f;
        if (tagLeft < plotLeft)
            tagLeft = plotLeft;
        tagLeft = juce::jmin (tagLeft, plotLeft + W - tagWidth);
    }
    const juce::Rectangle<float> tag (tagLeft, 26.0f, tagWidth, tagHeight);
    g.setColour (background);
    g.fillRoundedRectangle (tag, 4.0f);
    g.setColour (brightText);
    g.drawRoundedRectangle (tag, 4.0f, 1.0f);
    g.drawText ((graft > shownMilliseconds ? "> " : "") + juce::String (std::lround (graft)) + " ms", tag, juce::Justification::centred, false);
}
} // namespace td::ui
