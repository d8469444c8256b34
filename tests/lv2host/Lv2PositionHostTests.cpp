// The built LV2 bundle in a host that speaks LV2 the way Ardour 7 does: a time:Position only when
// the transport starts, stops, relocates or changes tempo, as bar and beat in bar without the
// absolute beat. Every render is held against the built VST3 given the song position in every
// block, as VST3 hosts give it: the same hits on the same samples with the same variation, and so
// the same audio, sample for sample.
#include "Lv2Instrument.h"

#include <gtest/gtest.h>

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <sstream>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int mainFoot = 36;
constexpr int firstPhraseKey = 60; // the lowest key of the default PHRASE zone

/** What the song's transport does at the start of a block. */
struct Change
{
    enum Kind
    {
        play,
        stop,
        locate, ///< value: the new song position in quarter notes
        tempo,  ///< value: beats per minute
        metre   ///< value: beats per bar (quarter-note beats), taking effect on a bar line
    };
    int block;
    Kind kind;
    double value = 0.0;
};

/** A PHRASE key held from one song position to another (quarter notes). */
struct KeySpan
{
    double on;
    double off;
};

/** A song as the host plays it: a transport script, a MIDI part with a kick on every quarter note,
    PHRASE keys, and kicks played by hand (which sound with the transport stopped too). */
struct Song
{
    const char* name;
    int blockSize;
    int numBlocks;
    int beatsPerBar;
    int beatUnit;
    double startQuarters;
    double startBpm;
    std::vector<Change> changes;
    double kicksFrom; ///< a kick on every quarter note in [kicksFrom, kicksTo)
    double kicksTo;
    std::vector<KeySpan> phraseKeys;
    std::vector<int> handKickBlocks; ///< a kick at sample 100 of each of these blocks
};

/** Names the song in a failed test's report. */
void PrintTo (const Song& song, std::ostream* stream)
{
    *stream << song.name;
}

struct MidiEvent
{
    int offset;
    juce::uint8 status;
    juce::uint8 note;
    juce::uint8 velocity;
};

/** The host's transport in one block. */
struct Block
{
    bool playing;
    double quarters; ///< song position of the block's first sample
    double bpm;
    int beatsPerBar;
    int beatUnit;
    int64_t bar;    ///< the host's bar number (from 0) at the block's first sample
    double barBeat; ///< beats of the beat unit into that bar
    int64_t frame;
    bool transportChanged; ///< the host sends a position (its first block, and every change)
    std::vector<MidiEvent> midi;
    int length = 0;       ///< samples in the block; 0: the song's block size
    bool preRoll = false; ///< run ahead of a transport start: playing for a VST3, speed 0 for an LV2
};

int lengthOf (const Block& block, const Song& song)
{
    return block.length > 0 ? block.length : song.blockSize;
}

