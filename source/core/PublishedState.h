#pragma once

#include "dsp/TransportInfo.h"

#include <atomic>
#include <cstdint>

namespace td
{
/** What the audio thread publishes for the editor and the tools to poll: one single-word atomic
    per value, written only by the block loop (and reset by prepareToPlay), read from any thread
    without a lock. Each value stands alone; no reader may assume two of them come from one block. */
struct PublishedState
{
    /** The tuned key last pressed and still held, or -1. */
    std::atomic<int> heldTunedKey { -1 };
    /** The PHRASE key whose phrase is playing, or -1. */
    std::atomic<int> playingPhraseKey { -1 };
    /** The playing phrase's phase at the end of the last block, or -1 while none plays. */
    std::atomic<float> phrasePhase { -1.0f };
    /** The ember meter's level from the last block's peak, in dB (-100 for silence). */
    std::atomic<float> emberMeterDb { -100.0f };
    /** A timing-mode change waits for the transport to stop and the kick to ring out. */
    std::atomic<bool> timingChangePending { false };
    /** The host's transport was not playing in the last block. */
    std::atomic<bool> noTransport { true };
    /** Blocks whose output held a NaN or an infinity and went out as silence instead (the voices
        and the output chain were reset each time). */
    std::atomic<uint32_t> nonFiniteBlocks { 0 };
    /** The tempo the block loop last read from the host (beats per minute; 120 before the first
        block). The host's play head itself may only be read inside the block loop. */
    std::atomic<double> lastHostTempo { TransportInfo {}.tempoBpm };

    static_assert (std::atomic<int>::is_always_lock_free);
    static_assert (std::atomic<float>::is_always_lock_free);
    static_assert (std::atomic<bool>::is_always_lock_free);
    static_assert (std::atomic<uint32_t>::is_always_lock_free);
    static_assert (std::atomic<double>::is_always_lock_free);
};
} // namespace td
