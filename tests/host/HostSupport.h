#pragma once

// What the host tests share whatever the plug-in format: which bundles they load, rendering,
// output checks and a host that behaves like a busy one.
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace juce::detail
{
// JUCE's Linux message loop step (defined in its messaging code, declared only for its own use).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace td::test::host
{
/** The bundle under test: the build's, unless the environment names another copy (the package's). */
inline juce::File bundleFrom (const char* environmentVariable, const char* built)
{
    if (const char* path = std::getenv (environmentVariable); path != nullptr && *path != 0)
        return juce::File (path);
    return juce::File (built);
}

inline juce::File vst3Bundle()
{
    return bundleFrom ("THUDSMITH_TEST_VST3_BUNDLE", THUDSMITH_VST3_BUNDLE);
}
#ifdef THUDSMITH_LV2_BUNDLE
inline juce::File lv2Bundle()
{
    return bundleFrom ("THUDSMITH_TEST_LV2_BUNDLE", THUDSMITH_LV2_BUNDLE);
}
#endif

/** HOME set to a fresh empty folder for the scope, so nothing installed for the user is found. */
class ScopedHome
{
public:
    ScopedHome()
        : folder (td::test::uniqueTempFolder ("thudsmith-home"))
    {
        if (const char* home = std::getenv ("HOME"))
            previous = home;
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        if (previous)
            setenv ("HOME", previous->c_str(), 1);
        else
            unsetenv ("HOME");
        folder.deleteRecursively();
    }

    ScopedHome (const ScopedHome&) = delete;
    ScopedHome& operator= (const ScopedHome&) = delete;

private:
    juce::File folder;
    std::optional<std::string> previous;
};

/** The shared objects from inside bundle that this process has mapped: proof of which copy a host
    really loaded when several are installed. */
inline juce::StringArray mappedFrom (const juce::File& bundle)
{
    juce::StringArray paths;
    std::ifstream maps ("/proc/self/maps");
    const auto prefix = bundle.getFullPathName() + "/";
    for (std::string line; std::getline (maps, line);)
        if (const auto slash = line.find ('/'); slash != std::string::npos)
            if (const auto path = juce::String (line.substr (slash)); path.startsWith (prefix))
                paths.addIfNotAlreadyThere (path);
    return paths;
}

/** Renders blocks with one note-on at the start; returns both channels. */
inline juce::AudioBuffer<float> play (juce::AudioPluginInstance& plugin, int note, double sampleRate, int blockSize, int numBlocks)
{
    plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
    plugin.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> out (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (110)), 0);
        block.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    plugin.releaseResources();
    return out;
}

inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* parameter : plugin.getParameters())
        if (parameter->getName (64) == name)
            return parameter;
    return nullptr;
}

inline std::vector<float> parameterValues (juce::AudioPluginInstance& plugin)
{
    std::vector<float> values;
    for (auto* parameter : plugin.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

/** A decaying 70 Hz tone with a click: 16-bit mono WAV bytes at 48 kHz. */
inline juce::MemoryBlock kickWav()
{
    constexpr double rate = 48000.0;
    constexpr int frames = 12000;
    juce::AudioBuffer<float> audio (1, frames);
    for (int n = 0; n < frames; ++n)
    {
        const double t = n / rate;
        audio.setSample (0, n, static_cast<float> (0.8 * std::exp (-t * 9.0) * std::sin (2.0 * std::numbers::pi * 70.0 * t) + (n < 64 ? 0.4 : 0.0)));
    }

    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::MemoryOutputStream> (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 16, {}, 0));
        if (writer == nullptr)
            return {};
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, frames);
    }
    return bytes;
}

/** The attachments of a state with kickWav() embedded as its sample. */
inline juce::StringPairArray embeddedKick()
{
    const auto wav = kickWav();
    juce::StringPairArray attributes;
    attributes.set ("sampleData", juce::Base64::toBase64 (wav.getData(), wav.getSize()));
    attributes.set ("sampleName", "kick.wav");
    attributes.set ("sampleHz", "70");
    return attributes;
}

/** Renders numBlocks blocks with note events at absolute sample positions (velocity 0 = off). */
inline juce::AudioBuffer<float> render (juce::AudioPluginInstance& plugin, const std::vector<std::array<int, 3>>& events, int numBlocks)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    plugin.setRateAndBufferSizeDetails (rate, blockSize);
    plugin.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> out (2, blockSize * numBlocks);
    juce::AudioBuffer<float> block (plugin.getTotalNumOutputChannels(), blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (const auto& [position, note, velocity] : events)
            if (position / blockSize == b)
                midi.addEvent (velocity > 0 ? juce::MidiMessage::noteOn (1, note, static_cast<juce::uint8> (velocity))
                                            : juce::MidiMessage::noteOff (1, note),
                               position % blockSize);
        block.clear();
        plugin.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, block, c, 0, blockSize);
    }
    plugin.releaseResources();
    return out;
}

