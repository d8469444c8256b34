// The graft view: the waveform split at the seam, the graft marks and their tag, the drags and
// their gestures, the lock-free copy of the last hit (a torn copy is never shown), the repaint rule
// and small sizes. The editor's 492 × 176 view has W = 472, H = 124, A = 99.36 and B = 154.
#include "ComponentTestSupport.h"

#include "editor/GraftView.h"
#include "editor/KickPitch.h"
#include "sample/LoadedSample.h"
#include "uikit/BrightoakTheme.h"

#include <cmath>
#include <numbers>

namespace
{
using td::ui::GraftView;

// The plot leaves 10 px free at each side (492 - 20 = 472), and 52 px of the height go to the rows
// above and below it. These constants must agree with the geometry test further down.
constexpr float viewWidth = 492.0f;
constexpr float viewHeight = 176.0f;
constexpr float plotWidth = 472.0f;
constexpr float pitchScale = 99.36f;

const juce::Colour sampleColour (0xffe2b93b);
const juce::Colour kickColour (0xff4d9fff);
const juce::Colour seamColour (0xffe8e8e8);

// Maps a time to the view's x as the plot does, with 160 ms across its width, or 2.95 px per ms.
// 24 ms gives 10 + 70.8 = 80.8, and times past the plot stay at its right end, x 482.
float xAt (float ms)
{
    return 10.0f + plotWidth * juce::jlimit (0.0f, 1.0f, ms / 160.0f);
}

// The stated pitch matches the generated sine, so the sample is consistent in itself. The audio is
// loud and steady, which leaves plenty of waveform to draw in the sample's colour.
std::shared_ptr<const td::LoadedSample> makeSample (bool truncated = false)
{
    auto sample = std::make_shared<td::LoadedSample>();
    sample->audio.setSize (1, 24000);
    for (int n = 0; n < 24000; ++n)
        sample->audio.setSample (0, n, 0.8f * static_cast<float> (std::sin (2.0 * std::numbers::pi * 110.0 * n / edtest::rate)));
    sample->sampleRate = edtest::rate;
    sample->detectedPitchHz = 110.0f;
    sample->path = "C:\\Kicks\\Graft Me.wav";
    sample->truncated = truncated;
    return sample;
}

/** A stand-in for the processor's captures whose next copies can be torn: the counter moves
    while they are made, as when the audio thread publishes during the copy. */
struct ScriptedCaptures final : GraftView::CaptureSource
{
    // The view can tell a torn copy only by this counter: if it moves while a copy is made, the
    // data may mix two hits.
    int captureCount() const override { return counter; }
    bool copyNewest (td::HitCapture& destination) const override
    {
        if (! available)
            return false;
        // Only attempts that deliver data are counted, so the tests can check how often the view
        // retried.
        ++copies;
        const bool torn = tornCopies > 0;
        if (torn)
        {
            // A torn copy uses up one of the scripted failures and moves the counter, as a
            // publication in the middle of the copy would.
            --tornCopies;
            ++counter;
        }
        destination.samples = torn ? tornSamples : goodSamples;
        destination.length = static_cast<int> (destination.samples.size());
        destination.sampleRate = edtest::rate;
        return true;
    }

    // The counter moves once for the publication itself. The next tornBeforeGood copies then
    // deliver the torn data, and the ones after that the good data.
    void publish (std::vector<float> samples, int tornBeforeGood)
    {
        goodSamples = std::move (samples);
        tornCopies = tornBeforeGood;
        available = true;
        ++counter;
    }

