// `thudsmith match` as a user runs it, and the background job the editor runs it with: a reference file in, a preset and a rendered kick out; files
// the matcher cannot use end in one line and exit status 1, never in a hang.
#include "support/ProcessRunner.h"
#include "support/TestFiles.h"

#include "core/ThudsmithAudioProcessor.h"
#include "match/CandidateRenderer.h"
#include "match/KickMatchJob.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

namespace
{
using td::test::TempFolder;
using namespace td::params::literals;

// The program path comes from the build's THUDSMITH_CLI_PATH macro, so a caller passes just the
// words a user would type after the program's name.
td::test::ProcessResult thudsmith (const juce::StringArray& arguments)
{
    juce::StringArray command { THUDSMITH_CLI_PATH };
    command.addArray (arguments);
    return td::test::runProcess (command);
}

// The ASSERT macros need a function returning void, and a failed one leaves this helper alone: the
// calling test carries on and meets the problem at its own checks.
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE file output stream opens an existing file at its end. Without this deletion a second
    // write to the same name would append a WAV after the old one.
    file.deleteFile();
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), rate, static_cast<unsigned int> (audio.getNumChannels()), 24, {}, 0));
    ASSERT_NE (writer, nullptr);
    // The writer owns the stream once it has been created; had creation failed, the unique_ptr
    // would still own it. Releasing after the null check therefore means exactly one owner deletes
    // it in either case.
    stream.release();
    // The writer completes the WAV header when it is destroyed at the end of this function, so the
    // file is ready to read once the call returns.
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()));
}

/** A short, bright THUDSMITH kick at 57 Hz, as a 48 kHz buffer of the given channel count. */
juce::AudioBuffer<float> kick (int channels)
{
    // Starting from the full default set gives the parameters not named below a defined value. The
    // matcher is then asked to find its way back to a sound the synthesiser can make.
    auto values = td::match::defaultValues();
    values["kick_tune"_param.index()] = 57.0f;
    values["kick_decay"_param.index()] = 280.0f;
    values["kick_punch"_param.index()] = 32.0f;
    values["beater_level"_param.index()] = -14.0f;
    values["eq_tilt"_param.index()] = 3.0f;
    values["kick_key_snap"_param.index()] = 0.0f;
    values["room_mix"_param.index()] = 0.0f;
    values["reso_amount"_param.index()] = 0.0f;
    juce::AudioBuffer<float> audio (channels, 48000);
    td::match::CandidateRenderer renderer;
    renderer.render (values, audio.getWritePointer (0), audio.getNumSamples());
    // The renderer fills one channel; the others are exact copies, so a stereo reference carries
    // the same kick as a mono one.
    for (int c = 1; c < channels; ++c)
        audio.copyFrom (c, 0, audio, 0, 0, audio.getNumSamples());
    return audio;
}

// Imports the preset into a fresh processor, so the value has passed through the same loading a
// user's preset would. The stored 0 to 1 value is turned back into the parameter's own unit, and
// an unknown id gives 0.
float presetValue (const juce::File& preset, const juce::String& id)
{
    ThudsmithAudioProcessor processor;
    EXPECT_TRUE (processor.getPresetManager().importPresetFile (preset));
    auto* parameter = processor.getParameterTree().getParameter (id);
    return parameter == nullptr ? 0.0f : parameter->convertFrom0to1 (parameter->getValue());
}

// Takes the number between the label and the next space: "distance before: 1.25 dB" gives 1.25. A
// missing label leaves empty text, which reads as 0, so the check that the first distance is above
// 0 also proves that line was printed.
double distanceLine (const juce::String& out, const juce::String& which)
{
    const auto line = out.fromFirstOccurrenceOf ("distance " + which + ": ", false, false).upToFirstOccurrenceOf (" ", false, false);
    return line.getDoubleValue();
}

