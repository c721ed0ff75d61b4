// Cost of the flanger stage per sample (stereo, 48 kHz, 512-sample blocks).
#include "DSP/FlangerStage.h"

#include "StageBench.h"

namespace
{
void runFlanger (benchmark::State& state, const skarn::dsp::FlangerSettings& s)
{
    morkhaal::bench::runStageOnNoise<skarn::dsp::FlangerStage> (state, s);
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
