// The sample-load entry of the fuzz harnesses: the bytes dropped on the instrument as an audio file.
//
// A drop hands the processor a path (Editor::loadDroppedFile -> loadSampleFile), and the loader
// chooses the decoder by the file's extension and reads through a file stream, after checking that
// the path names a regular file. The bytes are therefore written to a scratch file and loaded
// through that same call, not decoded from memory: a memory entry point would skip the extension
// choice, the regular-file check and the file stream, which are exactly what a drop goes through.
// One write and three renames per input cost little next to the decoding.
#include "FuzzEntries.h"
#include "ReusedState.h"

#include "core/ThudsmithAudioProcessor.h"
#include "params/InputBudgets.h"
#include "sample/SampleLoader.h"

#include <array>
#include <cmath>

namespace td::fuzz
{
namespace
{
/** One name per decoder a file can reach ("aif" reaches the same one as "aiff"; Ogg files are not
    offered to a drop but a state's samplePath may name one). Every input goes to every decoder:
    users misname files, and the seeds of one format then test the others' rejection. */
constexpr std::array dropNames { "drop.wav", "drop.aiff", "drop.flac", "drop.mp3", "drop.ogg" };

constexpr int currentSampleFrames = 240; ///< the sample already loaded when the file is dropped

/** The processor and scratch folder every input uses, made once. The processor holds a sample
    of its own, as the user's current one that a failed drop must leave in place. */
struct Bench
{
    ThudsmithAudioProcessor processor;
    std::shared_ptr<const LoadedSample> current;
    // One per process, so that two fuzzers (or libFuzzer's forked jobs) never share a file.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("thudsmith-fuzz-drop-" + juce::Uuid().toString());

    Bench()
    {
        auto record = std::make_shared<LoadedSample>();
        record->audio.setSize (1, currentSampleFrames);
        record->audio.clear();
        record->audio.setSample (0, 0, 1.0f);
        record->path = "/current/kick.wav";
        current = std::move (record);
        folder.createDirectory();
    }

    ~Bench() { folder.deleteRecursively(); }

    Bench (const Bench&) = delete;
    Bench& operator= (const Bench&) = delete;
};

bool writeFile (const juce::File& file, const std::uint8_t* data, std::size_t size)
{
    // Not replaceWithData: it deletes the file for empty data, and an empty file is an input too.
    // Nor flush(), which syncs the disk; the stream writes its buffer out when it closes.
    {
        juce::FileOutputStream out (file);
        if (! out.openedOk() || ! out.setPosition (0) || out.truncate().failed() || ! out.write (data, size))
            return false;
    }
    return file.getSize() == static_cast<juce::int64> (size);
}

/** What a loaded record promises. file is none for a record made from data. */
void checkRecord (const LoadedSample& record, double rate, const juce::File& file, Outcome& outcome)
{
    outcome.check (record.sampleRate == rate && record.audio.getNumChannels() == 1, "a loaded sample is mono at the processor's rate");
    outcome.check (record.getNumFrames() > 0 && record.getNumFrames() <= static_cast<int> (std::ceil (LoadedSample::maxSeconds * rate)) + 1,
                   "a loaded sample holds 1 frame to 3 s (and a frame of rounding)");
    bool finite = true, bounded = true;
    for (int i = 0; i < record.getNumFrames(); ++i)
    {
        const float value = record.audio.getSample (0, i);
        finite = finite && std::isfinite (value);
        // The interpolator may overshoot the source's peak a little, never by a factor of two.
        bounded = bounded && std::abs (value) <= 2.0f * budget::maxSampleMagnitude;
    }
    outcome.check (finite, "a loaded sample's audio is finite");
    outcome.check (bounded, "a loaded sample's audio stays within the value budget");
    outcome.check (std::isfinite (record.detectedPitchHz) && record.detectedPitchHz >= 0.0f, "a loaded sample's pitch is finite, 0 or more");
    outcome.check (record.path == file.getFullPathName(), "a loaded sample keeps the dropped file's path (none from data)");
}
} // namespace

Outcome sampleLoad (const std::uint8_t* data, std::size_t size)
{
    Outcome outcome;
    auto& bench = detail::reused<Bench>();
    auto& processor = bench.processor;

    juce::File file = bench.folder.getChildFile (dropNames.front());
    if (! writeFile (file, data, size))
        return outcome; // the scratch folder failed, not the loader

    for (const auto* name : dropNames)
    {
        const auto named = bench.folder.getChildFile (name);
        if (named != file)
        {
            if (! file.moveFileTo (named))
                return outcome;
            file = named;
        }

        processor.setLoadedSample (bench.current);
        if (processor.loadSampleFile (file))
        {
            outcome.accepted = true;
            const auto loaded = processor.getLoadedSample();
            outcome.check (loaded != nullptr && loaded != bench.current, "a file that loads becomes the current sample");
            if (loaded != nullptr)
                checkRecord (*loaded, processor.getEngineSampleRate(), file, outcome);
        }
        else
        {
            // A file that does not read leaves the user's sample in place.
            outcome.check (processor.getLoadedSample() == bench.current, "a file that does not load leaves the current sample");
        }
    }

    // The same bytes as a state's embedded data: every basic format in turn, from memory.
    const auto text = juce::Base64::toBase64 (data, size);
    if (const auto record = loadSampleFromData (text, processor.getEngineSampleRate(), 0.0f))
    {
        outcome.accepted = true;
        checkRecord (*record, processor.getEngineSampleRate(), {}, outcome);
    }
    return outcome;
}
} // namespace td::fuzz
