/*
 * Plays one hit of a parameter set into a mono buffer. Each render prepares the engine and resets
 * the chain first, then sets the parameters, triggers once and pulls the audio block by block.
 */
#include "CandidateRenderer.h"

#include "KickAnalysis.h"

#include <algorithm>

namespace td::match
{
snapshot::ParameterValues defaultValues() noexcept
{
    snapshot::ParameterValues values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params::Handle::at (i).defaultValue();
    return values;
}

CandidateRenderer::CandidateRenderer()
    : engine (std::make_unique<KickEngine>())
{
    engine->prepare (analysisRate);
    chain.prepare (analysisRate);
}

void CandidateRenderer::render (const snapshot::ParameterValues& values, float* out, int numSamples)
{
    const snapshot::ValueSource value { values };
    engine->prepare (analysisRate);
    chain.reset();

    FluxControls flux = snapshot::fluxControls (value, true);
    // Zeroed after the conversion, so what the values say about these two does not reach the hit.
    flux.flux = 0.0f;
    flux.wearAmount = 0.0f;
    engine->getFluxEngine().setControls (flux);
    engine->setParameters (snapshot::kickParameters (value));
    const auto chainSettings = snapshot::outputChainSettings (value);

    const TransportInfo stopped;
    engine->triggerKick (note, velocity, 0, stopped, false);
    for (int start = 0; start < numSamples; start += KickEngine::maxBlockSize)
    {
        // The last block is shorter when numSamples is not a multiple of maxBlockSize.
        const int n = std::min (KickEngine::maxBlockSize, numSamples - start);
        engine->render (n);
        float* block = out + start;
        const float* mainMix = engine->getMainBuffer();
        const float* subMix = engine->getSubBuffer();
        for (int i = 0; i < n; ++i)
            block[i] = subMix[i] + mainMix[i];
        // Runs in place on the mix just written to out.
        chain.process (block, nullptr, n, chainSettings);
    }
}
} // namespace td::match
