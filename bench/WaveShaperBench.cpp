// Cost of one wave shaper stage per stereo sample frame at 1x: 48 kHz, 512-
// sample blocks, a fresh SHAPER 1 ("Sine Fold", amount 25 %, harmonics 50 %)
// and every function with some symmetry and a partial mix. Each iteration
// restores the input (two 2 KB copies), so the stage always sees the same
// music-like signal. Each also with the anti-aliased function ("Smooth").
#include "DSP/WaveShaperStage.h"
#include "DSP/WaveShapes.h"

#include "StageBench.h"

namespace
{
void runShaper (benchmark::State& state, const skarn::dsp::WaveShaperSettings& s, bool smooth = false)
{
    morkhaal::bench::runStageOnMusic<skarn::dsp::WaveShaperStage> (state, s, 7, [smooth] (skarn::dsp::WaveShaperStage& stage)
                                                                   { stage.setAntiAliasing (smooth); });
}

void BM_WaveShaperDefault (benchmark::State& state)
{
    runShaper (state, { true, skarn::dsp::shape::sineFold, 0.25f, 0.5f, 0.0f, 1.0f, 0.0f });
}

void BM_WaveShaperType (benchmark::State& state)
{
    runShaper (state, { true, (int) state.range (0), 0.5f, 0.6f, 0.2f, 0.8f, -3.0f });
}

void BM_WaveShaperDefaultSmooth (benchmark::State& state)
{
    runShaper (state, { true, skarn::dsp::shape::sineFold, 0.25f, 0.5f, 0.0f, 1.0f, 0.0f }, true);
}

void BM_WaveShaperTypeSmooth (benchmark::State& state)
{
    runShaper (state, { true, (int) state.range (0), 0.5f, 0.6f, 0.2f, 0.8f, -3.0f }, true);
}
} // namespace

BENCHMARK (BM_WaveShaperDefault);
BENCHMARK (BM_WaveShaperType)->DenseRange (0, skarn::dsp::shape::numShaperTypes - 1);
BENCHMARK (BM_WaveShaperDefaultSmooth);
BENCHMARK (BM_WaveShaperTypeSmooth)->DenseRange (0, skarn::dsp::shape::numShaperTypes - 1);
