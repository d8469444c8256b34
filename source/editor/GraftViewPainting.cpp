// How the graft view draws the last hit: frame and time grid, the pitch sweep, the waveform with
// the sample's part, the caption line and the graft marks. Message thread.

#include "GraftView.h"

#include "InterfaceLanguage.h"
#include "KickPitch.h"
#include "SectionColours.h"
#include "sample/LoadedSample.h"
#include "uikit/BrightoakTheme.h"

#include <cmath>

namespace td::ui
{
namespace
{
constexpr float maxPunch = "kick_punch"_param.spec().maximum; // semitones, the top of the sweep
constexpr float tagWidth = 76.0f;
constexpr float tagHeight = 18.0f;

const juce::Colour background (0xff10161c);
const juce::Colour frame (0xff2c3540);
const juce::Colour dimText (0xff9aa3ad);
const juce::Colour brightText (0xffe8e8e8);

// Each step returns the text unchanged when its separator is absent, so a bare file name passes
// through. "C:\Kits\kick.wav" is cut to "kick.wav" by the first step and left alone by the second.
juce::String fileNameOf (const juce::String& path)
{
    // Saved states carry Windows paths; files loaded here carry the platform's separator.
    return path.fromLastOccurrenceOf ("\\", false, false).fromLastOccurrenceOf ("/", false, false);
}
} // namespace

//==============================================================================
void GraftView::paint (juce::Graphics& g)
{
    // One geometry serves all the steps, and later steps cover earlier ones: the waveform lies
    // over the sweep, the graft marks over the waveform, and the drop outline over everything.
    const auto plot = geometry();
    paintFrameAndTimeGrid (g, plot);
    paintPitchSweep (g, plot);

    const bool hasSample = seenSample != nullptr;
    const bool whole = hasSample && seenGraft >= params::wholeSampleGraftMs;
    // The split is in milliseconds and the waveform runs from 0 to 160. A split of -1 therefore
    // puts every point in the body, 161 puts every point in the head, and a value between them
    // divides the two at the seam.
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
    g.setColour (sectionColour (SectionName::sample));
    // The stroke is centred on the rectangle's edge, so an inset of half the 2 pixel thickness
    // keeps it inside the view.
    g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 6.0f, dropOutlineThickness);
}

void GraftView::paintFrameAndTimeGrid (juce::Graphics& g, const Geometry& plot) const
{
    const float w = static_cast<float> (getWidth());
    const float h = static_cast<float> (getHeight());
    g.setColour (background);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 6.0f);
    g.setColour (frame);
    // The half-pixel inset keeps the one-pixel frame within the bounds; the floors stop a view
    // smaller than a pixel from giving a negative size.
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
        // The first label starts at its line and the last one ends at its line, so neither runs
        // past the plot's sides; those between are centred on theirs.
        if (t == 0)
            g.drawText (text, juce::Rectangle<float> (x, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::topLeft, false);
        else if (t == 160)
            g.drawText (text, juce::Rectangle<float> (x - 40.0f, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::topRight, false);
        else
            g.drawText (text, juce::Rectangle<float> (x - 20.0f, plot.bottom + 4.0f, 40.0f, 16.0f), juce::Justification::centred, false);
    }
}