inline bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

//==================================================================================================
// What a busy host does to a plug-in: blocks of any size, careless MIDI, automation, a transport
// that jumps. Everything is drawn from juce::Random with fixed seeds, so a failure repeats.

/** Loudest output allowed. Layer levels reach +6 dB and the output chain adds up to +12 dB of
    presence, +12 dB of tilt and +12 dB of level, so extreme automation is loud by design: the
    random run below peaks near 17 (+25 dBFS). 64 (+36 dBFS) leaves room for that and still catches
    a filter or feedback path that grows without bound. */
inline constexpr float peakLimit = 64.0f;

/** The first fault in the first numSamples of a rendered block, empty when none: a sample that is
    not finite, is denormal or exceeds peakLimit, or two channels that differ (the output is dual
    mono). */
inline std::string outputFault (const juce::AudioBuffer<float>& block, int numSamples)
{
    for (int c = 0; c < block.getNumChannels(); ++c)
    {
        const float* samples = block.getReadPointer (c);
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = samples[i];
            const auto where = " at channel " + std::to_string (c) + " sample " + std::to_string (i);
            if (! std::isfinite (x))
                return "not finite" + where;
            if (std::fpclassify (x) == FP_SUBNORMAL)
                return "denormal" + where;
            if (std::abs (x) > peakLimit)
                return "peak " + std::to_string (x) + where;
        }
    }
    for (int c = 1; c < block.getNumChannels(); ++c)
        if (std::memcmp (block.getReadPointer (0), block.getReadPointer (c), sizeof (float) * static_cast<size_t> (numSamples)) != 0)
            return "channel " + std::to_string (c) + " differs from channel 0";
    return {};
}

/** A transport the test moves by hand. */
class ScriptedPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    PositionInfo info;
    bool hasPosition = true;
};

/** Draws what a busy host sends, reproducibly from a seed. */
class RandomHost
{
public:
    explicit RandomHost (juce::int64 seed)
        : random (seed)
    {
        playHead.info.setBpm (120.0);
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
        playHead.info.setPpqPosition (0.0);
        playHead.info.setIsPlaying (true);
    }

    /** 1 … maximum, spread evenly over the octaves (hosts mostly use small blocks, and every
        octave gets its share), with the edges and the engine's chunk boundary now and then. */
    int blockSize (int maximum)
    {
        const int edges[] = { 1, 2, 2047, 2048, 2049, maximum };
        if (random.nextInt (20) == 0)
            return std::min (maximum, edges[random.nextInt (static_cast<int> (std::size (edges)))]);
        const double octaves = std::log2 (static_cast<double> (maximum) + 1.0);
        return std::clamp (static_cast<int> (std::exp2 (random.nextDouble() * octaves)), 1, maximum);
    }