// The reference is made by the synthesiser itself, so a close match is known to exist and the
// result can be held to numbers: the distance must at least halve, and the tuning must come back
// within 3 percent, 55.29 to 58.71 for 57.
TEST (MatchCommand, WritesAPresetAndTheMatchedKickAndReportsBothDistances)
{
    TempFolder folder;
    writeWav (folder.file ("ref.wav"), kick (2), 48000.0);
    const auto result = thudsmith ({ "match", folder.path ("ref.wav"), "-o", folder.path ("out.thudsmith"), "--render", folder.path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.standardError;
    const auto out = result.standardOutput.toString();
    EXPECT_TRUE (out.contains ("2 channels, mixed to mono")) << out;
    const double before = distanceLine (out, "before"), after = distanceLine (out, "after");
    EXPECT_GT (before, 0.0) << out;
    EXPECT_LT (after, 0.5 * before) << out;
    EXPECT_TRUE (out.contains ("kick_tune")) << out;
    EXPECT_TRUE (out.contains ("time: ")) << out;

    EXPECT_NEAR (presetValue (folder.file ("out.thudsmith"), "kick_tune"), 57.0f, 57.0f * 0.03f);
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (folder.file ("out.wav")));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    EXPECT_GE (reader->lengthInSamples, 24000);
}

// One reference is matched twice with equal seeds, then come a low-rate file and three unusable
// ones. The small evaluation budget is enough here because no check asks how good the match is.
TEST (MatchCommand, SameSeedSameValuesAnotherRateAResultUnusableFilesARefusal)
{
    TempFolder folder;
    writeWav (folder.file ("ref.wav"), kick (1), 48000.0);
    const auto first = thudsmith ({ "match", folder.path ("ref.wav"), "-o", folder.path ("a.thudsmith"), "--seed", "7", "--evaluations", "150" });
    const auto second = thudsmith ({ "match", folder.path ("ref.wav"), "-o", folder.path ("b.thudsmith"), "--seed", "7", "--evaluations", "150" });
    ASSERT_EQ (first.exitCode, 0) << first.standardError;
    // Cuts out the text from "values:" up to "time:". The elapsed time differs from run to run and
    // must stay out of the comparison.
    const auto values = [] (const td::test::ProcessResult& r)
    { return r.standardOutput.toString().fromFirstOccurrenceOf ("values:", false, false).upToFirstOccurrenceOf ("time:", false, false); };
    EXPECT_EQ (values (first), values (second));

    // 8 kHz: resampled, compared up to 4 kHz, still a result.
    {
        const auto full = kick (1);
        // One sample in six is kept: 48000 samples at 48 kHz become 8000 at 8 kHz, still one
        // second at the same pitch.
        juce::AudioBuffer<float> low (1, full.getNumSamples() / 6);
        for (int i = 0; i < low.getNumSamples(); ++i)
            low.setSample (0, i, full.getSample (0, i * 6));
        writeWav (folder.file ("low.wav"), low, 8000.0);
    }
    const auto low = thudsmith ({ "match", folder.path ("low.wav"), "-o", folder.path ("low.thudsmith"), "--evaluations", "150" });
    EXPECT_EQ (low.exitCode, 0) << low.standardError;
    EXPECT_TRUE (low.standardOutput.toString().contains ("8000 Hz")) << low.standardOutput.toString();

    juce::AudioBuffer<float> silence (1, 4800);
    silence.clear();
    writeWav (folder.file ("silence.wav"), silence, 48000.0);
    folder.file ("text.wav").replaceWithText ("not audio");
    // Three different ways to fail: readable audio with nothing in it, a file that is not audio,
    // and no file at all.
    for (const auto* name : { "silence.wav", "text.wav", "missing.wav" })
    {
        const auto refused = thudsmith ({ "match", folder.path (name), "-o", folder.path ("x.thudsmith") });
        EXPECT_EQ (refused.exitCode, 1) << name;
        // Trailing line breaks are trimmed before counting, so exactly one line of text must
        // remain; printing nothing would fail as well.
        EXPECT_EQ (juce::StringArray::fromLines (refused.standardError.trimEnd()).size(), 1) << refused.standardError;
        EXPECT_FALSE (folder.file ("x.thudsmith").exists()) << name;
    }
}
} // namespace

namespace
{
/** Polls a job as an editor's timer would, up to a limit. */
std::optional<td::match::KickMatchJob::Result> waitFor (td::match::KickMatchJob& job, std::chrono::seconds limit)
{
    // The steady clock does not jump when the system time is changed, so the limit holds. Running
    // out of time gives an empty optional, which the caller's ASSERT turns into a failure instead
    // of an endless wait.
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until)
    {
        if (auto result = job.takeResult())
            return result;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return std::nullopt;
}

// One job object goes through success, refusal and cancellation in turn, which also shows that it
// can be started again after each ending.
TEST (KickMatchJob, MatchesOnItsOwnThreadOneAtATimeAndStopsWhenCancelled)
{
    TempFolder folder;
    writeWav (folder.file ("ref.wav"), kick (1), 48000.0);
    const auto base = td::match::defaultValues();

    td::match::KickMatchJob job;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (job.start (folder.file ("ref.wav"), base));
    // start returns at once; the work goes on elsewhere.
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::milliseconds (100));
    EXPECT_TRUE (job.isRunning());
    // A second start during a run must be turned down without disturbing the first, whose result
    // is still collected below.
    EXPECT_FALSE (job.start (folder.file ("ref.wav"), base));
    EXPECT_FALSE (job.takeResult().has_value());

    const auto result = waitFor (job, std::chrono::seconds (60));
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->refusal.isEmpty());
    EXPECT_FALSE (result->outcome.cancelled);
    EXPECT_FALSE (result->outcome.values.empty());
    EXPECT_FLOAT_EQ (job.progress(), 1.0f);
    EXPECT_FALSE (job.takeResult().has_value()); // taken once

    // A file it cannot use: a refusal, not a hang.
    folder.file ("text.wav").replaceWithText ("not audio");
    ASSERT_TRUE (job.start (folder.file ("text.wav"), base));
    const auto refused = waitFor (job, std::chrono::seconds (10));
    ASSERT_TRUE (refused.has_value());
    EXPECT_FALSE (refused->refusal.isEmpty());

    // Cancelled after it has begun: it ends within a render or so.
    ASSERT_TRUE (job.start (folder.file ("ref.wav"), base));
    // Waiting for progress above 0 makes the cancellation hit a match that is under way. The test
    // of isRunning ends the loop if the job finishes first.
    while (job.isRunning() && job.progress() <= 0.0f)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    const auto cancelAt = std::chrono::steady_clock::now();
    job.cancel();
    EXPECT_LT (std::chrono::steady_clock::now() - cancelAt, std::chrono::milliseconds (500));
    // There is no polling here: when cancel returns, the result must already be there to take. It
    // is marked cancelled and holds no values, so a caller has nothing half-finished to apply.
    const auto cancelled = job.takeResult();
    ASSERT_TRUE (cancelled.has_value());
    EXPECT_TRUE (cancelled->outcome.cancelled);
    EXPECT_TRUE (cancelled->outcome.values.empty());
}
} // namespace