/** Plays the song's transport: where every block starts and which notes fall into it. */
std::vector<Block> arrange (const Song& song)
{
    std::vector<Block> blocks;
    bool playing = false;
    double quarters = song.startQuarters;
    double bpm = song.startBpm;
    int beatsPerBar = song.beatsPerBar;
    // Bars are counted by the host from the last metre change on.
    double barOrigin = 0.0;
    int64_t barsBeforeOrigin = 0;
    int64_t frame = 0;

    for (int b = 0; b < song.numBlocks; ++b)
    {
        bool changed = b == 0;
        for (const auto& change : song.changes)
        {
            if (change.block != b)
                continue;
            changed = true;
            switch (change.kind)
            {
                case Change::play:
                    playing = true;
                    break;
                case Change::stop:
                    playing = false;
                    break;
                case Change::locate:
                    quarters = change.value;
                    break;
                case Change::tempo:
                    bpm = change.value;
                    break;
                case Change::metre:
                    barsBeforeOrigin += static_cast<int64_t> (std::floor ((quarters - barOrigin) / (beatsPerBar * 4.0 / song.beatUnit) + 1.0e-9));
                    barOrigin = quarters;
                    beatsPerBar = static_cast<int> (change.value);
                    break;
            }
        }

        const double quartersPerBeat = 4.0 / song.beatUnit;
        const double barQuarters = beatsPerBar * quartersPerBeat;
        const auto barsIn = std::floor ((quarters - barOrigin) / barQuarters + 1.0e-9);
        Block block { playing,
                      quarters,
                      bpm,
                      beatsPerBar,
                      song.beatUnit,
                      barsBeforeOrigin + static_cast<int64_t> (barsIn),
                      (quarters - barOrigin - barsIn * barQuarters) / quartersPerBeat,
                      frame,
                      changed,
                      {} };

        const double quartersPerSample = bpm / 60.0 / sampleRate;
        const double end = quarters + song.blockSize * quartersPerSample;
        // A note sounds at the first sample at or after its song position, as a DAW plays a part.
        const auto offsetOf = [&] (double at) { return static_cast<int> (std::ceil ((at - quarters) / quartersPerSample - 1.0e-6)); };
        const auto inBlock = [&] (double at) { return at >= quarters - 1.0e-12 && offsetOf (at) < song.blockSize; };
        if (playing)
        {
            for (double q = std::max (song.kicksFrom, std::ceil (quarters - 1.0e-9)); q < std::min (song.kicksTo, end); q += 1.0)
                if (inBlock (q))
                    block.midi.push_back ({ std::max (0, offsetOf (q)), 0x90, mainFoot, 100 });
            for (const auto& key : song.phraseKeys)
            {
                if (inBlock (key.on))
                    block.midi.push_back ({ std::max (0, offsetOf (key.on)), 0x90, firstPhraseKey, 100 });
                if (inBlock (key.off))
                    block.midi.push_back ({ std::max (0, offsetOf (key.off)), 0x80, firstPhraseKey, 0 });
            }
        }
        for (const int handBlock : song.handKickBlocks)
            if (handBlock == b)
                block.midi.push_back ({ 100, 0x90, mainFoot, 90 });
        std::stable_sort (block.midi.begin(), block.midi.end(), [] (const MidiEvent& x, const MidiEvent& y) { return x.offset < y.offset; });

        blocks.push_back (std::move (block));
        if (playing)
        {
            quarters = end;
            frame += song.blockSize;
        }
    }
    return blocks;
}

//==================================================================================================
// The LV2 side: the positions a host sends.

enum class Lv2Host
{
    ardour,             ///< a position at every change of the transport: bar and beat in bar, no absolute beat
    ardourExport,       ///< as Ardour's export: like ardour, but a position in every block
    absoluteBeatAlways, ///< a position in every block, with the absolute beat as well
    silent              ///< never a position
};

td::lv2host::TimePosition positionOf (const Block& block, bool withAbsoluteBeat)
{
    td::lv2host::TimePosition position;
    position.frame = block.frame;
    position.speed = block.playing && ! block.preRoll ? 1.0f : 0.0f;
    position.beatsPerMinute = static_cast<float> (block.bpm);
    // Before the song's start Ardour gives the start's bar and beat.
    position.bar = std::max<int64_t> (0, block.bar);
    position.barBeat = block.quarters < 0.0 ? 0.0f : static_cast<float> (block.barBeat);
    position.beatsPerBar = static_cast<float> (block.beatsPerBar);
    position.beatUnit = block.beatUnit;
    if (withAbsoluteBeat)
        position.beat = block.quarters;
    return position;
}

/** Left and right output of a whole song. */
struct Render
{
    std::vector<float> left, right;
};

size_t totalLength (const Song& song, const std::vector<Block>& blocks)
{
    size_t length = 0;
    for (const auto& block : blocks)
        length += static_cast<size_t> (lengthOf (block, song));
    return length;
}

Render renderLv2 (const Song& song, const std::vector<Block>& blocks, Lv2Host host)
{
    std::string error;
    auto plugin = td::lv2host::Lv2Instrument::load (THUDSMITH_LV2_BUNDLE, sampleRate, song.blockSize, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the LV2 bundle did not load: " << error;
        return {};
    }

    Render out { std::vector<float> (totalLength (song, blocks)), {} };
    out.right = out.left;
    size_t at = 0;
    for (const auto& block : blocks)
    {
        if ((host == Lv2Host::ardour && block.transportChanged) || host == Lv2Host::ardourExport || host == Lv2Host::absoluteBeatAlways)
            plugin->addPosition (0, positionOf (block, host == Lv2Host::absoluteBeatAlways));
        for (const auto& event : block.midi)
            plugin->addMidi (static_cast<uint32_t> (event.offset), event.status, event.note, event.velocity);
        plugin->run (lengthOf (block, song), out.left.data() + at, out.right.data() + at);
        at += static_cast<size_t> (lengthOf (block, song));
    }
    return out;
}

