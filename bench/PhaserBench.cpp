// Cost of the phaser stage per sample (stereo, 48 kHz, 512-sample blocks).
#include "DSP/PhaserStage.h"

#include "StageBench.h"

namespace
{
void runPhaser (benchmark::State& state, const skarn::dsp::PhaserSettings& s)
{
    morkhaal::bench::runStageOnNoise<skarn::dsp::PhaserStage> (state, s);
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
