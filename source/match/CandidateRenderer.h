#pragma once

#include "core/EngineSnapshot.h"
#include "dsp/KickEngine.h"
#include "dsp/OutputChain.h"

#include <memory>

namespace td::match
{
/** Renders one hit of a parameter set through the instrument's own engine and output chain,
    exactly as the processor does for its left channel: note 36 at velocity 127 on a stopped
    transport in LIVE timing (the hit lands on sample 0), FLUX and WEAR off, no graft sample.
    Room and EMBER play as the values set them. Mono (the output is dual mono). 48 kHz.

    Construction allocates; render() does not. Any thread, one renderer per thread. */
class CandidateRenderer
{
public:
    static constexpr int note = 36;
    static constexpr int velocity = 127;

    CandidateRenderer();

    /** Writes numSamples samples of the hit into out. */
    void render (const snapshot::ParameterValues& values, float* out, int numSamples);

private:
    std::unique_ptr<KickEngine> engine;
    OutputChain chain;
};

/** The table's defaults: the init preset. */
snapshot::ParameterValues defaultValues() noexcept;
} // namespace td::match
