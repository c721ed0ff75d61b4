// Cost of one distortion stage per stereo sample frame at 1x: 48 kHz, 512-
// sample blocks, the settings of a fresh DIST 1 ("Tube", drive 38 %) with the
// tone flat and with the tone moved (both shelves running), and every
// transfer function with the tone moved. Each iteration restores the input
// (two 2 KB copies), so the stage always sees the same music-like signal.
#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"

#include "StageBench.h"

namespace
{
void runDistortion (benchmark::State& state, const skarn::dsp::DistortionSettings& s)
{
    morkhaal::bench::runStageOnMusic<skarn::dsp::DistortionStage> (state, s, 42);
}

void BM_DistortionDefault (benchmark::State& state)
{
    runDistortion (state, { true, skarn::dsp::shape::tube, 0.38f, 0.0f, 0.0f, 1.0f, 0.0f, true });
}

void BM_DistortionToneMoved (benchmark::State& state)
{
    runDistortion (state, { true, skarn::dsp::shape::tube, 0.38f, 0.0f, 0.3f, 1.0f, 0.0f, true });
}

void BM_DistortionType (benchmark::State& state)
{
    runDistortion (state, { true, (int) state.range (0), 0.5f, 0.1f, 0.3f, 0.8f, -3.0f, true });
}
} // namespace

BENCHMARK (BM_DistortionDefault);
BENCHMARK (BM_DistortionToneMoved);
BENCHMARK (BM_DistortionType)->DenseRange (0, skarn::dsp::shape::numDistortionTypes - 1);