    // The interface's methods are const, yet a scripted copy has to change these, hence mutable.
    mutable int counter = 0;
    mutable int tornCopies = 0;
    mutable int copies = 0;
    bool available = false;
    std::vector<float> goodSamples;
    std::vector<float> tornSamples = std::vector<float> (7680, -0.9f);
};

// The level falls by a factor of e every 3000 samples, so the last of the 7680 samples lies below
// 8 % of the amplitude. That keeps the good data far from the flat torn data in the right part of
// the plot.
std::vector<float> decayingSine (float amplitude)
{
    std::vector<float> samples (7680);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = amplitude
                     * static_cast<float> (std::exp (-static_cast<double> (n) / 3000.0)
                                           * std::sin (2.0 * std::numbers::pi * 60.0 * static_cast<double> (n) / edtest::rate));
    return samples;
}

/** Pixels where a colour covers the view's background by at least half (anti-aliased strokes
    rarely cover a pixel fully). */
int strokePixels (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    const juce::Colour background (0xff10161c);
    int count = 0;
    const auto clipped = area.getIntersection (image.getBounds());
    for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
        for (int x = clipped.getX(); x < clipped.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Each row holds the pixel, the background and the full stroke colour for one channel.
            const float channels[3][3] = { { p.getFloatRed(), background.getFloatRed(), colour.getFloatRed() },
                                           { p.getFloatGreen(), background.getFloatGreen(), colour.getFloatGreen() },
                                           { p.getFloatBlue(), background.getFloatBlue(), colour.getFloatBlue() } };
            // Coverage from the channel that differs most, then every channel must agree with it.
            int widest = 0;
            for (int c = 1; c < 3; ++c)
                if (std::abs (channels[c][2] - channels[c][1]) > std::abs (channels[widest][2] - channels[widest][1]))
                    widest = c;
            // Dividing by the largest difference keeps the rounding error small and avoids a zero
            // divisor for a colour that differs from the background. For the kick colour that is
            // blue, 28 to 255, so a half-covered pixel has about 141.
            const float coverage = (channels[widest][0] - channels[widest][1]) / (channels[widest][2] - channels[widest][1]);
            if (coverage < 0.5f || coverage > 1.05f)
                continue;
            bool agrees = true;
            // The tolerance of 0.04 is about 10 of 255 levels, enough for rounding but not for
            // another hue.
            for (const auto& channel : channels)
                agrees = agrees && std::abs (channel[1] + coverage * (channel[2] - channel[1]) - channel[0]) < 0.04f;
            count += agrees ? 1 : 0;
        }
    return count;
}

struct GraftViewFixture : ::testing::Test
{
    GraftViewFixture()
    {
        // Fonts are loaded before the tests draw or measure text, because tag and caption
        // positions depend on text widths.
        uitest::loadKitFonts();
        view.setSize (static_cast<int> (viewWidth), static_cast<int> (viewHeight));
    }

    void withSample (bool truncated = false) { processor->setLoadedSample (makeSample (truncated)); }

    // Every move event carries the original press point, and the release happens at the last step.
    // The release counts as moved only if that step differs from the press.
    void drag (juce::Point<float> from, std::initializer_list<juce::Point<float>> steps)
    {
        view.mouseDown (uitest::mouseEvent (view, from));
        juce::Point<float> last = from;
        for (auto step : steps)
        {
            view.mouseDrag (uitest::mouseEvent (view, step, from, true));
            last = step;
        }
        view.mouseUp (uitest::mouseEvent (view, last, from, last != from));
    }

    /** Waveform pixels of a colour between two x positions, below the tag row. */
    static int waveformPixels (const juce::Image& image, int left, int right, juce::Colour colour)
    {
        // Rows 46 to 129 leave out the tag row above, whose text and frame would otherwise add to
        // the count.
        return strokePixels (image, { left, 46, right - left, 84 }, colour);
    }

