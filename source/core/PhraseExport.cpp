/*
 * Turns a phrase into a MIDI file or a WAV. Both ways start alike: resolveExportPhrase settles the
 * index, exportTempo the tempo, and exportedHits lists the notes from the live processor's seed
 * and settings. The MIDI way writes those ticks as they are; the WAV way turns them into samples
 * and plays them through a second processor with renderOffline. Either result is complete in
 * memory before replaceFile puts it on disk. Functions that take a resolvedIndex expect the index
 * already settled and do not read a negative one as the last phrase.
 */
#include "PhraseExport.h"

#include "OfflineRenderer.h"
#include "ThudsmithAudioProcessor.h"
#include "phrase/PhraseSequencer.h"
#include "platform/FileReplacement.h"
#include "platform/Platform.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace td
{
namespace
{
constexpr double microsecondsPerMinute = 60'000'000.0;
constexpr double secondsPerMinute = 60.0;
constexpr int midiFileFormat = 1;
constexpr int keyVelocityAsWritten = 100;
constexpr int renderBlockSize = 512;
constexpr int wavChannels = 2;

// Both exports divide by the tempo, so zero, negative, infinite and NaN values must be kept out.
bool isUsableTempo (double bpm) noexcept
{
    return std::isfinite (bpm) && bpm > 0.0;
}

/** Builds the file's bytes with write (given a stream it may keep, as the framework's audio
    writers do) and writes them the way every file is written (platform/FileReplacement.h), so a
    failed export never leaves a partial file behind. */
template <typename WriteFunction>
bool replaceFile (const juce::File& target, WriteFunction&& write)
{
    // Checked before write runs, so an unusable target costs no encoding. A missing parent folder
    // is not created here.
    if (target.getFullPathName().isEmpty() || target.isDirectory() || ! target.getParentDirectory().isDirectory())
        return false;

    juce::MemoryBlock bytes;
    // write takes the stream over and destroys it, which trims the block to the bytes written;
    // getSize is right only after that.
    if (! write (std::make_unique<juce::MemoryOutputStream> (bytes, false)))
        return false;
    return static_cast<bool> (platform::replaceFile (target.getFullPathName().toStdString(), bytes.getData(), bytes.getSize()));
}
} // namespace

int resolveExportPhrase (const ThudsmithAudioProcessor& processor, int phraseIndex)
{
    if (phraseIndex >= 0)
        return phraseIndex;
    return std::max (0, processor.getLastPlayedPhrase());
}

juce::String phraseFileStem (int resolvedIndex)
{
    const auto* spec = findPhraseSpec (resolvedIndex);
    const juce::String name = spec != nullptr ? juce::String (spec->name).replaceCharacter (' ', '_') : juce::String();
    return "THUDSMITH_" + juce::String (resolvedIndex + 1).paddedLeft ('0', 2) + "_" + name;
}

juce::File phraseExportFolder()
{
    // Goes through UTF-8 so that a folder name outside ASCII survives; the cast is needed where
    // u8string yields char8_t.
    const auto temp = platform::tempFolder().u8string();
    const juce::String path (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (temp.c_str())));
    return juce::File (path).getChildFile ("THUDSMITH");
}

bool makePhraseExportFolder()
{
    const auto folder = phraseExportFolder();
    return folder.createDirectory().wasOk() && folder.isDirectory();
}

double exportTempo (const ThudsmithAudioProcessor& processor)
{
    const double bpm = processor.published().lastHostTempo.load (std::memory_order_relaxed);
    return isUsableTempo (bpm) ? bpm : exportFallbackTempo;
}

std::vector<ExportedHit> exportedHits (const ThudsmithAudioProcessor& processor, int resolvedIndex)
{
    // Read once, so the hits share one swing and one dynamics value even if a parameter moves
    // meanwhile.
    const auto settings = processor.getPhraseSettings();
    const auto pattern = generatePhrase (processor.getPhraseSeedFor (resolvedIndex), resolvedIndex);

    std::vector<ExportedHit> hits;
    hits.reserve (pattern.count);
    for (int i = 0; i < pattern.count; ++i)
    {
        const auto& event = pattern.events[static_cast<size_t> (i)];
        hits.push_back ({ event.tick + phraseSwingTicks (resolvedIndex, event.tick, settings.swingPercent),
                          event.foot == 0 ? phraseMainFootNote : phraseLeftFootNote,
                          phraseHitVelocity (event.velocity, settings.dynamicsPercent, keyVelocityAsWritten) });
    }
    return hits;
}

juce::MidiFile buildPhraseMidi (const ThudsmithAudioProcessor& processor, int resolvedIndex, double tempoBpm)
{
    juce::MidiMessageSequence sequence;
    const double bpm = isUsableTempo (tempoBpm) ? tempoBpm : exportFallbackTempo;
    // A MIDI tempo is microseconds per quarter: 120 bpm gives 500000.
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (static_cast<int> (std::lround (microsecondsPerMinute / bpm))), 0.0);

    for (const auto& hit : exportedHits (processor, resolvedIndex))
    {
        sequence.addEvent (juce::MidiMessage::noteOn (1, hit.note, static_cast<juce::uint8> (hit.velocity)), hit.tick);
        sequence.addEvent (juce::MidiMessage::noteOff (1, hit.note, static_cast<juce::uint8> (0)), hit.tick + exportNoteTicks);
    }
    // Links note-ons to their note-offs; where a note is struck again within its 12 ticks, JUCE
    // adds a note-off at the new hit.
    sequence.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (exportTicksPerQuarter);
    file.addTrack (sequence);
    return file;
}

