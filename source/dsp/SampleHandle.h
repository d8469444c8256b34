#pragma once

#include <memory>

namespace td
{
/** The current graft sample as the engine sees it: plain frames plus an owner that keeps them
    alive. The processor builds one from its sample record at the start of every block (audio
    thread); copying it only touches the owner's reference count. The engine never holds the last
    reference: the processor keeps every record it ever published until no copy is left. */
struct SampleHandle
{
    std::shared_ptr<const void> owner; ///< keeps data valid; empty when no sample is loaded
    const float* data = nullptr;       ///< mono frames at sampleRate
    int length = 0;                    ///< frames
    float detectedPitchHz = 0.0f;      ///< 0 when no clear pitch was found
    double sampleRate = 0.0;           ///< Hz; the engine's rate once the record is prepared

    bool hasAudio() const noexcept { return data != nullptr && length > 0; }
};
} // namespace td
