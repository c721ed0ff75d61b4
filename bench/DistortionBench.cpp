// Cost of one distortion stage per stereo sample frame at 1x: 48 kHz, 512-
// sample blocks, the settings of a fresh DIST 1 ("Tube", drive 38 %) with the
// tone flat and with the tone moved (both shelves running), and every
// transfer function with the tone moved; each also with the anti-aliased
// curves on ("Smooth"). Each iteration restores the input
// (two 2 KB copies), so the stage always sees the same music-like signal.
#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"

#include "StageBench.h"

namespace
{
void runDistortion (benchmark::State& state, const skarn::dsp::DistortionSettings& s, bool smooth = false)
{
    morkhaal::bench::runStageOnMusic<skarn::dsp::DistortionStage> (state, s, 42, [smooth] (skarn::dsp::DistortionStage& stage)
                                                                   { stage.setAntiAliasing (smooth); });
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

void BM_DistortionDefaultSmooth (benchmark::State& state)
{
    runDistortion (state, { true, skarn::dsp::shape::tube, 0.38f, 0.0f, 0.0f, 1.0f, 0.0f, true }, true);
}

void BM_DistortionTypeSmooth (benchmark::State& state)
{
    runDistortion (state, { true, (int) state.range (0), 0.5f, 0.1f, 0.3f, 0.8f, -3.0f, true }, true);
}
} // namespace

BENCHMARK (BM_DistortionDefault);
BENCHMARK (BM_DistortionToneMoved);
BENCHMARK (BM_DistortionType)->DenseRange (0, skarn::dsp::shape::numDistortionTypes - 1);
BENCHMARK (BM_DistortionDefaultSmooth);
BENCHMARK (BM_DistortionTypeSmooth)->DenseRange (0, skarn::dsp::shape::numDistortionTypes - 1);