    /** Note-ons (velocity 0 among them, which is a note-off), stray note-offs, now and then a
        controller or a bend, and sometimes a burst of events on one sample. */
    void fillMidi (juce::MidiBuffer& midi, int numSamples)
    {
        const bool burst = random.nextInt (30) == 0;
        const int count = burst ? 16 + random.nextInt (49) : random.nextInt (5);
        const int burstPosition = random.nextInt (numSamples);
        for (int i = 0; i < count; ++i)
        {
            const int channel = 1 + random.nextInt (16);
            // Half of the notes among the ones that play (feet, tuned keys, the phrase zones).
            const int note = random.nextBool() ? random.nextInt (128) : 35 + random.nextInt (61);
            const int kind = random.nextInt (100);
            juce::MidiMessage message;
            if (kind < 55)
                message = juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (1 + random.nextInt (127)));
            else if (kind < 70)
                message = juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (0));
            else if (kind < 94)
                message = juce::MidiMessage::noteOff (channel, note, static_cast<juce::uint8> (random.nextInt (128)));
            else if (kind < 97)
                message = juce::MidiMessage::controllerEvent (channel, random.nextInt (128), random.nextInt (128));
            else
                message = juce::MidiMessage::pitchWheel (channel, random.nextInt (16384));
            midi.addEvent (message, burst ? burstPosition : random.nextInt (numSamples));
        }
    }

    /** Up to three of the first numParameters parameters to random values, a third of them to an
        end of their range, as automation lanes do between blocks. */
    void automate (juce::AudioPluginInstance& plugin, int numParameters)
    {
        const auto& parameters = plugin.getParameters();
        for (int i = random.nextInt (4); i > 0; --i)
        {
            const int roll = random.nextInt (3);
            const float value = roll == 0 ? static_cast<float> (random.nextInt (2)) : random.nextFloat();
            // The wrapper's own bypass is the host's switch, not the instrument's; LV2 lists it
            // among the instrument's parameters.
            auto* parameter = parameters[random.nextInt (numParameters)];
            if (parameter != plugin.getBypassParameter() && parameter->getName (64) != "Bypass")
                parameter->setValue (value);
        }
    }

    /** Before a block: now and then a jump backwards or forwards (before the song's start too), a
        start or stop, a new tempo and metre, or no position at all. */
    void moveTransport()
    {
        auto& info = playHead.info;
        const int roll = random.nextInt (1000);
        if (roll < 20)
            info.setPpqPosition (random.nextDouble() * 4104.0 - 8.0);
        else if (roll < 35)
            info.setIsPlaying (! info.getIsPlaying());
        else if (roll < 45)
        {
            info.setBpm (20.0 + random.nextDouble() * 380.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 1 + random.nextInt (16), 1 << (1 + random.nextInt (4)) });
        }
        else if (roll < 50)
            playHead.hasPosition = ! playHead.hasPosition;
    }

    /** After a block: a playing transport moves on by the block. */
    void advance (double sampleRate, int numSamples)
    {
        auto& info = playHead.info;
        if (info.getIsPlaying())
            info.setPpqPosition (info.getPpqPosition().orFallback (0.0) + numSamples / sampleRate * info.getBpm().orFallback (120.0) / 60.0);
    }

    juce::Random random;
    ScriptedPlayHead playHead;
};

/** What a run of random blocks heard. */
struct RandomRun
{
    int soundingBlocks = 0;
    float loudest = 0.0f;
};

/** Plays numBlocks blocks of random sizes (up to maxBlockSize) with random MIDI, automation of the
    first numAutomated parameters and transport jumps through a prepared plug-in whose play head is
    host's. Each block's buffer starts full of NaN or 1e30 (what a host leaves there is not
    promised to be silence) and must come back without an outputFault; the first faulty block
    fails the test and ends the run. */
inline RandomRun playRandomBlocks (juce::AudioPluginInstance& plugin, RandomHost& host, double rate, int maxBlockSize, int numBlocks,
                                   int numAutomated)
{
    RandomRun run;
    juce::AudioBuffer<float> buffer (2, maxBlockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        const int n = host.blockSize (maxBlockSize);
        host.automate (plugin, numAutomated);
        host.moveTransport();
        juce::MidiBuffer midi;
        host.fillMidi (midi, n);

        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (block.getWritePointer (c), b % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0e30f, n);
        plugin.processBlock (block, midi);
        host.advance (rate, n);

        if (const auto fault = outputFault (block, n); ! fault.empty())
        {
            ADD_FAILURE() << "block " << b << " of " << n << " samples: " << fault;
            break;
        }
        const float peak = block.getMagnitude (0, n);
        run.loudest = std::max (run.loudest, peak);
        if (peak > 0.001f)
            ++run.soundingBlocks;
    }
    return run;
}

/** How many of a hosted THUDSMITH's parameters are the instrument's own: they come first in host
    order, and the wrapper's "Bypass" follows them. (Counted, not written down: a figure here went
    stale as parameters were added, and the checks below then skipped the newest.) */
inline int instrumentParameterCount (juce::AudioPluginInstance& plugin)
{
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->getName (64) == "Bypass")
            return i;
    return parameters.size();
}

/** The parameters a host sees, each a normalised value that must stay within 0 … 1. */
inline std::string parameterFault (juce::AudioPluginInstance& plugin)
{
    for (auto* parameter : plugin.getParameters())
        if (const float v = parameter->getValue(); ! std::isfinite (v) || v < 0.0f || v > 1.0f)
            return parameter->getName (64).toStdString() + " = " + std::to_string (v);
    return {};
}

/** Renders on its own thread, as a host's audio thread does, until stopped: blocks of random sizes
    up to maxBlockSize with random MIDI, each checked with outputFault. The plug-in must be prepared
    first. Meant for anything a host does on its message thread while audio runs. */
class BackgroundRenderer
{
public:
    BackgroundRenderer (juce::AudioPluginInstance& pluginToRender, juce::int64 seed, double rate, int maxBlockSize)
        : plugin (pluginToRender),
          host (seed),
          sampleRate (rate),
          buffer (2, maxBlockSize),
          thread ([this] { run(); })
    {
    }

