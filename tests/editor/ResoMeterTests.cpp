// The EMBER level bar: peak hold, fall per tick, repaint threshold and the bar's geometry.
#include "ComponentTestSupport.h"

#include "editor/ResoMeter.h"
#include "editor/SectionColours.h"

namespace
{
using td::ui::ResoMeter;

const juce::Colour ember (0xffff7c42);
const juce::Colour trough (0xff10161c);

/** A meter fed from a value the test sets. */
struct MeterFixture
{
    MeterFixture()
        : processor (std::make_unique<ThudsmithAudioProcessor>()),
          meter (*processor, [this] { return level; })
    {
        meter.setSize (204, 20); // inner width 200
    }

    void feed (float db, int ticks = 1)
    {
        level = db;
        for (int i = 0; i < ticks; ++i)
            meter.update();
    }

    std::unique_ptr<ThudsmithAudioProcessor> processor;
    float level = -100.0f;
    ResoMeter meter;
};
} // namespace

TEST (ResoMeter, StartsEmptyAndFallsOneAndAHalfDecibelsPerTickAfterAPeak)
{
    MeterFixture f;
    EXPECT_EQ (f.meter.getDisplayedLevel(), -100.0f);
    EXPECT_EQ (f.meter.getHeldLevel(), -100.0f);

    f.feed (-6.0f);
    EXPECT_FLOAT_EQ (f.meter.getDisplayedLevel(), -6.0f);
    for (int tick = 1; tick <= 20; ++tick)
    {
        f.feed (-90.0f);
        EXPECT_FLOAT_EQ (f.meter.getHeldLevel(), -6.0f - 1.5f * static_cast<float> (tick)) << "tick " << tick;
        EXPECT_FLOAT_EQ (f.meter.getDisplayedLevel(), -6.0f - 1.5f * static_cast<float> (tick)) << "tick " << tick;
    }

    // A higher level takes over at once; a lower one does not interrupt the fall.
    f.feed (-12.0f);
    EXPECT_FLOAT_EQ (f.meter.getHeldLevel(), -12.0f);
    f.feed (-13.0f);
    EXPECT_FLOAT_EQ (f.meter.getHeldLevel(), -13.5f);
}

TEST (ResoMeter, HoursOfSilenceStopAtTheFloor)
{
    MeterFixture f;
    f.feed (0.0f);
    f.feed (-200.0f, 30 * 60 * 60); // an hour of ticks
    EXPECT_EQ (f.meter.getDisplayedLevel(), -100.0f);
    EXPECT_GE (f.meter.getHeldLevel(), -100.0f);
    EXPECT_TRUE (std::isfinite (f.meter.getHeldLevel()));

    // The next faint level is shown as soon as it rises above the floor.
    f.feed (-80.0f);
    EXPECT_FLOAT_EQ (f.meter.getDisplayedLevel(), -80.0f);
}

TEST (ResoMeter, RepaintsOnlyForChangesAboveTwoTenthsOfADecibel)
{
    MeterFixture f;
    f.meter.setVisible (true);
    auto* counter = new uitest::RepaintCounter();
    f.meter.setCachedComponentImage (counter); // owned by the meter
    counter->count = 0;

    const struct
    {
        float level;
        int repaints;
        float shown;
    } steps[] = {
        { -30.0f, 1, -30.0f },                          // from the floor
        { -29.85f, 1, -30.0f },                         // +0.15: held, not shown
        { -29.7f, 2, -29.7f },                          // +0.3 from the shown level
        { -29.55f, 2, -29.7f },                         // +0.15: not shown
        { -10.0f, 3, -10.0f },  { -100.0f, 4, -11.5f }, // falling 1.5 per tick is always shown
    };
    for (const auto& step : steps)
    {
        f.feed (step.level);
        EXPECT_EQ (counter->count, step.repaints) << step.level;
        EXPECT_FLOAT_EQ (f.meter.getDisplayedLevel(), step.shown) << step.level;
    }
    f.meter.setCachedComponentImage (nullptr);
}

TEST (ResoMeter, BarSpansMinusSixtyToZeroDecibels)
{
    // 204 × 20: the bar starts at x 2 and is at most 200 wide; probes at mid-height.
    const struct
    {
        float level;
        int lastFilledColumn; // -1: no bar
    } cases[] = {
        { -100.0f, -1 }, { -60.0f, -1 }, { -30.0f, 101 }, { -15.0f, 151 }, { 0.0f, 201 }, { 6.0f, 201 },
    };
    uitest::loadKitFonts();
    for (const auto& c : cases)
    {
        MeterFixture f;
        f.feed (c.level);
        const auto image = uitest::snapshot (f.meter);
        if (c.lastFilledColumn < 0)
        {
            EXPECT_EQ (uitest::countPixels (image, { 0, 0, 204, 20 }, ember, 40), 0) << c.level;
            EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 10, 10), trough)) << c.level;
            continue;
        }
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, 2, 10), ember)) << c.level;
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, static_cast<float> (c.lastFilledColumn), 10), ember)) << c.level;
        EXPECT_TRUE (uitest::coloursNear (uitest::pixel (image, static_cast<float> (c.lastFilledColumn + 1), 10), trough)) << c.level;
    }
}

TEST (ResoMeter, FollowsTheProcessorsEmberLevel)
{
    auto processor = edtest::preparedProcessor();
    edtest::set (*processor, "reso_amount", 100.0f);
    edtest::set (*processor, "reso_thresh", -40.0f);
    ResoMeter meter (*processor);
    meter.setSize (204, 20);

    edtest::block (*processor, 480, 36, 127);
    edtest::run (*processor, 4800);
    meter.update();
    EXPECT_FLOAT_EQ (meter.getHeldLevel(), processor->published().emberMeterDb.load (std::memory_order_relaxed));
    EXPECT_GT (meter.getDisplayedLevel(), ResoMeter::silenceDb);
}
