#pragma once

#include <cstdint>

namespace td
{
/** The current graft sample as the engine sees it: plain frames and the generation of the
    publication they came from. The processor builds one from its sample record at the start of
    every block (audio thread); copying it copies plain values only. The engine never owns the
    frames: the processor keeps every record alive until the engine shows, through
    KickEngine::oldestSampleGenerationInUse(), that it reads none of that generation any more. */
struct SampleHandle
{
    const float* data = nullptr;  ///< mono frames at sampleRate
    int length = 0;               ///< frames
    float detectedPitchHz = 0.0f; ///< 0 when no clear pitch was found
    double sampleRate = 0.0;      ///< Hz; the engine's rate once the record is prepared
    uint64_t generation = 0;      ///< the publication these frames belong to; later ones count higher

    bool hasAudio() const noexcept { return data != nullptr && length > 0; }
};
} // namespace td
