// The heaviest factory preset through the whole engine at its own
// oversampling setting: stereo, 48 kHz, 512-sample blocks.

#include "Presets/FactoryPresets.h"
#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"
#include "Parameters/Params.h"

#include <benchmark/benchmark.h>
#include <algorithm>
#include <ctime>
#include <utility>
#include <vector>
#include <juce_events/juce_events.h>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, random.nextFloat() - 0.5f);
}

void loadAndPrepare (MorkhaalAudioProcessor& p, const juce::String& name)
{
    skarn::PresetManager::loadPreset (p, name);
    p.prepareToPlay (sampleRate, blockSize);
}

/** Ranks every factory preset by short timed runs, then times the five
    slowest again at length and keeps the slowest of those. Each preset
    counts with the fastest of its runs: other work on the machine can only
    slow a run down, so the fastest is the steadiest figure. */
juce::String findHeaviestPreset()
{
    MorkhaalAudioProcessor p;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (3);

    // Processor time, not wall time: being descheduled is not the preset's cost.
    auto fastestRun = [&] (const juce::String& name, int runs, int blocks)
    {
        loadAndPrepare (p, name);
        double fastest = 1.0e300;
        for (int run = 0; run <= runs; ++run)
        {
            const auto start = std::clock();
            for (int i = 0; i < blocks; ++i)
            {
                fillNoise (buffer, random);
                p.processBlock (buffer, midi);
            }
            if (run > 0)  // the first run only warms up
                fastest = juce::jmin (fastest, (double) (std::clock() - start));
        }
        return fastest;
    };

    std::vector<std::pair<double, juce::String>> ranking;
    for (const auto& preset : skarn::factoryPresets())
        ranking.emplace_back (fastestRun (preset.name, 5, 10), preset.name);
    std::sort (ranking.begin(), ranking.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });

    juce::String heaviest;
    double worst = -1.0;
    for (size_t i = 0; i < juce::jmin ((size_t) 5, ranking.size()); ++i)
    {
        const auto cost = fastestRun (ranking[i].second, 10, 20);
        if (cost > worst)
        {
            worst = cost;
            heaviest = ranking[i].second;
        }
    }
    return heaviest;
}

void heaviestFactoryPreset (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    static const auto name = findHeaviestPreset();

    MorkhaalAudioProcessor p;
    loadAndPrepare (p, name);
    const auto oversampling = juce::roundToInt (p.parameters.getRawParameterValue (skarn::pid::oversample)->load());

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);
    for (auto _ : state)
    {
        fillNoise (buffer, random);
        p.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    state.SetLabel (name.toStdString());
    state.counters["os"] = oversampling;
}
} // namespace

BENCHMARK (heaviestFactoryPreset);