//==================================================================================================
// The VST3 side: a host that gives the position in every block, or none at all.

class SongPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! givesPosition)
            return {};
        return info;
    }

    PositionInfo info;
    bool givesPosition = true;
};

Render renderVst3 (const Song& song, const std::vector<Block>& blocks, bool givesPosition)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, THUDSMITH_VST3_BUNDLE);
    if (types.isEmpty())
    {
        ADD_FAILURE() << "the VST3 bundle did not load";
        return {};
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*types[0], sampleRate, song.blockSize, error);
    if (plugin == nullptr)
    {
        ADD_FAILURE() << "the VST3 did not instantiate: " << error;
        return {};
    }

    SongPlayHead playHead;
    playHead.givesPosition = givesPosition;
    plugin->setPlayHead (&playHead);
    plugin->setRateAndBufferSizeDetails (sampleRate, song.blockSize);
    plugin->prepareToPlay (sampleRate, song.blockSize);

    Render out { std::vector<float> (totalLength (song, blocks)), {} };
    out.right = out.left;
    size_t at = 0;
    for (const auto& block : blocks)
    {
        const int n = lengthOf (block, song);
        juce::AudioBuffer<float> buffer (plugin->getTotalNumOutputChannels(), n);
        playHead.info.setIsPlaying (block.playing);
        playHead.info.setPpqPosition (block.quarters);
        playHead.info.setBpm (block.bpm);
        playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { block.beatsPerBar, block.beatUnit });
        playHead.info.setTimeInSamples (block.frame);

        juce::MidiBuffer midi;
        for (const auto& event : block.midi)
            midi.addEvent (juce::MidiMessage (event.status, event.note, event.velocity), event.offset);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        std::copy_n (buffer.getReadPointer (0), n, out.left.data() + at);
        std::copy_n (buffer.getReadPointer (1), n, out.right.data() + at);
        at += static_cast<size_t> (n);
    }
    plugin->releaseResources();
    plugin->setPlayHead (nullptr);
    return out;
}

//==================================================================================================

float peak (const Render& render)
{
    float largest = 0.0f;
    for (const float x : render.left)
        largest = std::max (largest, std::abs (x));
    return largest;
}

/** Empty when the two renders are the same sample for sample; else where they first part, in
    samples and in song position, and by how much they differ at most. */
std::string difference (const Render& heard, const Render& expected, const Song& song, const std::vector<Block>& blocks)
{
    if (heard.left.size() != expected.left.size())
        return "renders of different lengths";
    const auto firstDiffering = [&] (const std::vector<float>& a, const std::vector<float>& b)
    { return std::mismatch (a.begin(), a.end(), b.begin()).first - a.begin(); };
    const auto left = firstDiffering (heard.left, expected.left);
    const auto right = firstDiffering (heard.right, expected.right);
    const auto first = static_cast<size_t> (std::min (left, right));
    if (first == heard.left.size())
        return {};

    float largest = 0.0f;
    for (size_t i = 0; i < heard.left.size(); ++i)
        largest = std::max ({ largest, std::abs (heard.left[i] - expected.left[i]), std::abs (heard.right[i] - expected.right[i]) });
    size_t blockIndex = 0, blockStart = 0;
    while (blockIndex + 1 < blocks.size() && blockStart + static_cast<size_t> (lengthOf (blocks[blockIndex], song)) <= first)
        blockStart += static_cast<size_t> (lengthOf (blocks[blockIndex++], song));
    const auto& block = blocks[blockIndex];
    const auto offset = static_cast<int> (first - blockStart);
    std::ostringstream text;
    text << "first differs at sample " << first << " (" << (block.playing ? "playing" : "stopped") << ", song position "
         << block.quarters + offset * block.bpm / 60.0 / sampleRate << " quarter notes): " << heard.left[first] << " instead of "
         << expected.left[first] << "; largest difference " << largest << " on a peak of " << peak (expected);
    return text.str();
}

//==================================================================================================

