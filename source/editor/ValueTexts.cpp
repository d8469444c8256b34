/*
 * Turns plain parameter values into the short strings the editor draws. Private helpers do the
 * rounding, and the sign is chosen from a rounded number so that it agrees with the digits shown.
 * knobValueText picks a format by rule, subFootValueText by parameter, and autoTuneMessage tests
 * its conditions in an order where an earlier return protects the later ones.
 */
#include "ValueTexts.h"

#include "InterfaceLanguage.h"
#include "dsp/KickEngine.h"

#include <cmath>

namespace td::ui::texts
{
namespace
{
long roundAway (double x)
{
    return std::lround (x);
}

bool nearInteger (double x)
{
    // 0.05 is half of the last decimal shown: 2.96 would print as 3.0, so callers print 3 instead.
    return std::abs (x - std::round (x)) < 0.05;
}

/** One decimal, the last digit rounded half away from zero like every other rounding here. */
juce::String oneDecimal (double x)
{
    return juce::String (static_cast<double> (std::lround (x * 10.0)) / 10.0, 1);
}

// Takes the rounded value, so 0.4 reads 0 and not +0. Negative numbers bring their own minus sign.
juce::String signedPrefix (long rounded)
{
    return rounded > 0 ? "+" : "";
}

juce::String timeText (double x)
{
    // Testing the rounded value sends 999.5 to 1.0s instead of 1000ms.
    if (roundAway (x) >= 1000)
        return oneDecimal (x / 1000.0) + "s";
    // From 10 up only whole numbers are shown. 9.97 is below 10 but near an integer, so it reads
    // 10ms, while 9.5 keeps its decimal.
    const double shown = x >= 10.0 ? static_cast<double> (roundAway (x)) : x;
    return (nearInteger (shown) ? juce::String (roundAway (shown)) : oneDecimal (shown)) + "ms";
}
} // namespace

juce::String knobValueText (layout::TextRule rule, double x, const juce::String& kickNote)
{
    using layout::TextRule;
    switch (rule)
    {
        case TextRule::note:
            return kickNote;
        case TextRule::graft:
            // The cut at 200.5 is where rounding would reach 201, so the highest number shown is
            // 200ms.
            return x >= params::wholeSampleGraftMs ? juce::String ("FULL") : juce::String (roundAway (x)) + "ms";
        case TextRule::semitones:
            return juce::String (roundAway (x)) + "st";
        case TextRule::signedSemitones:
            return signedPrefix (roundAway (x)) + juce::String (roundAway (x)) + "st";
        case TextRule::times:
            return juce::String (roundAway (100.0 * x)) + "%";
        case TextRule::degrees:
            return juce::String (roundAway (x)) + juce::String::fromUTF8 ("\xc2\xb0");
        case TextRule::bars:
            return roundAway (x) < 100 ? juce::String (roundAway (x)) + "bar" : juce::String (roundAway (x));
        case TextRule::lowCut:
            return x <= 20.0 ? juce::String ("OFF") : juce::String (roundAway (x)) + "Hz";
        case TextRule::time:
            return timeText (x);
        case TextRule::percent:
            return juce::String (roundAway (x)) + "%";
        case TextRule::level:
            return x <= -60.0 ? juce::String ("-inf") : signedPrefix (roundAway (x)) + juce::String (roundAway (x)) + "dB";
        case TextRule::frequency:
            return x >= 1000.0 ? oneDecimal (x / 1000.0) + "k" : juce::String (roundAway (x)) + "Hz";
        case TextRule::plain:
            return juce::String (roundAway (100.0 * x));
        case TextRule::knobOwn:
            break;
    }
    return {};
}

juce::String subFootValueText (params::Handle parameter, double v)
{
    if (parameter == "lfoot_timing"_param)
    {
        const bool decimal = std::abs (v) < 10.0 && ! nearInteger (v);
        // The sign comes from tenths: 0.3 rounds to 0 as a whole number but to 3 tenths, giving
        // +0.3ms.
        return signedPrefix (roundAway (10.0 * v)) + (decimal ? oneDecimal (v) : juce::String (roundAway (v))) + "ms";
    }
    const auto unit = parameter == "lfoot_beater"_param ? "%" : "dB";
    return signedPrefix (roundAway (v)) + juce::String (roundAway (v)) + unit;
}

juce::String autoTuneMessage (bool hasSample, double detectedPitch, bool autoTuneOn, double kickHz)
{
    if (! hasSample)
        return {};
    // The negated test also catches NaN, and returning here keeps a zero pitch out of the division
    // below.
    if (! (detectedPitch > 0.0))
        return language::pick ("No clear pitch in the sample: grafted as it is", "サンプルのピッチは検出できず、そのままつなぐ");

    const juce::String p (roundAway (detectedPitch));
    if (! autoTuneOn)
        return language::pick ("Sample ", "サンプル ") + p + " Hz" + language::pick (" (AUTO-TUNE off)", "（AUTO-TUNE オフ）");
    if (! KickEngine::isRetunableRatio (kickHz / detectedPitch))
        return language::pick ("Sample ", "サンプル ") + p + " Hz"
               + language::pick (" is over an octave away: not retuned", " は 1 オクターブより遠いのでピッチを合わせない");

    const juce::String k (roundAway (kickHz));
    return language::pick ("Sample ", "サンプル ") + p + " Hz -> " + language::pick ("body ", "ボディ ") + k + " Hz"
           + language::pick ("", " に合わせてつなぐ");
}
} // namespace td::ui::texts