    // Declared before the view, which refers to it, so the processor is made first and destroyed
    // last.
    std::unique_ptr<ThudsmithAudioProcessor> processor = edtest::preparedProcessor();
    GraftView view { *processor };
};

/** Left and right ends of the bright text inside a horizontal span of the tag row. */
juce::Range<int> brightTextSpan (const juce::Image& image, int left, int right)
{
    int first = -1, last = -1;
    for (int x = left; x < right; ++x)
        for (int y = 29; y < 42; ++y)
            if (image.getPixelAt (x, y).getBrightness() > 0.6f)
            {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    return { first, last + 1 };
}
} // namespace

TEST (GraftViewGeometry, PlotFollowsTheViewSizeAndNeverGoesNegative)
{
    // Width is w - 20 and height h - 52, neither below zero. The pitch scale follows 0.92 * (H -
    // 16): 0.92 * 108 = 99.36 for the editor's view. It does go negative on low plots, down to
    // -14.72, so code that divides by it has to check its sign.
    const struct
    {
        float w, h;
        float W, H, A;
    } cases[] = {
        { 492, 176, 472, 124, 99.36f }, { 295.2f, 105.6f, 275.2f, 53.6f, 34.592f }, { 20, 52, 0, 0, -14.72f }, { 0, 0, 0, 0, -14.72f },
        { 5, 300, 0, 248, 213.44f },
    };
    for (const auto& c : cases)
    {
        const auto g = GraftView::geometryFor (c.w, c.h);
        EXPECT_FLOAT_EQ (g.width, c.W) << c.w;
        EXPECT_FLOAT_EQ (g.height, c.H) << c.h;
        EXPECT_FLOAT_EQ (g.bottom, c.H + 30.0f);
        EXPECT_NEAR (g.pitchScale, c.A, 1e-4);
    }
}

TEST_F (GraftViewFixture, CopiesTheProcessorsLastHit)
{
    view.refresh();
    EXPECT_FALSE (view.hasCapture()) << "no hit yet";

    edtest::playAndCapture (*processor);
    // The view takes over a hit only in refresh(), so playing alone would change nothing.
    view.refresh();
    ASSERT_TRUE (view.hasCapture());
    EXPECT_EQ (view.getCaptureSamples().size(), 7680u) << "160 ms at 48 kHz";
    float peak = 0.0f;
    for (auto s : view.getCaptureSamples())
        peak = std::max (peak, std::abs (s));
    // A copy of the right length could still be silent; the peak proves that it holds the hit.
    EXPECT_GT (peak, 0.05f);
}

TEST_F (GraftViewFixture, WaveformIsSplitInColourAtTheSeam)
{
    edtest::set (*processor, "sample_graft", 24.0f);

    // Without a sample the whole hit is the body.
    edtest::playAndCapture (*processor);
    view.refresh();
    auto image = uitest::snapshot (view);
    // The graft is already set to 24 ms, which shows that the parameter alone colours nothing
    // while no sample is loaded.
    EXPECT_EQ (waveformPixels (image, 10, 483, sampleColour), 0);
    EXPECT_GT (waveformPixels (image, 12, 76, kickColour), 0);
    // The two ranges leave out x 76 to 86, where the seam would be, so the same areas can be
    // compared with and without one.
    EXPECT_GT (waveformPixels (image, 86, 480, kickColour), 0);

    // With a sample, columns before 24 ms (x 80.8) are the sample's head.
    withSample();
    // A new hit is played after each change, so the drawn capture was made with the current
    // settings.
    edtest::playAndCapture (*processor);
    view.refresh();
    image = uitest::snapshot (view);
    EXPECT_GT (waveformPixels (image, 12, 78, sampleColour), 0);
    EXPECT_EQ (waveformPixels (image, 12, 78, kickColour), 0);
    EXPECT_GT (waveformPixels (image, 84, 480, kickColour), 0);
    EXPECT_EQ (waveformPixels (image, 95, 480, sampleColour), 0) << "right of the crossfade end (x 92.6)";

    // Seam line at x 80.8 and the crossfade band up to 28 ms (x 92.6).
    EXPECT_GT (strokePixels (image, { 79, 50, 4, 80 }, seamColour), 40);
    // The band is the sample's colour at 18 % over the background, so it is looked for as that
    // exact blend between the seam and the end of the crossfade.
    EXPECT_GT (uitest::countPixels (image, { 83, 30, 8, 124 }, uitest::blend (juce::Colour (0xff10161c), sampleColour.withAlpha (0.18f)), 2), 100);

    // The tag reads "24 ms", centred on the seam.
    const auto span = brightTextSpan (image, 45, 117);
    const float textWidth = juce::GlyphArrangement::getStringWidth (BrightoakTheme::monoFont (12.0f), "24 ms");
    EXPECT_NEAR ((span.getStart() + span.getEnd()) / 2.0f, xAt (24.0f), 2.0f);
    EXPECT_NEAR (static_cast<float> (span.getLength()), textWidth, 4.0f);

    // FULL: the whole waveform in the sample's colour, no seam.
    edtest::set (*processor, "sample_graft", 201.0f);
    edtest::playAndCapture (*processor);
    view.refresh();
    image = uitest::snapshot (view);
    EXPECT_EQ (waveformPixels (image, 10, 483, kickColour), 0);
    EXPECT_GT (waveformPixels (image, 12, 76, sampleColour), 0);
    EXPECT_GT (waveformPixels (image, 86, 480, sampleColour), 0);
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 422, 30, 56, 16 }), sampleColour, 30)) << "FULL";
    EXPECT_EQ (strokePixels (image, { 12, 46, 468, 100 }, seamColour), 0);
}

