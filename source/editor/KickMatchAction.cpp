/*
 * Matches the instrument's parameters to a kick sample chosen by the user, as a background job.
 * chooseFile obtains the file, start hands it to the job with the current parameter values, and
 * tick must then be called regularly: it reports progress and, once the job has ended, applies the
 * result. Only one match runs at a time, and its outcome reaches the user through the notifier.
 */
#include "KickMatchAction.h"

#include "InterfaceLanguage.h"

#include "core/ThudsmithAudioProcessor.h"

namespace td::ui
{
namespace
{
constexpr auto referenceWildcard = "*.wav;*.aif;*.aiff;*.flac;*.mp3";
} // namespace

KickMatchAction::KickMatchAction (ThudsmithAudioProcessor& p, EditUndo& editUndo, std::function<void (const juce::String&)> notifier)
    : processor (p),
      undo (editUndo),
      notify (std::move (notifier))
{
}

KickMatchAction::~KickMatchAction()
{
    // The chooser goes first, so its callback cannot start another match once the job is being
    // cancelled.
    chooser.reset();
    job.cancel(); // within one render
}

juce::String KickMatchAction::menuText()
{
    return language::pick ("Match a kick sample…", "キックのサンプルに合わせる…");
}

void KickMatchAction::chooseFile()
{
    const auto chosen = [this] (const juce::File& file)
    {
        // A cancelled dialog returns an empty File, and then nothing starts.
        if (file != juce::File())
            start (file);
    };
    // When this hook is set it takes the place of the system dialog and receives the same
    // callback.
    if (askForFile)
    {
        askForFile (chosen);
        return;
    }
    chooser = std::make_unique<juce::FileChooser> (language::pick ("Match a kick sample", "キックのサンプルに合わせる"),
                                                   juce::File::getSpecialLocation (juce::File::userHomeDirectory), referenceWildcard);
    // The chooser belongs to this action, which outlives every callback it can make.
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [chosen] (const juce::FileChooser& c) { chosen (c.getResult()); });
}

bool KickMatchAction::start (const juce::File& reference)
{
    if (job.isRunning())
    {
        notify (language::pick ("A match is already running", "合わせている途中です"));
        return false;
    }
    // The values are read at the start of the match, so the search sets out from the sound as it
    // is now.
    snapshot::ParameterValues base {};
    processor.readParameterValues (base);
    if (! job.start (reference, base))
        return false;
    // Set only once the job has accepted the file, as tick shows this name with the progress.
    running = reference;
    return true;
}

juce::String KickMatchAction::tick()
{
    if (job.isRunning())
    {
        const auto percent = juce::String (juce::roundToInt (100.0f * job.progress())) + " %";
        return running.getFileName() + language::pick (": matching the kick… ", " に合わせています… ") + percent;
    }
    // Results are collected only here, after the job has stopped, so the parameters stay as they
    // are until the next tick.
    if (auto result = job.takeResult())
        apply (*result);
    return {};
}

void KickMatchAction::apply (const match::KickMatchJob::Result& result)
{
    const auto name = result.file.getFileName();
    if (result.refusal.isNotEmpty())
    {
        notify (name + language::pick (" could not be matched: ", " に合わせられませんでした: ") + result.refusal);
        return;
    }
    // A cancelled match, or one without values, changes no parameter, opens no undo step and shows
    // no notice.
    if (result.outcome.cancelled || result.outcome.values.empty())
        return;

    {
        // One step: a single undo takes the whole match back.
        const auto step = undo.step();
        for (const auto& v : result.outcome.values)
        {
            // The match gives values in each parameter's own units, while the host expects 0 to 1,
            // hence the conversion. The gesture calls tell the host where each change begins and
            // ends.
            auto& parameter = processor.getParameterObject (v.parameter);
            parameter.beginChangeGesture();
            parameter.setValueNotifyingHost (parameter.convertTo0to1 (v.value));
            parameter.endChangeGesture();
        }
    }
    // Both distances show two decimals, so 1.234 and 0.5 read 1.23 → 0.50.
    const auto distances =
        juce::String (result.outcome.initialDistance, 2) + juce::String::fromUTF8 (" → ") + juce::String (result.outcome.distance, 2);
    // The two languages order the sentence differently, so each builds its own instead of sharing
    // pieces through pick.
    if (language::isJapanese())
        notify (name + juce::String::fromUTF8 (" に合わせました（") + distances + juce::String::fromUTF8 ("）。Ctrl+Z で戻せます"));
    else
        notify ("Matched to " + name + ": distance " + distances + "; Ctrl+Z undoes it");
}
} // namespace td::ui
