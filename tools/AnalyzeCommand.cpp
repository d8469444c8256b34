/*
 * Provides the analyze command, which loads one audio file at a chosen rate and start and prints
 * what the loader found. Options are taken before FILE, because next() returns whatever word comes
 * first. Bad input leaves as a UsageError before anything is printed.
 */
#include "Commands.h"

#include "sample/SampleLoader.h"

#include <iostream>

namespace td::cli
{
namespace
{
constexpr double defaultRate = 48000.0;
constexpr double minRate = 8000.0;
constexpr double maxRate = 384000.0;
constexpr double maxStartMs = 500.0; ///< the range of sample_start

int runAnalyze (Arguments& args)
{
    const double rate = args.number ("--rate", defaultRate, minRate, maxRate);
    const double startMs = args.number ("--start", 0.0, 0.0, maxStartMs);
    const auto path = args.next ("FILE");
    args.expectEmpty();

    // For "-" this reads standard input, so leftover words are rejected first, before any input is
    // consumed.
    const auto file = inputFile (path);
    if (! file.existsAsFile())
        throw UsageError ("no file at " + file.getFullPathName().toStdString());

    // Exactly what the instrument does with a dropped file.
    const auto record = loadSampleFromFile (file, rate, static_cast<float> (startMs));
    if (record == nullptr)
        throw UsageError ("not a readable audio file: " + file.getFullPathName().toStdString());

    // A pitch of 440 prints as "440.00 Hz"; zero or less prints a bare "0" without a unit.
    std::cout << "frames: " << record->getNumFrames() << "\n"
              << "rate: " << record->sampleRate << "\n"
              << "truncated: " << (record->truncated ? "yes" : "no") << "\n"
              << "pitch: " << (record->detectedPitchHz > 0.0f ? juce::String (record->detectedPitchHz, 2) + " Hz" : juce::String ("0")) << "\n";
    return 0;
}
} // namespace

Command analyzeCommand()
{
    return { "analyze", "load an audio file as the graft sample and print its analysis",
             "FILE [--rate R] [--start MS]\n"
             "       prints frames, rate, truncated (yes/no) and the detected pitch (0 when none is clear)",
             runAnalyze };
}
} // namespace td::cli
