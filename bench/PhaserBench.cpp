// Cost of the phaser stage per sample (stereo, 48 kHz, 512-sample blocks).
#include "DSP/PhaserStage.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

void runPhaser (benchmark::State& state, const skarn::dsp::PhaserSettings& s)
{
    skarn::dsp::PhaserStage stage;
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

void phaserDefault (benchmark::State& state)
{
    // Two sections, the channels half a cycle apart at 50 % spread.
    runPhaser (state, skarn::dsp::PhaserSettings {});
}

void phaserTwelveSections (benchmark::State& state)
{
    skarn::dsp::PhaserSettings s;
    s.stagesIndex = 4;
    s.feedback = 0.6f;
    runPhaser (state, s);
}

void phaserNoSpread (benchmark::State& state)
{
    // Both channels sweep together and share one coefficient per sample.
    skarn::dsp::PhaserSettings s;
    s.stagesIndex = 2;
    s.spread = 0.0f;
    runPhaser (state, s);
}
} // namespace

BENCHMARK (phaserDefault);
BENCHMARK (phaserTwelveSections);
BENCHMARK (phaserNoSpread);
