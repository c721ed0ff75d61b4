// Cost of the filter stage per sample (stereo, 48 kHz, 512-sample blocks):
// a fixed cutoff, where the coefficients are designed once per block, and a
// cutoff moved by the LFO and the envelope, where they are designed per sample.
#include "DSP/FilterStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void runFilter (benchmark::State& state, const skarn::dsp::FilterSettings& s)
{
    skarn::dsp::FilterStage stage;
    stage.prepare (48000.0, 2);

    std::mt19937 rng (11);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    std::vector<float> source (2 * blockSize);
    for (auto& x : source)
        x = dist (rng);

    std::vector<float> l (blockSize), r (blockSize);
    float* io[] = { l.data(), r.data() };

    for (auto _ : state)
    {
        std::copy (source.begin(), source.begin() + blockSize, l.begin());
        std::copy (source.begin() + blockSize, source.end(), r.begin());
        stage.update (s);
        stage.process (io, 2, blockSize);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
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
