// Cost of one host block through the whole engine, per oversampling factor
// and chain. Run with `make bench`.

#include "Engine/PluginProcessor.h"
#include "Parameters/Params.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

namespace
{
void processBlock (benchmark::State& state, const char* chain, bool reverbsOn = false, bool antiAliasing = true)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    MorkhaalAudioProcessor p;
    p.antiAliasing = antiAliasing;
    for (int r = 20; r <= 21 && reverbsOn; ++r)
        p.parameters.getParameter (skarn::pid::switchId (r))->setValueNotifyingHost (1.0f);
    const auto oversampling = (int) state.range (0);
    const auto blockSize = (int) state.range (1);

    auto* choice = p.parameters.getParameter (skarn::pid::oversample);
    choice->setValueNotifyingHost (choice->convertTo0to1 ((float) oversampling));
    p.setChainOrder (chain);
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / 48000.0,
                                                       benchmark::Counter::kIsRate);
}

void defaultChain (benchmark::State& state) { processBlock (state, "0,1,2,3,4,5,6,20"); }
// The same with the anti-aliased curves off, as every session saved before them.
void defaultChainPlainCurves (benchmark::State& state) { processBlock (state, "0,1,2,3,4,5,6,20", false, false); }
void allStages (benchmark::State& state)
{
    // The worst case: every stage of the pool in the chain and switched on.
    processBlock (state, "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31", true);
}
} // namespace

BENCHMARK (defaultChain)->ArgsProduct ({ { 0, 1, 2, 3 }, { 512 } })->ArgNames ({ "os", "block" });
BENCHMARK (defaultChainPlainCurves)->ArgsProduct ({ { 2 }, { 512 } })->ArgNames ({ "os", "block" });
BENCHMARK (allStages)->ArgsProduct ({ { 0, 3 }, { 512 } })->ArgNames ({ "os", "block" });