TEST_F (GraftViewFixture, SeamBeyondThePlotShowsOnlyATagAtTheRightEnd)
{
    withSample();
    // 180 ms is a valid graft but lies beyond the 160 ms that the plot shows, so the seam has no
    // place of its own.
    edtest::set (*processor, "sample_graft", 180.0f);
    view.refresh();
    const auto image = uitest::snapshot (view);

    // The area ends at x 402, short of the tag that starts at x 406, so the tag cannot be mistaken
    // for a seam line.
    EXPECT_EQ (strokePixels (image, { 12, 30, 390, 120 }, seamColour), 0) << "no seam line";
    EXPECT_EQ (uitest::countPixels (image, { 12, 46, 468, 100 }, uitest::blend (juce::Colour (0xff10161c), sampleColour.withAlpha (0.18f)), 2), 0)
        << "no crossfade band";

    // "> 180 ms" centred in the tag at 10 + W − 76 … 10 + W.
    const auto span = brightTextSpan (image, 408, 480);
    const float textWidth = juce::GlyphArrangement::getStringWidth (BrightoakTheme::monoFont (12.0f), "> 180 ms");
    EXPECT_NEAR ((span.getStart() + span.getEnd()) / 2.0f, 10.0f + plotWidth - 38.0f, 2.0f);
    EXPECT_NEAR (static_cast<float> (span.getLength()), textWidth, 4.0f);
}

TEST_F (GraftViewFixture, CaptionNamesTheSampleOrInvitesADrop)
{
    view.refresh();
    auto image = uitest::snapshot (view);
    // The brightest pixel is compared because thin text is mostly blended with the background, and
    // only its core comes near the full colour.
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 10, 6, 60, 18 }), kickColour, 40)) << "BODY + SUB";

    withSample (true);
    view.refresh();
    image = uitest::snapshot (view);
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 10, 6, 58, 18 }), sampleColour, 40)) << "SAMPLE";
    EXPECT_TRUE (uitest::coloursNear (uitest::brightest (image, { 70, 6, 150, 18 }), seamColour, 30)) << "file name";
    EXPECT_GT (strokePixels (image, { 332, 6, 120, 18 }, juce::Colour (0xffff7c42)), 5) << "Cut to 3 s";

    // The same sample without the cut mark: the notice has to vanish when the sample is replaced.
    withSample (false);
    view.refresh();
    image = uitest::snapshot (view);
    EXPECT_EQ (strokePixels (image, { 332, 6, 120, 18 }, juce::Colour (0xffff7c42)), 0) << "not cut";
}

TEST_F (GraftViewFixture, DraggingTheSeamMovesTheGraftByOneHundredSixtyMillisecondsPerPlotWidth)
{
    withSample();
    // 472 px are 160 ms, so 24 goes to 184, while 100 would reach 260 and stops at 200, where the
    // knob does not yet read FULL. 59 px are exactly 20 ms.
    const struct
    {
        float start;
        float dx;
        float expected;
    } cases[] = {
        { 24, plotWidth, 184 },
        { 100, plotWidth, 200 }, // capped short of FULL
        { 24, -plotWidth, 0 },
        { 24, 59, 24 + 59 * 160 / plotWidth },
    };
    for (const auto& c : cases)
    {
        edtest::set (*processor, "sample_graft", c.start);
        // Created after the starting value is set, so it counts only what the drag does.
        edtest::GestureCounter gestures (*processor);
        // Pressing 4 px beside the line shows that the drag is relative: if the seam jumped to the
        // pointer, the result would be off by about 1.4 ms.
        const juce::Point<float> press (xAt (c.start) + 4.0f, 100.0f); // within 6 px of the seam
        // Two steps check that each move is measured from the press point. Adding up the distances
        // would give one and a half times the way.
        drag (press, { press + juce::Point<float> (c.dx / 2.0f, 0), press + juce::Point<float> (c.dx, 0) });
        EXPECT_NEAR (edtest::get (*processor, "sample_graft"), c.expected, 0.01) << c.start << " + " << c.dx;
        EXPECT_EQ (gestures.begun, juce::StringArray ("sample_graft"));
        EXPECT_EQ (gestures.ended, juce::StringArray ("sample_graft"));
    }
}

