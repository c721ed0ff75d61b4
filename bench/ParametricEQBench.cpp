// Cost of one EQ stage per sample frame: stereo, 48 kHz, 512-sample blocks,
// settings applied every block as the processor does. Items are sample
// frames (one left and one right sample).

#include "DSP/ParametricEQ.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace skarn::dsp;

namespace
{
constexpr int blockSize = 512;

EqBandSettings band (int type, float freq, float gainDb, float q, bool on = true)
{
    return { on, type, freq, gainDb, q };
}

// A fresh EQ 1: 24 dB/oct high-pass at 28 Hz, four flat bands.
EqSettings freshEq1()
{
    EqSettings s;
    s.hpFreq = 28.0f;
    s.bands = { band (0, 60.0f, 0.0f, 1.0f), band (0, 250.0f, 0.0f, 1.0f), band (0, 1000.0f, 0.0f, 1.0f),
                band (0, 4000.0f, 0.0f, 1.0f), band (0, 700.0f, 0.0f, 1.0f, false), band (0, 8000.0f, 0.0f, 1.0f, false) };
    return s;
}

// A fresh EQ 2: high-pass 24 dB/oct, low-pass 12 dB/oct, flat bands.
EqSettings freshEq2()
{
    auto s = freshEq1();
    s.hpFreq = 32.0f;
    s.lpOn = true;
    s.lpFreq = 16000.0f;
    return s;
}

// A worked EQ: both cuts and four bands doing something (seven sections).
EqSettings worked()
{
    auto s = freshEq2();
    s.bands[0].gainDb = 3.0f;
    s.bands[1] = band (1, 250.0f, -2.5f, 0.7f);
    s.bands[2].gainDb = 4.0f;
    s.bands[3] = band (2, 4000.0f, -3.0f, 0.7f);
    s.res = 0.2f;
    return s;
}

// Everything: 48 dB/oct on both sides and six bands (fourteen sections).
EqSettings everything()
{
    auto s = worked();
    s.hpSlope = s.lpSlope = 3;
    s.bands[4] = band (3, 700.0f, 0.0f, 4.0f);
    s.bands[5] = band (4, 8000.0f, 0.0f, 0.5f);
    return s;
}

void runEq (benchmark::State& state, const EqSettings& settings)
{
    juce::ScopedNoDenormals noDenormals;

    ParametricEQ eqStage;
    eqStage.prepare (48000.0, 2);

    std::vector<float> source (blockSize * 2);
    juce::Random random (1);
    for (auto& v : source)
        v = 0.5f * (random.nextFloat() - 0.5f);

    std::vector<float> left (blockSize), right (blockSize);
    float* channels[] = { left.data(), right.data() };

    for (auto _ : state)
    {
        std::copy_n (source.begin(), blockSize, left.begin());
        std::copy_n (source.begin() + blockSize, blockSize, right.begin());
        eqStage.update (settings);
        eqStage.process (channels, 2, blockSize);
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
} // namespace

static void BM_ParametricEQ_FreshEq1 (benchmark::State& state) { runEq (state, freshEq1()); }
static void BM_ParametricEQ_FreshEq2 (benchmark::State& state) { runEq (state, freshEq2()); }
static void BM_ParametricEQ_Worked (benchmark::State& state) { runEq (state, worked()); }
static void BM_ParametricEQ_Everything (benchmark::State& state) { runEq (state, everything()); }

BENCHMARK (BM_ParametricEQ_FreshEq1);
BENCHMARK (BM_ParametricEQ_FreshEq2);
BENCHMARK (BM_ParametricEQ_Worked);
BENCHMARK (BM_ParametricEQ_Everything);
