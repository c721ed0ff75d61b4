// Cost of the clip stage per sample (stereo, 48 kHz, 512-sample blocks) and
// of the analyser's feed and read.
#include "DSP/Analyser.h"
#include "DSP/ClipStage.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace
{
constexpr int blockSize = 512;

struct StereoNoise
{
    std::vector<float> left, right;
    float* pointers[2];

    StereoNoise() : left (blockSize), right (blockSize), pointers { left.data(), right.data() }
    {
        std::mt19937 rng (11);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        for (int i = 0; i < blockSize; ++i)
        {
            left[(size_t) i] = dist (rng);
            right[(size_t) i] = dist (rng);
        }
    }
};

void clipStage (benchmark::State& state)
{
    // state.range (0): the anti-aliased clipper on.
    // A driven pedal setting: +18 dB drive, some asymmetry, a darker clip
    // filter and a small presence lift, so the knee and every filter work.
    skarn::dsp::ClipSettings s;
    s.driveDb = 18.0f;
    s.symmetry = 0.2f;
    s.clipFilterHz = 6000.0f;
    s.shelfGainDb = 3.0f;
    s.lpFilterHz = 16000.0f;

    skarn::dsp::ClipStage stage;
    stage.prepare (48000.0, 2);
    stage.setAntiAliasing (state.range (0) != 0);
    StereoNoise noise;
    std::vector<float> l (blockSize), r (blockSize);
    float* io[] = { l.data(), r.data() };

    for (auto _ : state)
    {
        stage.update (s);
        l = noise.left;
        r = noise.right;
        stage.process (io, 2, blockSize);
        benchmark::DoNotOptimize (l.data());
        benchmark::DoNotOptimize (r.data());
    }
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (clipStage)->Arg (0)->Arg (1);

void analyserFeed (benchmark::State& state)
{
    skarn::dsp::Analyser analyser;
    analyser.prepare (48000.0);
    StereoNoise noise;
    const float* in[] = { noise.left.data(), noise.right.data() };

    for (auto _ : state)
        analyser.push (in, 2, blockSize);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (analyserFeed);

void analyserRead (benchmark::State& state)
{
    skarn::dsp::Analyser analyser;
    analyser.prepare (48000.0);
    StereoNoise noise;
    const float* in[] = { noise.left.data(), noise.right.data() };
    for (int i = 0; i < 4; ++i)
        analyser.push (in, 2, blockSize);

    std::vector<float> out;
    for (auto _ : state)
    {
        analyser.readSpectrum (out);
        benchmark::DoNotOptimize (out.data());
    }
}
BENCHMARK (analyserRead);
} // namespace