TEST_F (GraftViewFixture, DraggingElsewhereSetsPunchAndPitchTime)
{
    // One pitch scale of height is 48 st and one plot width is 160 ms. 30 px down take 30 / 99.36
    // * 48 = 14.5 st off 24, and half a width adds 80 ms to 10. The other rows run into the ends
    // of the ranges: punch 0 and 48, pitch time 1 and 200.
    const struct
    {
        float punch, pitchTime;
        juce::Point<float> offset;
        float expectedPunch, expectedPitchTime;
    } cases[] = {
        { 0, 40, { 0, -pitchScale }, 99 / pitchScale * 48, 40 }, // A pixels up (rounded to 99) ≈ +48 st
        { 24, 40, { 0, -pitchScale }, 48, 40 },                  // capped
        { 24, 40, { 0, 30 }, 24 - 30 / pitchScale * 48, 40 },
        { 24, 40, { 0, 200 }, 0, 40 },
        { 24, 40, { plotWidth, 0 }, 24, 200 }, // W pixels right: +160 ms, capped
        { 24, 10, { plotWidth / 2, 0 }, 24, 90 },
        { 24, 40, { -plotWidth, 0 }, 24, 1 },
    };
    for (const auto& c : cases)
    {
        edtest::set (*processor, "kick_punch", c.punch);
        edtest::set (*processor, "body_pitch_time", c.pitchTime);
        edtest::GestureCounter gestures (*processor);
        const juce::Point<float> press (300.0f, 100.0f);
        drag (press, { press + c.offset / 3.0f, press + c.offset });
        EXPECT_NEAR (edtest::get (*processor, "kick_punch"), c.expectedPunch, 0.01) << c.offset.toString();
        EXPECT_NEAR (edtest::get (*processor, "body_pitch_time"), c.expectedPitchTime, 0.01) << c.offset.toString();
        // Both gestures open and close together even when the drag moves along one axis only.
        // Their order is not part of the rule, so the names are sorted first.
        gestures.begun.sort (false);
        gestures.ended.sort (false);
        EXPECT_EQ (gestures.begun, juce::StringArray ("body_pitch_time", "kick_punch"));
        EXPECT_EQ (gestures.ended, juce::StringArray ("body_pitch_time", "kick_punch"));
    }
}

TEST_F (GraftViewFixture, AClickWithoutMovementBeginsNoGesture)
{
    withSample();
    edtest::set (*processor, "sample_graft", 24.0f);
    // One point in the open plot, one on the seam and one beside the crossfade end, so each kind
    // of drag is tried.
    for (const auto at : { juce::Point<float> (300, 100), juce::Point<float> (xAt (24.0f), 100), juce::Point<float> (xAt (28.0f) + 1, 100) })
    {
        edtest::GestureCounter gestures (*processor);
        // Comparing the whole state also catches a change to a parameter that the drag should not
        // touch.
        const auto before = processor->getParameterTree().copyState().toXmlString();
        drag (at, { at, at + juce::Point<float> (0.3f, -0.2f) }); // rounds to no movement
        EXPECT_FALSE (view.isDragging());
        EXPECT_TRUE (gestures.begun.isEmpty()) << at.toString();
        EXPECT_TRUE (gestures.ended.isEmpty());
        EXPECT_EQ (processor->getParameterTree().copyState().toXmlString(), before);
    }
}

