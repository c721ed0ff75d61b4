// Cost of one distortion stage per stereo sample frame at 1x: 48 kHz, 512-
// sample blocks, the settings of a fresh DIST 1 ("Tube", drive 38 %) with the
// tone flat and with the tone moved (both shelves running), and every
// transfer function with the tone moved. Each iteration restores the input
// (two 2 KB copies), so the stage always sees the same music-like signal.
#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct StereoBlock
{
    std::vector<float> source[2], work[2];

    StereoBlock()
    {
        std::mt19937 rng (42);
        std::uniform_real_distribution<float> n (-0.05f, 0.05f);
        for (int c = 0; c < 2; ++c)
        {
            source[c].resize (blockSize);
            work[c].resize (blockSize);
            for (int i = 0; i < blockSize; ++i)
                source[c][(size_t) i] = 0.4f * (float) std::sin (0.0377 * i + c) + 0.2f * (float) std::sin (0.291 * i) + n (rng);
        }
    }

    float* const* restore()
    {
        for (int c = 0; c < 2; ++c)
            std::memcpy (work[c].data(), source[c].data(), sizeof (float) * blockSize);
        ptrs[0] = work[0].data();
        ptrs[1] = work[1].data();
        return ptrs;
    }

    float* ptrs[2] {};
};

void runDistortion (benchmark::State& state, const skarn::dsp::DistortionSettings& s)
{
    skarn::dsp::DistortionStage stage;
    stage.prepare (48000.0, 2);
    stage.update (s);
    StereoBlock block;

    for (auto _ : state)
    {
        stage.update (s);   // once per block, as the processor does
        stage.process (block.restore(), 2, blockSize);
        benchmark::DoNotOptimize (block.work[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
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
