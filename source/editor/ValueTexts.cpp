/*
 * Builds the auto-tune line by ruling out cases in order: no sample, no pitch, tuning off, ratio
 * out of reach. What is left is the retuned case.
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
    // Halves round away from zero, so 52.5 Hz shows as 53.
    return std::lround (x);
}
} // namespace

juce::String autoTuneMessage (bool hasSample, double detectedPitch, bool autoTuneOn, double kickHz)
{
    if (! hasSample)
        return {};
    // Written as a negation so that NaN also counts as no pitch.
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