juce::MemoryBlock phraseMidiBytes (ThudsmithAudioProcessor& processor, int phraseIndex)
{
    const int index = resolveExportPhrase (processor, phraseIndex);
    juce::MemoryBlock bytes;
    juce::MemoryOutputStream stream (bytes, false);
    if (! buildPhraseMidi (processor, index, exportTempo (processor)).writeTo (stream, midiFileFormat))
        return {};
    // The stream is destroyed only after the return value is made, so the block must be trimmed to
    // the written size here.
    stream.flush();
    return bytes;
}

bool writePhraseMidi (ThudsmithAudioProcessor& processor, int phraseIndex, const juce::File& target)
{
    // Empty bytes mean the file could not be built, and the target is then left alone.
    const auto bytes = phraseMidiBytes (processor, phraseIndex);
    return ! bytes.isEmpty()
           && replaceFile (target, [&] (std::unique_ptr<juce::OutputStream> stream) { return stream->write (bytes.getData(), bytes.getSize()); });
}

juce::File exportPhraseMidi (ThudsmithAudioProcessor& processor, int phraseIndex, ExportFailure* why)
{
    const auto folder = phraseExportFolder();
    const auto target = folder.getChildFile (phraseFileStem (resolveExportPhrase (processor, phraseIndex)) + ".mid");
    const auto fail = [why] (ExportFailure failure)
    {
        if (why != nullptr)
            *why = failure;
        return juce::File();
    };

    // A stale file must not be offered in place of the new one, even when the write fails.
    if (! makePhraseExportFolder())
        return fail (ExportFailure::folderUnavailable);
    target.deleteFile();
    if (! writePhraseMidi (processor, phraseIndex, target) || ! target.existsAsFile())
        return fail (ExportFailure::notWritten);
    if (why != nullptr)
        *why = ExportFailure::none;
    return target;
}

bool exportPhraseWav (ThudsmithAudioProcessor& processor, int phraseIndex, const juce::File& destination, juce::Array<juce::File>* writtenFiles)
{
    const int index = resolveExportPhrase (processor, phraseIndex);
    const auto target = destination.isDirectory() ? destination.getChildFile (phraseFileStem (index) + ".wav") : destination;
    const double tempo = exportTempo (processor);
    // Taken from the live processor because its phrase locks count here: the renderer below is
    // given only the parameters and the sample, and gets the hits as plain notes.
    const auto hits = exportedHits (processor, index);

    // A second instance renders, so the live one keeps playing undisturbed.
    ThudsmithAudioProcessor renderer;
    // A ValueTree is a shared reference, so without copyState both processors would work on the
    // same state.
    renderer.getParameterTree().replaceState (processor.getParameterTree().copyState());
    renderer.setLoadedSample (processor.getLoadedSample()); // shared, immutable; re-prepared for 48 kHz if needed

    // At 120 bpm a tick is 48000 * 60 / 120 / 48 = 500 samples. Each hit is rounded from its full
    // tick count, so rounding errors do not add up.
    const double samplesPerTick = exportWavSampleRate * secondsPerMinute / tempo / exportTicksPerQuarter;
    const auto toSamples = [samplesPerTick] (double ticks) { return static_cast<int64_t> (std::llround (ticks * samplesPerTick)); };
    juce::MidiBuffer notes;
    for (const auto& hit : hits)
        notes.addEvent (juce::MidiMessage::noteOn (1, hit.note, static_cast<juce::uint8> (hit.velocity)), static_cast<int> (toSamples (hit.tick)));

    // As a host that compensates the reported latency plays the song from bar one: hits sit on the
    // grid with the variation of their place on it. The file ends 50 ms into silence after the
    // cycle, or when the tail reaches its limit.
    const auto* spec = findPhraseSpec (index);
    const int64_t cycleSamples = toSamples (spec != nullptr ? spec->lengthTicks : 0);
    RenderSettings settings;
    settings.sampleRate = exportWavSampleRate;
    settings.blockSize = renderBlockSize;
    settings.tempoBpm = tempo;
    settings.playFromQuarters = 0.0;
    // At 120 bpm a cycle of 192 ticks is 96000 samples, and 4.5 s of tail make the limit 312000.
    settings.numSamples = cycleSamples + static_cast<int64_t> (std::llround (exportWavMaxTailSeconds * exportWavSampleRate));
    // Counting starts after the cycle, so a pause inside the pattern cannot end the file; the
    // shortest result is the cycle plus 2400 samples.
    settings.quietEnd = QuietEnd { exportWavSilenceDb, exportWavSilenceSeconds, cycleSamples };
    const auto audio = renderOffline (renderer, notes, settings);

    const bool ok = replaceFile (target,
                                 [&] (std::unique_ptr<juce::OutputStream> stream)
                                 {
                                     juce::WavAudioFormat wav;
                                     std::unique_ptr<juce::AudioFormatWriter> writer (
                                         wav.createWriterFor (stream.get(), exportWavSampleRate, wavChannels, exportWavBits, {}, 0));
                                     // On failure the writer has not taken the stream, so the
                                     // unique_ptr must still free it; release comes only after
                                     // this test.
                                     if (writer == nullptr)
                                         return false;
                                     stream.release(); // the writer owns it now
                                     // The writer is destroyed as the lambda returns, which
                                     // completes the WAV header before replaceFile reads the
                                     // bytes.
                                     return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
                                 });

    if (ok && writtenFiles != nullptr)
        writtenFiles->add (target);
    return ok;
}
} // namespace td
