#pragma once

// What the stage benchmarks share: one stage run over a stereo 512-sample
// block at 48 kHz, with the input restored before every block so the stage
// always sees the same signal, and the settings handed over once per block
// as the processor does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace morkhaal::bench
{
constexpr int blockSize = 512;

/** Runs the stage on white noise at ±0.5. */
template <typename Stage, typename Settings>
void runStageOnNoise (benchmark::State& state, const Settings& s)
{
    Stage stage;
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

/** Two sines and a little noise per channel, something like music. */
struct MusicLikeBlock
{
    std::vector<float> source[2], work[2];
    float* ptrs[2] {};

    explicit MusicLikeBlock (unsigned seed)
    {
        std::mt19937 rng (seed);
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

/** Runs the stage on a music-like block made with `seed`; `prime` (if
    given) sets the stage up further once prepared. */
template <typename Stage, typename Settings, typename Prime = void (*) (Stage&)>
void runStageOnMusic (benchmark::State& state, const Settings& s, unsigned seed, Prime prime = [] (Stage&) {})
{
    Stage stage;
    stage.prepare (48000.0, 2);
    prime (stage);
    MusicLikeBlock block (seed);

    for (auto _ : state)
    {
        stage.update (s);
        stage.process (block.restore(), 2, blockSize);
        benchmark::DoNotOptimize (block.work[0].data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
} // namespace morkhaal::bench
