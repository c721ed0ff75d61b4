// A plug-in fed silence gives silence, from the first sample: when it is new,
// after every preparation (a host prepares again at each transport start,
// export and rate change), after a change of the oversampling factor and
// after it has recovered from a non-finite sample. A distortion's bias puts
// a constant into its DC blocker; started from nothing, the blocker lets a
// step through that everything behind it turns into a thump.

#include "Presets/FactoryPresets.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morkhaal::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float silent = 1.0e-7f; // -140 dBFS

float loudestOfSilence (MorkhaalAudioProcessor& p, int numBlocks)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    float loudest = 0.0f;
    for (int b = 0; b < numBlocks; ++b)
    {
        buffer.clear();
        process (p, buffer);
        for (int c = 0; c < 2; ++c)
            loudest = juce::jmax (loudest, buffer.getMagnitude (c, 0, blockSize));
    }
    return loudest;
}
} // namespace

TEST (SilentStart, EveryFactoryPresetGivesSilenceForSilence)
{
    for (const auto& preset : skarn::factoryPresets())
    {
        MorkhaalAudioProcessor p;
        skarn::PresetManager::loadPreset (p, preset.name);

        p.prepareToPlay (rate, blockSize);
        EXPECT_LE (loudestOfSilence (p, 47), silent) << preset.name << ", freshly prepared";

        // Played, then prepared again, as at a transport start.
        juce::AudioBuffer<float> loud (2, blockSize);
        fillSine (loud, 0.8f, 55.0, rate);
        process (p, loud);
        p.releaseResources();
        p.prepareToPlay (rate, blockSize);
        EXPECT_LE (loudestOfSilence (p, 20), silent) << preset.name << ", prepared again";
    }
}

TEST (SilentStart, AFactorChangeAndARecoveryStayedSilent)
{
    for (const auto* name : { "Punisher", "Bias Bomb", "Asymmetric" })
    {
        MorkhaalAudioProcessor p;
        skarn::PresetManager::loadPreset (p, name);
        p.prepareToPlay (rate, blockSize);
        loudestOfSilence (p, 4);

        const auto factor = getParam (p, skarn::pid::oversample);
        setParam (p, skarn::pid::oversample, factor > 1.5f ? 1.0f : 3.0f);
        EXPECT_LE (loudestOfSilence (p, 20), silent) << name << ", after the oversampling changed";

        // Finite, but it overflows inside the chain, which starts again.
        juce::AudioBuffer<float> bad (2, blockSize);
        bad.clear();
        bad.setSample (0, 10, std::numeric_limits<float>::max());
        process (p, bad);
        EXPECT_LE (loudestOfSilence (p, 20), silent) << name << ", after a non-finite sample";
    }
}