// The curve starts at a height set by the punch and falls towards the resting line at y = A + 38.
// With A = 92, full punch starts at y = 38, half punch at 84, and zero punch draws a flat line at
// 130.
void GraftView::paintPitchSweep (juce::Graphics& g, const Geometry& plot) const
{
    const float W = plot.width;
    const float A = plot.pitchScale;
    const auto sweepColour = sectionColour (SectionName::sub).withAlpha (0.8f);
    {
        // Seconds, with a floor of 0.1 ms so that a pitch time of zero cannot divide by zero
        // below.
        const double tau = juce::jmax (static_cast<double> (seenPitchTime) * 0.001, 0.0001);
        // The curve setting becomes an exponent: 0 gives 0.5, 0.5 gives 1 (a plain exponential
        // fall) and 1 gives 2. Whatever the exponent, the fall is down to 1/e, about 37 %, when
        // the time equals tau.
        const double shape = std::pow (2.0, 2.0 * (static_cast<double> (parameter ("body_curve"_param)) - 0.5));
        juce::Path sweep;
        for (int i = 0; i <= 160; ++i)
        {
            // i counts milliseconds and tau is in seconds, hence the factor 0.001. At i = 0 the
            // result is exactly 1, the full punch.
            const double fall = std::exp (-std::pow (0.001 * i / tau, shape));
            const auto point = juce::Point<float> (plotLeft + W * static_cast<float> (i) / shownMilliseconds,
                                                   A + 38.0f - static_cast<float> (fall) * A * seenPunch / maxPunch);
            if (i == 0)
                sweep.startNewSubPath (point);
            else
                sweep.lineTo (point);
        }
        juce::Path dashed;
        const float dashes[] = { 4.0f, 3.0f };
        // The dashes, 4 pixels on and 3 off, come back as outlines of finished shapes, so they are
        // filled and not stroked.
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
    // The backing follows the text and not the whole box, so it hides as little of the sweep as it
    // can. With the box from x = 170 to 386 and a text 120 wide, it starts at 386 - 120 - 4 = 262.
    // A text wider than the box is backed only as far as the box's left edge.
    g.fillRect (box.withLeft (juce::jmax (box.getX(), box.getRight() - textWidth - pitchLabelPadding)));
    g.setFont (font);
    g.setColour (sweepColour);
    g.drawText (label, box, juce::Justification::topRight, false);
}

juce::Rectangle<float> GraftView::pitchLabelBox (const Geometry& plot) noexcept
{
    // The right and bottom edges stay 4 pixels inside the plot: -220 + 216 across and -20 + 16
    // down.
    return { plotLeft + plot.width - 220.0f, plot.bottom - 20.0f, 216.0f, 16.0f };
}

void GraftView::paintWaveform (juce::Graphics& g, const Geometry& plot, float split) const
{
    // One point per pixel column; the sample's head (before split, in ms) and the body in their colours.
    const float H = plot.height;
    const int columns = static_cast<int> (std::floor (plot.width));
    // A zero column count would divide by zero below, and a single sample makes no line. After a
    // failed copy the old samples are still stored, so captureValid has to be asked as well.
    if (! captureValid || captureSamples.size() <= 1 || columns <= 0)
        return;

    // The trace is scaled to its own peak, so quiet and loud hits fill the same height. The small
    // floor keeps a silent capture from dividing by zero.
    float peak = 0.000001f;
    for (const auto sample : captureSamples)
        peak = juce::jmax (peak, std::abs (sample));

    const int last = static_cast<int> (captureSamples.size()) - 1;
    juce::Path headPath, bodyPath;
    bool headStarted = false, bodyStarted = false;
    for (int k = 0; k <= columns; ++k)
    {
        const double t = 160.0 * k / columns;
        // Each column takes a single sample. At 48000 Hz the middle column is 80 ms and reads
        // index 3840; the last one asks for 7680, which the clamp brings back to the final index
        // if the capture holds just 7680 samples.
        const int index = juce::jlimit (0, last, static_cast<int> (std::floor (0.001 * t * captureRate)));
        // Positive samples go up from the plot's middle, and 0.46 of the height on either side
        // leaves a small margin at top and bottom.
        const juce::Point<float> point (static_cast<float> (k) + plotLeft,
                                        H * 0.5f + plotTop - H * 0.46f * captureSamples[static_cast<size_t> (index)] / peak);
        // The time grows with k, so the points change from head to body at most once and each path
        // is one unbroken line.
        const bool inHead = t < split;
        auto& path = inHead ? headPath : bodyPath;
        auto& started = inHead ? headStarted : bodyStarted;
        if (started)
            path.lineTo (point);
        else
            path.startNewSubPath (point);
        started = true;
    }
    g.setColour (sectionColour (SectionName::sample));
    g.strokePath (headPath, juce::PathStrokeType (1.6f));
    g.setColour (sectionColour (SectionName::kick));
    g.strokePath (bodyPath, juce::PathStrokeType (1.6f));
}

void GraftView::paintCaption (juce::Graphics& g) const
{
    const float w = static_cast<float> (getWidth());
    // The sample seen by the last refresh() is used, so the name belongs to the same state as the
    // marks and the waveform's split.
    if (seenSample != nullptr)
    {
        g.setFont (BrightoakTheme::sansBoldFont (12.0f));
        g.setColour (sectionColour (SectionName::sample));
        g.drawText ("SAMPLE", juce::Rectangle<float> (10.0f, 6.0f, 60.0f, 18.0f), juce::Justification::topLeft, false);
        g.setFont (BrightoakTheme::sansFont (12.0f));
        g.setColour (brightText);
        g.drawText (fileNameOf (seenSample->path), juce::Rectangle<float> (70.0f, 6.0f, w - 110.0f, 18.0f), juce::Justification::topLeft, true);
        if (seenSample->truncated)
        {
            g.setColour (sectionColour (SectionName::ember));
            g.drawText (language::pick ("Cut to 3 s", "3 秒で切りました"), juce::Rectangle<float> (w - 160.0f, 6.0f, 120.0f, 18.0f),
                        juce::Justification::topRight, false);
        }
    }
    else
    {
        g.setFont (BrightoakTheme::sansBoldFont (12.0f));
        g.setColour (sectionColour (SectionName::kick));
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
    // With the whole sample playing there is no hand-over to mark, so neither seam, crossfade nor
    // time tag is drawn.
    if (whole)
    {
        g.setColour (sectionColour (SectionName::sample));
        g.drawText ("FULL", juce::Rectangle<float> (plotLeft + W - 60.0f, plotTop, 56.0f, 16.0f), juce::Justification::topRight, false);
        return;
    }

    const float seamX = xForTime (graft);
    if (graft <= shownMilliseconds)
    {
        const float endX = xForTime (graft + seenCrossfade);
        g.setColour (sectionColour (SectionName::sample).withAlpha (0.18f));
        // The end is clamped to the plot's right edge, and the band is at least a pixel wide, so a
        // crossfade of zero still shows.
        g.fillRect (juce::Rectangle<float> (seamX, plotTop, juce::jmax (endX - seamX, 1.0f), plot.height));
        g.setColour (sectionColour (SectionName::sample).withAlpha (0.8f));
        g.drawLine (endX, plotTop, endX, plot.bottom, 1.0f);
        // The seam is drawn after the crossfade end, so it stays visible where both lines
        // coincide.
        g.setColour (brightText);
        g.drawLine (seamX, plotTop, seamX, plot.bottom, 1.5f);
    }

    // A graft past the shown time has no seam on the plot; its tag waits at the right edge, marked
    // with "> ".
    float tagLeft = plotLeft + W - tagWidth;
    if (graft <= shownMilliseconds)
    {
        tagLeft = seamX - tagWidth / 2.0f;
        // The tag is centred on the seam and pushed back inside the plot. With W = 380, a seam at
        // x = 20 would put it at -18 and gives 10, and a seam at 385 would put it at 347 and gives
        // 314. The right limit comes last, so it wins in a plot narrower than the tag.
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