// Quarter notes at 120 BPM take 24000 samples and at 150 BPM 19200, so every bar line falls on a
// block boundary for blocks of 64, 256 or 1024 samples; positions the host sends are then exact
// in the float atoms Ardour uses.
const Song songs[] = {
    { "PartStartingAtBar5", 256, 1600, 4, 4, 16.0, 120.0, { { 0, Change::play } }, 16.0, 32.0, { { 25.5, 31.0 } }, {} },
    { "TempoChangeMidPart", 256, 1450, 4, 4, 0.0, 120.0, { { 0, Change::play }, { 750, Change::tempo, 150.0 } }, 0.0, 16.0, { { 10.25, 14.0 } }, {} },
    { "StopAndRestart",
      64,
      6800,
      4,
      4,
      4.0,
      120.0,
      { { 0, Change::play }, { 3000, Change::stop }, { 3800, Change::play } },
      4.0,
      20.0,
      { { 13.5, 18.0 } },
      { 3200 } },
    { "RelocationBackIntoThePart",
      1024,
      420,
      4,
      4,
      16.0,
      120.0,
      { { 0, Change::play }, { 150, Change::locate, 9.5 } },
      8.0,
      28.0,
      { { 17.0, 27.0 } },
      {} },
    { "SixEightFromBar3", 512, 600, 6, 8, 6.0, 120.0, { { 0, Change::play } }, 6.0, 18.0, { { 7.5, 15.0 } }, {} },
};

class ArdourStyleHost : public ::testing::TestWithParam<Song>
{
};

TEST_P (ArdourStyleHost, HearsTheSameHitsAsTheVst3GivenThePositionEveryBlock)
{
    const auto& song = GetParam();
    const auto blocks = arrange (song);

    const auto expected = renderVst3 (song, blocks, true);
    ASSERT_GT (peak (expected), 0.1f) << "the song plays nothing";
    // Without a position the variation follows the hits since playback started and the phrases
    // run on their own clock; a song that sounds the same that way could not show a lost position.
    ASSERT_NE (difference (renderVst3 (song, blocks, false), expected, song, blocks), "") << "the song sounds the same without a position";

    EXPECT_EQ (difference (renderLv2 (song, blocks, Lv2Host::ardour), expected, song, blocks), "");
}

INSTANTIATE_TEST_SUITE_P (Songs, ArdourStyleHost, ::testing::ValuesIn (songs),
                          [] (const ::testing::TestParamInfo<Song>& info) { return std::string (info.param.name); });

// Four bars of 3/4 and then 4/4: the song position in quarter notes is no longer the bar times
// the beats per bar, so a host's absolute beat has to be taken as it is.
TEST (Lv2HostPosition, AnAbsoluteBeatInEveryBlockIsUsedAsItIs)
{
    const Song song { "MetreChange",      256, 2000, 3, 4, 0.0, 120.0, { { 0, Change::play }, { 1125, Change::metre, 4.0 } }, 0.0, 20.0,
                      { { 13.5, 19.0 } }, {} };
    const auto blocks = arrange (song);
    ASSERT_NEAR (blocks[1125].quarters, 12.0, 1.0e-9);
    ASSERT_EQ (blocks[1125].bar, 4);
    ASSERT_EQ (blocks[1125].beatsPerBar, 4);

    const auto expected = renderVst3 (song, blocks, true);
    ASSERT_NE (difference (renderVst3 (song, blocks, false), expected, song, blocks), "");
    EXPECT_EQ (difference (renderLv2 (song, blocks, Lv2Host::absoluteBeatAlways), expected, song, blocks), "");
}

//==================================================================================================
// The start of playback in Ardour (7.3, seen in its export) for an instrument that reports latency:
// Ardour runs it ahead of the transport start, in a block that ends where the latency begins and
// one as long as the latency, then in blocks of 1024; every block gets a position, the ahead
// ("pre-roll") ones at speed 0 with the frame where they lie, before the song's start with the
// start's bar and beat; the MIDI comes the latency early, so the first note arrives in the second
// pre-roll block. The VST3 is told the same blocks are playing, at the position where they lie.

/** Ardour's blocks from a transport start at startQuarters (120 BPM, 4/4), with a kick on every
    quarter note in [kicksFrom, kicksTo). */
