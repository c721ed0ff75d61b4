// Message-thread cost of one getFrame, the call the page makes about 30
// times a second for the stage on screen.

#include "Editor/NativeFunctions.h"
#include "Engine/PluginProcessor.h"
#include "Parameters/Params.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void frameCost (benchmark::State& state, int stage)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    MorkhaalAudioProcessor p;
    p.prepareToPlay (48000.0, 512);

    // A few blocks of noise so the analyser and the meters hold real data.
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    juce::Random random (5);
    for (int block = 0; block < 16; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 512; ++i)
                buffer.setSample (c, i, random.nextFloat() - 0.5f);
        p.processBlock (buffer, midi);
    }

    const skarn::native::Args args { juce::var (stage) };
    for (auto _ : state)
    {
        auto frame = skarn::native::getFrame (p, args);
        benchmark::DoNotOptimize (frame);
    }
}

void getFrameEq (benchmark::State& state) { frameCost (state, skarn::pid::eq1); }
void getFrameClip (benchmark::State& state) { frameCost (state, skarn::pid::clip1); }
void getFrameDistortion (benchmark::State& state) { frameCost (state, skarn::pid::dist1); }
} // namespace

BENCHMARK (getFrameEq)->Unit (benchmark::kMicrosecond);
BENCHMARK (getFrameClip)->Unit (benchmark::kMicrosecond);
BENCHMARK (getFrameDistortion)->Unit (benchmark::kMicrosecond);