TEST_F (GraftViewFixture, TheCrossfadeEndCanBeGrabbedBesideTheSeam)
{
    withSample();
    edtest::set (*processor, "sample_graft", 24.0f);
    const float endX = xAt (28.0f); // seam 24 ms + crossfade 4 ms = x 92.6, seam at x 80.8

    // The reach is 6 px inclusive: 6 px past the end still shows the resize cursor, 7 px does not.
    const struct
    {
        float x;
        bool onLine;
    } hovers[] = { { endX, true }, { endX + 6, true }, { endX + 7, false }, { xAt (24.0f), true }, { 200, false } };
    for (const auto& h : hovers)
    {
        view.mouseMove (uitest::mouseEvent (view, { h.x, 100 }));
        EXPECT_EQ (view.getMouseCursor(),
                   juce::MouseCursor (h.onLine ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::UpDownLeftRightResizeCursor))
            << h.x;
    }

    // 30 px add 10.2 ms to the crossfade of 4 ms. 100 px in either direction pass its limits and
    // stop at 20 ms and 1 ms.
    const struct
    {
        float dx;
        float expected;
    } cases[] = { { 30, 4 + 30 * 160 / plotWidth }, { 100, 20 }, { -100, 1 } };
    for (const auto& c : cases)
    {
        edtest::set (*processor, "sample_xfade", 4.0f);
        edtest::GestureCounter gestures (*processor);
        const juce::Point<float> press (endX + 1.0f, 100.0f);
        view.mouseDown (uitest::mouseEvent (view, press));
        EXPECT_EQ (view.getDragMode(), GraftView::crossfadeEnd);
        view.mouseDrag (uitest::mouseEvent (view, press + juce::Point<float> (c.dx, 0), press, true));
        // The gesture stays open between moves, so a host sees the whole drag as one change.
        EXPECT_TRUE (gestures.ended.isEmpty()) << "held until release";
        view.mouseUp (uitest::mouseEvent (view, press + juce::Point<float> (c.dx, 0), press, true));
        EXPECT_NEAR (edtest::get (*processor, "sample_xfade"), c.expected, 0.01) << c.dx;
        // The seam has to stay where it is while its crossfade end is dragged.
        EXPECT_FLOAT_EQ (edtest::get (*processor, "sample_graft"), 24.0f);
        EXPECT_EQ (gestures.begun, juce::StringArray ("sample_xfade"));
        EXPECT_EQ (gestures.ended, juce::StringArray ("sample_xfade"));
    }

    // The seam wins where both are within reach; without a shown seam there is no crossfade end.
    edtest::set (*processor, "sample_xfade", 1.0f);
    view.mouseDown (uitest::mouseEvent (view, { xAt (24.5f), 100 }));
    EXPECT_EQ (view.getDragMode(), GraftView::seam);
    view.mouseUp (uitest::mouseEvent (view, { xAt (24.5f), 100 }));
    edtest::set (*processor, "sample_graft", 170.0f);
    // With the seam past the plot, the crossfade end would be clamped to the right edge, and it
    // must not be grabbed there.
    EXPECT_FALSE (view.hitsCrossfadeEnd (xAt (160.0f)));
    processor->setLoadedSample (nullptr);
    edtest::set (*processor, "sample_graft", 24.0f);
    EXPECT_FALSE (view.hitsSeam (xAt (24.0f)));
    EXPECT_FALSE (view.hitsCrossfadeEnd (endX));
}