    ~BackgroundRenderer() { stop(); }

    /** Waits until count more blocks have been rendered; false when that takes longer than
        timeout or the renderer stopped on a fault. */
    bool waitForBlocks (int count, std::chrono::milliseconds timeout = std::chrono::seconds (20))
    {
        const auto target = rendered.load() + count;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (rendered.load() < target)
        {
            if (stopped.load() || std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
        return true;
    }

    void stop()
    {
        stopped = true;
        if (thread.joinable())
            thread.join();
    }

    juce::int64 blocksRendered() const { return rendered.load(); }
    juce::int64 soundingBlocks() const { return sounding.load(); }

    /** The first fault seen, empty when none (read after stop()). */
    std::string fault() const
    {
        const std::lock_guard lock (faultMutex);
        return firstFault;
    }

private:
    void run()
    {
        while (! stopped.load())
        {
            const int n = host.blockSize (buffer.getNumSamples());
            juce::MidiBuffer midi;
            host.fillMidi (midi, n);
            // Mostly the main foot, so there is sound to hear while the message thread works.
            midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, n);
            block.clear();
            plugin.processBlock (block, midi);
            host.advance (sampleRate, n);

            if (auto blockFault = outputFault (block, n); ! blockFault.empty())
            {
                const std::lock_guard lock (faultMutex);
                firstFault = "block " + std::to_string (rendered.load()) + ": " + blockFault;
                stopped = true;
            }
            if (block.getMagnitude (0, n) > 0.001f)
                ++sounding;
            ++rendered;
        }
    }

    juce::AudioPluginInstance& plugin;
    RandomHost host;
    double sampleRate;
    juce::AudioBuffer<float> buffer;
    std::atomic<bool> stopped { false };
    std::atomic<juce::int64> rendered { 0 }, sounding { 0 };
    mutable std::mutex faultMutex;
    std::string firstFault;
    std::thread thread; ///< last: starts once everything above exists
};

/** Runs the host's message loop for a while, as a host's window does. */
inline void runMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (5);
}

/** Opens and closes a prepared plug-in's editor three times while another thread plays kicks
    through it: each window has one of the five fixed sizes of the 1200 x 940 design (never
    JUCE's generic list), and the audio keeps running and stays finite. */
inline void openAndCloseTheEditorWhileAudioRuns (juce::AudioPluginInstance& plugin)
{
    std::atomic<bool> running { true };
    std::atomic<int> blocks { 0 };
    std::atomic<bool> finite { true };
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            int n = 0;
            while (running.load())
            {
                juce::MidiBuffer midi;
                if (n++ % 40 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (100)), 0);
                buffer.clear();
                plugin.processBlock (buffer, midi);
                if (! outputFault (buffer, buffer.getNumSamples()).empty())
                    finite = false;
                ++blocks;
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }
        });

    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
        EXPECT_NE (editor, nullptr);
        if (editor == nullptr)
            break;
        const int w = editor->getWidth();
        const int h = editor->getHeight();
        const bool allowed =
            (w == 720 && h == 564) || (w == 840 && h == 658) || (w == 960 && h == 752) || (w == 1080 && h == 846) || (w == 1200 && h == 940);
        EXPECT_TRUE (allowed) << w << " x " << h;
        runMessages (300); // the host's loop runs while the window is open and audio plays
        editor.reset();
    }

    running = false;
    audio.join();
    EXPECT_GT (blocks.load(), 10);
    EXPECT_TRUE (finite.load());
}

/** The instrument's parameters whose values differ from expected, with both values; empty when
    none. */
inline std::string parameterDifferences (juce::AudioPluginInstance& plugin, const std::vector<float>& expected)
{
    std::string differences;
    const auto& parameters = plugin.getParameters();
    for (int i = 0; i < instrumentParameterCount (plugin); ++i)
        if (const float v = parameters[i]->getValue(); static_cast<size_t> (i) >= expected.size() || v != expected[static_cast<size_t> (i)])
            differences += parameters[i]->getName (64).toStdString() + " " + std::to_string (v) + " (expected "
                           + (static_cast<size_t> (i) < expected.size() ? std::to_string (expected[static_cast<size_t> (i)]) : "none") + ") ";
    return differences;
}

/** The index of the first sample above threshold on channel 0, or -1. */
inline int onset (const juce::AudioBuffer<float>& audio, float threshold)
{
    for (int i = 0; i < audio.getNumSamples(); ++i)
        if (std::abs (audio.getSample (0, i)) > threshold)
            return i;
    return -1;
}

} // namespace td::test::host
