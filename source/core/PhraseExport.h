#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class ThudsmithAudioProcessor;

/** A phrase as a file: a Standard MIDI File of its pattern, or a WAV of the instrument playing it.
    Everything here runs on the message thread while the audio thread may play; the live
    processor is only read (parameters, locks, last played phrase, the tempo its block loop last
    published). */
namespace td
{
inline constexpr int exportTicksPerQuarter = 48;
inline constexpr int exportNoteTicks = 12;           ///< length of every exported note
inline constexpr double exportFallbackTempo = 120.0; ///< when the play head reports none
inline constexpr double exportWavSampleRate = 48000.0;
inline constexpr int exportWavBits = 24;
inline constexpr double exportWavSilenceDb = -90.0;     ///< the tail ends once the output stays below this ...
inline constexpr double exportWavSilenceSeconds = 0.05; ///< ... for this long
inline constexpr double exportWavMaxTailSeconds = 4.5;

/** One note of an exported phrase: ticks at 48 per quarter, swing included; dynamics applied,
    key velocity not. */
struct ExportedHit
{
    int tick;
    int note;
    int velocity;
};

/** The phrase an export index means: a negative index is the phrase played last (0 before any);
    indexes from 0 up are kept, so one above 11 exports a pattern without hits. */
int resolveExportPhrase (const ThudsmithAudioProcessor& processor, int phraseIndex);

/** "THUDSMITH_" + the phrase number (index + 1, two digits) + "_" + its name with spaces as "_". */
juce::String phraseFileStem (int resolvedIndex);

/** The folder "THUDSMITH" in the user's temporary folder (not created here). */
juce::File phraseExportFolder();

/** Creates the export folder when it is missing; false when it cannot be there (a file in its
    place, no rights). */
bool makePhraseExportFolder();

/** The tempo the processor's block loop last read from the host; 120 before any block, or when
    that tempo is not a positive number. The host's play head may only be asked from inside the
    block loop, so an export on the message thread never asks it. */
double exportTempo (const ThudsmithAudioProcessor& processor);

/** Why an export into the export folder wrote nothing. */
enum class ExportFailure
{
    none,
    folderUnavailable, ///< the export folder is missing and cannot be made (a file in its place, no rights)
    notWritten         ///< the file could not be written completely (no space, no rights)
};

/** The hits of a resolved phrase as the sequencer would start it now (lock or phrase_seed, swing,
    dynamics), in pattern order. */
std::vector<ExportedHit> exportedHits (const ThudsmithAudioProcessor& processor, int resolvedIndex);

/** The MIDI file of a phrase: one track at 48 ticks per quarter, a tempo event at tick 0, then a
    note-on and a note-off 12 ticks later for every hit. */
juce::MidiFile buildPhraseMidi (const ThudsmithAudioProcessor& processor, int resolvedIndex, double tempoBpm);

/** The bytes of a phrase's MIDI file (format 1) at the tempo exportTempo gives; empty on failure. */
juce::MemoryBlock phraseMidiBytes (ThudsmithAudioProcessor& processor, int phraseIndex);

/** Writes the MIDI file of a phrase to target (format 1), replacing an existing file; false when
    nothing could be written. */
bool writePhraseMidi (ThudsmithAudioProcessor& processor, int phraseIndex, const juce::File& target);

/** The editor's drag export: writes THUDSMITH_nn_NAME.mid into the export folder, creating the
    folder and deleting an older file of that name first, and returns the file written. When
    nothing could be written it returns an invalid juce::File (and no older file is left under
    that name), and sets why when given. */
juce::File exportPhraseMidi (ThudsmithAudioProcessor& processor, int phraseIndex, ExportFailure* why = nullptr);

/** Renders a phrase through a separate instance carrying the live instrument's parameters and
    sample (live playback is untouched), under a BarOne play head at the live tempo: 48 kHz,
    24-bit stereo, one pattern cycle and then the tail until the output stays below -90 dBFS for
    50 ms (at most 4.5 s). The host's latency compensation is applied, so hits sit on the grid.

    destination is the file to write, or a folder to write THUDSMITH_nn_NAME.wav into. The written
    file is added to writtenFiles when given. Returns false when nothing could be written. */
bool exportPhraseWav (ThudsmithAudioProcessor& processor, int phraseIndex, const juce::File& destination,
                      juce::Array<juce::File>* writtenFiles = nullptr);
} // namespace td
