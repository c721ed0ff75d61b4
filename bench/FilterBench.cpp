// Cost of the filter stage per sample (stereo, 48 kHz, 512-sample blocks):
// a fixed cutoff, where the coefficients are designed once per block, and a
// cutoff moved by the LFO and the envelope, where they are designed per sample.
#include "DSP/FilterStage.h"

#include "StageBench.h"

namespace
{
void runFilter (benchmark::State& state, const skarn::dsp::FilterSettings& s)
{
    morkhaal::bench::runStageOnNoise<skarn::dsp::FilterStage> (state, s);
}

void filterFixedCutoff (benchmark::State& state)
{
    // The default: 24 dB/oct low-pass at 1.2 kHz, light resonance.
    runFilter (state, skarn::dsp::FilterSettings {});
}

void filterSwept (benchmark::State& state)
{
    skarn::dsp::FilterSettings s;
    s.cutoff = 900.0f;
    s.resonance = 0.6f;
    s.drive = 0.3f;
    s.envAmount = 0.3f;
    s.lfoDepth = 0.4f;
    s.lfoRate = 1.5f;
    runFilter (state, s);
}
} // namespace

BENCHMARK (filterFixedCutoff);
BENCHMARK (filterSwept);