TEST_F (GraftViewFixture, ATornCaptureIsNeverShown)
{
    // The view makes at most three attempts for one refresh: two torn copies are made good by the
    // third, while three use up the attempts and nothing is shown.
    const struct
    {
        int tornCopies;
        bool shown;
        int copies;
    } cases[] = { { 0, true, 1 }, { 1, true, 2 }, { 2, true, 3 }, { 3, false, 3 } };
    for (const auto& c : cases)
    {
        // A new source and view for each case, so no earlier hit or count carries over.
        ScriptedCaptures captures;
        GraftView scripted (*processor, captures);
        scripted.setSize (492, 176);
        const auto good = decayingSine (0.5f);
        captures.publish (good, c.tornCopies);
        scripted.refresh();
        EXPECT_EQ (captures.copies, c.copies) << c.tornCopies;
        EXPECT_EQ (scripted.hasCapture(), c.shown) << c.tornCopies;

        // The torn data is a flat −0.9: drawn, it would be a KICK line along y 149 that the good,
        // decaying data never reaches right of x 200.
        const auto image = uitest::snapshot (scripted);
        // Looks where only the torn data could draw, whether or not the good copy came through in
        // the end.
        EXPECT_EQ (strokePixels (image, { 200, 145, 280, 8 }, kickColour), 0) << c.tornCopies;
        if (c.shown)
        {
            EXPECT_EQ (scripted.getCaptureSamples(), good);
            EXPECT_GT (strokePixels (image, { 12, 46, 468, 84 }, kickColour), 0);
        }
        else
        {
            EXPECT_EQ (strokePixels (image, { 12, 30, 468, 124 }, kickColour), 0) << "no waveform at all";
        }
    }

    // After three torn copies the next publication is shown again; a lost one also hides the old hit.
    ScriptedCaptures captures;
    GraftView scripted (*processor, captures);
    scripted.setSize (492, 176);
    captures.publish (decayingSine (0.5f), 0);
    scripted.refresh();
    ASSERT_TRUE (scripted.hasCapture());
    // The view already shows a hit here, so this checks that it is dropped and does not stay on as
    // if it were the newest.
    captures.publish (decayingSine (0.7f), 3);
    scripted.refresh();
    EXPECT_FALSE (scripted.hasCapture());
    captures.publish (decayingSine (0.3f), 0);
    scripted.refresh();
    EXPECT_TRUE (scripted.hasCapture());
    // The different amplitudes tell the publications apart, so the data shown must come from the
    // last one.
    EXPECT_EQ (scripted.getCaptureSamples(), decayingSine (0.3f));
}

TEST_F (GraftViewFixture, RepaintsOnlyWhenAWatchedValueOrTheCaptureChanged)
{
    ScriptedCaptures captures;
    GraftView scripted (*processor, captures);
    scripted.setSize (492, 176);
    scripted.setVisible (true);
    // The component takes ownership of the counter, so the test keeps a plain pointer and does not
    // delete it.
    auto* counter = new uitest::RepaintCounter();
    scripted.setCachedComponentImage (counter);
    // Setting up the view may already have asked for repaints, so counting starts from here.
    counter->count = 0;

    scripted.refresh();
    EXPECT_EQ (counter->count, 1) << "the first refresh always repaints";
    scripted.refresh();
    EXPECT_EQ (counter->count, 1);

    // The expected numbers are running totals, so a step that must not repaint repeats the total
    // before it, and the order of the rows matters.
    const struct
    {
        const char* what;
        std::function<void()> change;
        int repaints;
    } steps[] = {
        { "kick_punch", [&] { edtest::set (*processor, "kick_punch", 30.0f); }, 2 },
        { "body_pitch_time", [&] { edtest::set (*processor, "body_pitch_time", 60.0f); }, 3 },
        { "sample_graft", [&] { edtest::set (*processor, "sample_graft", 50.0f); }, 4 },
        { "sample_xfade", [&] { edtest::set (*processor, "sample_xfade", 8.0f); }, 5 },
        { "kick_tune", [&] { edtest::set (*processor, "kick_tune", 80.0f); }, 6 },
        { "body_curve alone is not watched", [&] { edtest::set (*processor, "body_curve", 0.9f); }, 6 },
        { "sample", [&] { processor->setLoadedSample (makeSample()); }, 7 },
        { "new capture", [&] { captures.publish (decayingSine (0.5f), 0); }, 8 },
        { "nothing", [] {}, 8 },
    };
    for (const auto& step : steps)
    {
        step.change();
        scripted.refresh();
        EXPECT_EQ (counter->count, step.repaints) << step.what;
    }
    // Removing the counter also deletes it; the pointer must not be used after this line.
    scripted.setCachedComponentImage (nullptr);
}