std::vector<Block> ardourStart (double startQuarters, int latency, int numBlocks, double kicksFrom, double kicksTo)
{
    constexpr int cycle = 1024;
    constexpr double bpm = 120.0;
    const double samplesPerQuarter = sampleRate * 60.0 / bpm;
    const auto startFrame = static_cast<int64_t> (std::llround (startQuarters * samplesPerQuarter));

    std::vector<Block> blocks;
    int64_t frame = startFrame - cycle;
    for (int b = 0; b < numBlocks; ++b)
    {
        const int length = b == 0 ? cycle - latency : b == 1 ? latency : cycle;
        const double quarters = static_cast<double> (frame) / samplesPerQuarter;
        const auto bar = static_cast<int64_t> (std::floor (quarters / 4.0));
        Block block { true, quarters, bpm, 4, 4, bar, quarters - static_cast<double> (bar) * 4.0, frame, true, {}, length, b < 2 };
        for (double q = kicksFrom; q < kicksTo; q += 1.0)
        {
            const auto arrives = std::llround (q * samplesPerQuarter) - latency;
            if (arrives >= frame && arrives < frame + length)
                block.midi.push_back ({ static_cast<int> (arrives - frame), 0x90, mainFoot, 110 });
        }
        blocks.push_back (std::move (block));
        frame += length;
    }
    return blocks;
}

class ArdourTransportStart : public ::testing::TestWithParam<double>
{
};

TEST_P (ArdourTransportStart, TheFirstHitIsHeardAtThePositionTheVst3Hears)
{
    std::string error;
    const auto probe = td::lv2host::Lv2Instrument::load (THUDSMITH_LV2_BUNDLE, sampleRate, 1024, error);
    ASSERT_NE (probe, nullptr) << error;
    std::vector<float> scratch (1024);
    probe->run (1024, scratch.data(), scratch.data());
    const int latency = probe->reportedLatency();
    ASSERT_EQ (latency, 576) << "12 ms of STUDIO timing at 48 kHz";

    // Eight bars of quarter notes from the start on.
    const double start = GetParam();
    const Song song { "ArdourStart", 1024, 0, 4, 4, start, 120.0, {}, start, start + 32.0, {}, {} };
    const auto blocks = ardourStart (start, latency, 800, start, start + 32.0);
    ASSERT_EQ (blocks[1].midi.size(), 1u) << "the first note comes in the second block ahead of the start";

    const auto expected = renderVst3 (song, blocks, true);
    ASSERT_GT (peak (expected), 0.1f);
    // Heard at the start's own bar and beat (where an LV2 host puts them before the song's start),
    // the blocks ahead of the start give the first hit another variation.
    auto atTheStart = blocks;
    atTheStart[0].quarters = atTheStart[1].quarters = start;
    ASSERT_NE (difference (renderVst3 (song, atTheStart, true), expected, song, blocks), "") << "the first hit does not depend on the position ahead";

    EXPECT_EQ (difference (renderLv2 (song, blocks, Lv2Host::ardourExport), expected, song, blocks), "");
}

// From bar 1 (the song's start, so the blocks ahead lie before it) and from bar 5.
INSTANTIATE_TEST_SUITE_P (Starts, ArdourTransportStart, ::testing::Values (0.0, 16.0),
                          [] (const ::testing::TestParamInfo<double>& info)
                          { return "FromQuarter" + std::to_string (static_cast<int> (info.param)); });

TEST (Lv2HostPosition, AHostThatNeverSendsAPositionLeavesTheInstrumentWithoutOne)
{
    const auto& song = songs[1];
    const auto blocks = arrange (song);

    const auto withoutPosition = renderVst3 (song, blocks, false);
    ASSERT_GT (peak (withoutPosition), 0.1f);
    EXPECT_EQ (difference (renderLv2 (song, blocks, Lv2Host::silent), withoutPosition, song, blocks), "");
}

TEST (Lv2HostPosition, ThePluginIsFoundInTheBundleWithoutKnowingItsUri)
{
    std::string error;
    const auto plugin = td::lv2host::Lv2Instrument::load (THUDSMITH_LV2_BUNDLE, sampleRate, 512, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_FALSE (plugin->uri().empty());
}
} // namespace
