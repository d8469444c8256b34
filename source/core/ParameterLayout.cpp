/*
 * Builds the framework's parameters from the parameter table and words their values. createLayout
 * goes through the table in order and makeParameter chooses the class by the entry's kind, with a
 * skew from skewForCentre for floats. There are two separate ways to text: valueText serves the
 * host and is attached only to floats whose rule asks for it, while compactText gives a short
 * form, mostly with a unit. The rounding helpers serve compactText and keep halves going away from
 * zero.
 */
#include "ParameterLayout.h"

#include <cmath>

namespace td::params
{
// JUCE raises the proportion of the range to the skew, so the skew is log 0.5 / log p for the
// centre's proportion p. With 0 to 100 and a centre of 25, p is 0.25 and the skew 0.5, and 0.25 to
// the power 0.5 is 0.5. The centre must lie strictly between the ends, where p is neither 0 nor 1.
float skewForCentre (const Spec& spec) noexcept
{
    if (spec.skewCentre == noCentre)
        return 1.0f;
    return static_cast<float> (
        std::log (0.5) / std::log ((static_cast<double> (spec.skewCentre) - spec.minimum) / (static_cast<double> (spec.maximum) - spec.minimum)));
}

juce::String valueText (const Spec& spec, float value)
{
    if (spec.text == TextRule::level && value <= silenceFloorDb)
        return "-inf";
    if (spec.text == TextRule::graft)
        return value >= wholeSampleGraftMs ? juce::String ("FULL") : juce::String (value, 1);
    return juce::String (value, 2);
}

namespace
{
long roundAway (double x)
{
    return std::lround (x);
}

// True when one decimal would show nothing but a zero: 4.97 counts as whole, 4.3 does not.
bool nearInteger (double x)
{
    return std::abs (x - std::round (x)) < 0.05;
}

/** One decimal, the last digit rounded half away from zero like every other rounding here. */
juce::String oneDecimal (double x)
{
    return juce::String (static_cast<double> (std::lround (x * 10.0)) / 10.0, 1);
}

// Takes the rounded number, so 0.4 shown as 0 gets no plus; a minus comes with the number itself.
juce::String signedPrefix (long rounded)
{
    return rounded > 0 ? "+" : "";
}

juce::String signedWhole (double x, const char* unit)
{
    return signedPrefix (roundAway (x)) + juce::String (roundAway (x)) + unit;
}

juce::String timeText (double x)
{
    // Tested after rounding, so 999.6 becomes "1.0s" and not "1000ms".
    if (roundAway (x) >= 1000)
        return oneDecimal (x / 1000.0) + "s";
    // From 10 ms up only whole numbers are shown: 12.6 gives "13ms", while 4.3 stays "4.3ms".
    const double shown = x >= 10.0 ? static_cast<double> (roundAway (x)) : x;
    return (nearInteger (shown) ? juce::String (roundAway (shown)) : oneDecimal (shown)) + "ms";
}
} // namespace

juce::String compactText (const Spec& spec, double x, const juce::String& kickNote)
{
    switch (spec.text)
    {
        case TextRule::standard:
            return juce::String (roundAway (x));
        case TextRule::note:
            return kickNote;
        case TextRule::graft:
            return x >= wholeSampleGraftMs ? juce::String ("FULL") : juce::String (roundAway (x)) + "ms";
        case TextRule::level:
            return x <= silenceFloorDb ? juce::String ("-inf") : signedWhole (x, "dB");
        case TextRule::decibels:
            return signedWhole (x, "dB");
        case TextRule::semitones:
            return juce::String (roundAway (x)) + "st";
        case TextRule::signedSemitones:
            return signedWhole (x, "st");
        case TextRule::times:
            return juce::String (roundAway (100.0 * x)) + "%";
        case TextRule::degrees:
            return juce::String (roundAway (x)) + juce::String::fromUTF8 ("\xc2\xb0");
        case TextRule::bars:
            return roundAway (x) < 100 ? juce::String (roundAway (x)) + "bar" : juce::String (roundAway (x));
        case TextRule::lowCut:
            return x <= spec.minimum ? juce::String ("OFF") : juce::String (roundAway (x)) + "Hz";
        case TextRule::time:
            return timeText (x);
        case TextRule::signedTime:
        {
            const bool decimal = std::abs (x) < 10.0 && ! nearInteger (x);
            // The sign is judged in tenths, as whole rounding would lose the plus of 0.3, shown as
            // "+0.3ms".
            return signedPrefix (roundAway (10.0 * x)) + (decimal ? oneDecimal (x) : juce::String (roundAway (x))) + "ms";
        }
        case TextRule::percent:
            return juce::String (roundAway (x)) + "%";
        case TextRule::signedPercent:
            return signedWhole (x, "%");
        case TextRule::frequency:
            return x >= 1000.0 ? oneDecimal (x / 1000.0) + "k" : juce::String (roundAway (x)) + "Hz";
        case TextRule::plain:
            return juce::String (roundAway (100.0 * x));
    }
    return {};
}

namespace
{
juce::String toString (std::string_view text)
{
    return juce::String (text.data(), text.size());
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Spec& spec)
{
    const juce::ParameterID parameterId { toString (spec.id), spec.versionHint };
    const auto name = toString (spec.name);
    const auto label = toString (spec.label);

    switch (spec.kind)
    {
        case Kind::floatValue:
        {
            juce::NormalisableRange<float> range (spec.minimum, spec.maximum, floatStep);
            range.skew = skewForCentre (spec);
            auto attributes = juce::AudioParameterFloatAttributes().withLabel (label);
            // The lambda keeps a reference to spec for as long as the parameter lives, so the
            // caller must pass the table's own entry, not a short-lived copy.
            if (hasOwnHostText (spec.text))
                attributes = attributes.withStringFromValueFunction ([&spec] (float value, int) { return valueText (spec, value); });
            return std::make_unique<juce::AudioParameterFloat> (parameterId, name, range, spec.defaultValue, attributes);
        }
        case Kind::intValue:
            return std::make_unique<juce::AudioParameterInt> (parameterId, name, static_cast<int> (spec.minimum), static_cast<int> (spec.maximum),
                                                              static_cast<int> (spec.defaultValue),
                                                              juce::AudioParameterIntAttributes().withLabel (label));
        case Kind::boolValue:
            return std::make_unique<juce::AudioParameterBool> (parameterId, name, spec.defaultValue > 0.5f);
        // The choices are one string split at "|", and the default is an index into them.
        case Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (parameterId, name, juce::StringArray::fromTokens (toString (spec.choices), "|", {}),
                                                                 static_cast<int> (spec.defaultValue));
    }
    return {};
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& spec : table)
        layout.add (makeParameter (spec));
    return layout;
}
} // namespace td::params
