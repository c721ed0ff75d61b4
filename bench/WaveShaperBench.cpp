// Cost of one wave shaper stage per stereo sample frame at 1x: 48 kHz, 512-
// sample blocks, a fresh SHAPER 1 ("Sine Fold", amount 25 %, harmonics 50 %)
// and every function with some symmetry and a partial mix. Each iteration
// restores the input (two 2 KB copies), so the stage always sees the same
// music-like signal.
#include "DSP/WaveShaperStage.h"
#include "DSP/WaveShapes.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct ShaperBlock
{
    std::vector<float> source[2], work[2];
    float* ptrs[2] {};

    ShaperBlock()
    {
        std::mt19937 rng (7);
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
};

void runShaper (benchmark::State& state, const skarn::dsp::WaveShaperSettings& s)
{
    skarn::dsp::WaveShaperStage stage;
    stage.prepare (48000.0, 2);
    ShaperBlock block;

    for (auto _ : state)
    {
        stage.update (s);   // once per block, as the processor does
        stage.process (block.restore(), 2, blockSize);
        benchmark::DoNotOptimize (block.work[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}

void BM_WaveShaperDefault (benchmark::State& state)
{
    runShaper (state, { true, skarn::dsp::shape::sineFold, 0.25f, 0.5f, 0.0f, 1.0f, 0.0f });
}

void BM_WaveShaperType (benchmark::State& state)
{
    runShaper (state, { true, (int) state.range (0), 0.5f, 0.6f, 0.2f, 0.8f, -3.0f });
}
} // namespace

BENCHMARK (BM_WaveShaperDefault);
BENCHMARK (BM_WaveShaperType)->DenseRange (0, skarn::dsp::shape::numShaperTypes - 1);
