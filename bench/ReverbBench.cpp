// Cost of one reverb per stereo sample frame at 48 kHz in 512-sample blocks,
// with typical settings: a medium room, a little modulation, default cuts.
#include "DSP/ReverbStage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
void runReverb (benchmark::State& state, int factor)
{
    constexpr int block = 512;
    const int n = block * factor;
    skarn::dsp::ReverbStage reverb;
    reverb.prepare (48000.0, 2, block);
    reverb.setProcessingRate (48000.0 * factor);

    skarn::dsp::ReverbSettings s;
    s.on = true;
    s.size = 0.5f;
    s.decay = 2.0f;
    s.predelayMs = 20.0f;
    s.modDepth = 0.3f;
    s.mix = 0.25f;
    reverb.update (s);

    std::vector<float> left ((size_t) n), right ((size_t) n);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (size_t i = 0; i < left.size(); ++i)
    {
        left[i] = noise (rng);
        right[i] = noise (rng);
    }
    const auto dryLeft = left, dryRight = right;
    float* channels[] = { left.data(), right.data() };

    juce::ScopedNoDenormals noDenormals;
    for (auto _ : state)
    {
        reverb.update (s);
        reverb.process (channels, 2, n);
        benchmark::DoNotOptimize (left.data());
        benchmark::ClobberMemory();
        // Fresh input each block keeps the room excited instead of feeding back.
        std::copy (dryLeft.begin(), dryLeft.end(), left.begin());
        std::copy (dryRight.begin(), dryRight.end(), right.begin());
    }
    // Items are host-rate stereo frames, so the figure is the cost per sample
    // the host sees.
    state.SetItemsProcessed ((int64_t) state.iterations() * block);
}

void BM_Reverb1x (benchmark::State& state) { runReverb (state, 1); }
void BM_Reverb4x (benchmark::State& state) { runReverb (state, 4); }
} // namespace

BENCHMARK (BM_Reverb1x);
BENCHMARK (BM_Reverb4x);
