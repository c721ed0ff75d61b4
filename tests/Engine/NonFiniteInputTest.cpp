// One infinite or NaN sample must never silence the plug-in: every stage kind,
// at every oversampling factor, is back to its normal level one block later.
// Neither may a finite sample big enough to overflow inside the chain.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>

using namespace morkhaal::test;
using skarn::pid::Stage;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int badBlock = 12;
constexpr int numBlocks = badBlock + 16;
constexpr int badIndex = 100;

struct StageCase
{
    const char* kind;
    int position;
    std::vector<std::pair<juce::String, float>> settings;
};

const StageCase stageCases[] {
    { "eq", Stage::eq1, { { "eq1_b2_gain", 9.0f }, { "eq1_b2_q", 6.0f } } },
    { "distortion", Stage::dist1, { { "ds1_drive", 70.0f }, { "ds1_tone", 30.0f } } },
    { "wave shaper", Stage::shaper1, { { "ws1_amount", 60.0f } } },
    { "reverb", Stage::reverb1, { { "reverb1On", 1.0f }, { "rv1_mix", 30.0f } } },
    { "phaser", Stage::phaser1, {} },
    { "flanger", Stage::flanger1, {} },
    { "filter", Stage::filter1, { { "ft1_resonance", 80.0f } } },
    { "clip", Stage::clip1, {} },
};

const struct
{
    const char* what;
    float value;
    int blocksToRecover;
} badSamples[] {
    // Taken out on the way in: one silent sample, nothing else changes.
    { "NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
    { "+inf", std::numeric_limits<float>::infinity(), 1 },
    { "-inf", -std::numeric_limits<float>::infinity(), 1 },
    // Finite on the way in; the +12 dB input gain takes it past the range,
    // and the stages it poisoned start again from silence, so the level
    // returns once their filters and delay lines have filled (about 50 ms).
    { "largest float", std::numeric_limits<float>::max(), 10 },
};

/** Per-block RMS of channel 0, with `bad` written into one sample of one block. */
std::vector<float> blockLevels (const StageCase& stage, int oversampling, std::optional<float> bad, bool& allFinite)
{
    MorkhaalAudioProcessor p;
    for (const auto& [id, value] : stage.settings)
        setParam (p, id, value);
    setParam (p, skarn::pid::oversample, (float) oversampling);
    setParam (p, skarn::pid::inputGain, 12.0f);
    p.setChainOrder (stage.position == 0 ? "0" : "0," + juce::String (stage.position));
    p.prepareToPlay (rate, blockSize);

    std::vector<float> levels;
    allFinite = true;
    juce::AudioBuffer<float> buffer (2, blockSize);
    for (int b = 0; b < numBlocks; ++b)
    {
        fillSine (buffer, 0.1f, 100.0, rate, b * blockSize);
        if (b == badBlock && bad.has_value())
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, badIndex, *bad);

        process (p, buffer);

        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
                allFinite = allFinite && std::isfinite (buffer.getSample (c, i));
        levels.push_back (buffer.getRMSLevel (0, 0, blockSize));
    }
    return levels;
}
} // namespace

TEST (NonFiniteInput, EveryStageKindRecoversWithinOneBlockAtEveryFactor)
{
    for (const auto& stage : stageCases)
    {
        for (int oversampling = 0; oversampling <= 3; ++oversampling)
        {
            bool cleanFinite = true;
            const auto reference = blockLevels (stage, oversampling, std::nullopt, cleanFinite);
            ASSERT_TRUE (cleanFinite) << stage.kind;

            for (const auto& bad : badSamples)
            {
                const auto context = juce::String (stage.kind) + " at oversampling " + juce::String (oversampling) + " after " + bad.what;

                bool finite = true;
                const auto levels = blockLevels (stage, oversampling, bad.value, finite);
                EXPECT_TRUE (finite) << context;

                for (int b = badBlock + bad.blocksToRecover; b < numBlocks; ++b)
                {
                    ASSERT_GT (reference[(size_t) b], 0.01f) << context;
                    const auto db = juce::Decibels::gainToDecibels (levels[(size_t) b] / reference[(size_t) b], -100.0f);
                    EXPECT_NEAR (db, 0.0f, 1.0f) << context << ", block " << b - badBlock << " after";
                }
            }
        }
    }
}