TEST_F (GraftViewFixture, SmallSizesDrawWithoutDividingByZero)
{
    withSample();
    edtest::playAndCapture (*processor);
    edtest::set (*processor, "sample_graft", 24.0f);
    // 20 x 52 leaves exactly no plot and 19 x 40 less than the margins. 30 x 60 leaves a plot of
    // 10 x 8 whose pitch scale is negative, and 492 x 20 has full width but no height.
    for (const auto& size : { juce::Point<int> (0, 0), juce::Point<int> (1, 1), juce::Point<int> (20, 52), juce::Point<int> (19, 40),
                              juce::Point<int> (30, 60), juce::Point<int> (492, 20) })
    {
        view.setSize (size.x, size.y);
        view.refresh();
        const auto g = view.geometry();
        EXPECT_TRUE (std::isfinite (g.width) && std::isfinite (g.height) && std::isfinite (g.pitchScale)) << size.toString();
        EXPECT_GE (g.width, 0.0f);
        EXPECT_GE (g.height, 0.0f);
        const auto image = uitest::snapshot (view);
        EXPECT_TRUE (image.isValid());

        // Without a plot to drag in, the values stay and stay finite.
        const float punch = edtest::get (*processor, "kick_punch");
        const float pitchTime = edtest::get (*processor, "body_pitch_time");
        drag ({ 2, 2 }, { { 40, -40 }, { 0, 2 } });
        // Each axis is checked on its own, because a view can have width to drag along but no
        // usable height: at 30 x 60 the pitch time may move while the punch must stay.
        if (g.width <= 0.0f)
        {
            EXPECT_FLOAT_EQ (edtest::get (*processor, "body_pitch_time"), pitchTime) << size.toString();
        }
        if (g.pitchScale <= 0.0f)
        {
            EXPECT_FLOAT_EQ (edtest::get (*processor, "kick_punch"), punch) << size.toString();
        }
        EXPECT_TRUE (std::isfinite (edtest::get (*processor, "kick_punch")));
        EXPECT_TRUE (std::isfinite (edtest::get (*processor, "body_pitch_time")));
    }

    // The editor's view at 60 %.
    view.setSize (492, 176);
    view.refresh();
    // The view keeps its size and is only drawn smaller, so strokes get thinner; some must still
    // cover half a pixel.
    const auto small = uitest::snapshot (view, 0.6f);
    EXPECT_GT (strokePixels (small, small.getBounds(), kickColour), 0);
}

TEST_F (GraftViewFixture, ThePitchLabelIsNotCrossedByTheSweep)
{
    // Long sweeps end near A + 38, inside the label's row: the label keeps a clean ground.
    for (const float pitchTime : { 40.0f, 200.0f })
    {
        SCOPED_TRACE (pitchTime);
        edtest::set (*processor, "body_pitch_time", pitchTime);
        view.refresh();
        const auto image = uitest::snapshot (view);
        const auto plot = view.geometry();
        const auto box = GraftView::pitchLabelBox (plot);

        // Rebuilt with the wording the view uses, because the label is right-aligned and its left
        // end follows only from its width.
        const auto label = "PITCH -> " + td::ui::noteNameFor (view.getShownPitchHz()) + " " + juce::String (view.getShownPitchHz(), 1) + " Hz";
        const float textLeft = box.getRight() - juce::GlyphArrangement::getStringWidth (BrightoakTheme::monoFont (12.0f), label);
        const int tailY = juce::roundToInt (plot.pitchScale + 38.0f);
        // If the layout changed so that the tail missed the label, the pixel check below would
        // pass without testing anything; this stops the test instead.
        ASSERT_TRUE (tailY >= box.getY() && tailY < box.getBottom()) << "the sweep's tail runs through the label's row";

        // Four pixels of the left margin on the tail's rows: a 4-on, 3-off dash would mark one.
        const int left = static_cast<int> (std::ceil (textLeft - GraftView::pitchLabelPadding));
        for (int y = tailY - 1; y <= tailY + 1; ++y)
            for (int x = left; x < left + 4; ++x)
                EXPECT_EQ (image.getPixelAt (x, y), juce::Colour (0xff10161c)) << x << ", " << y;
    }
}
