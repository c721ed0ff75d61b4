// Cost of the flanger stage per sample (stereo, 48 kHz, 512-sample blocks).
#include "DSP/FlangerStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void runFlanger (benchmark::State& state, const skarn::dsp::FlangerSettings& s)
{
    skarn::dsp::FlangerStage stage;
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

void flangerDefault (benchmark::State& state)
{
    // 3 ms, 60 % depth, 50 % feedback, channels a quarter cycle apart.
    runFlanger (state, skarn::dsp::FlangerSettings {});
}

void flangerNoSpread (benchmark::State& state)
{
    // Both channels sweep together and share one delay per sample.
    skarn::dsp::FlangerSettings s;
    s.spread = 0.0f;
    runFlanger (state, s);
}
} // namespace

BENCHMARK (flangerDefault);
BENCHMARK (flangerNoSpread);
