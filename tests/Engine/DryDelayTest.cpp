// The dry path's delay: any block length, any change of delay between
// blocks, always the input exactly that many samples ago.

#include "Engine/DryDelay.h"

#include <gtest/gtest.h>

#include <vector>

TEST (DryDelay, OutputIsTheInputExactlyTheDelayAgoWhateverTheBlocks)
{
    // The delay of 9 in the table is above this limit, so it must be clamped to 5.
    constexpr int maxDelay = 5;
    skarn::DryDelay delay;
    delay.prepare (2, maxDelay);

    const struct { int delay; int samples; } blocks[] {
        { 0, 16 }, { 3, 1 }, { 3, 2 }, { 3, 64 }, { 5, 4 }, { 5, 5 }, { 5, 9 }, { 4, 3 }, { 0, 7 }, { 5, 1 }, { 5, 300 }, { 9, 12 },
    };

    // This growing history gives the expected output for any delay across block boundaries.
    std::vector<float> played;   // channel 0's input so far; channel 1 carries its negative
    juce::Random random (3);

    for (const auto& b : blocks)
    {
        delay.setDelay (b.delay);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize ((size_t) b.samples);
            // Prefilling with -99 makes any sample that process leaves unwritten fail the
            // comparison.
            out[c].assign ((size_t) b.samples, -99.0f);
        }
        for (int i = 0; i < b.samples; ++i)
        {
            in[0][(size_t) i] = random.nextFloat();
            in[1][(size_t) i] = -in[0][(size_t) i];
        }

        const float* inPointers[] = { in[0].data(), in[1].data() };
        float* outPointers[] = { out[0].data(), out[1].data() };
        delay.process (inPointers, outPointers, 2, b.samples);

        const auto d = juce::jmin (b.delay, maxDelay);
        EXPECT_EQ (delay.getDelay(), d);
        const auto start = (int) played.size();
        played.insert (played.end(), in[0].begin(), in[0].end());
        for (int i = 0; i < b.samples; ++i)
        {
            // For example, after the first 16 samples at delay 0, the next one-sample block at
            // delay 3 has start 16 and t = 13, so it expects the 14th input. A negative t comes
            // before any input and expects silence.
            const auto t = start + i - d;
            const auto expected = t >= 0 ? played[(size_t) t] : 0.0f;
            ASSERT_EQ (out[0][(size_t) i], expected) << "delay " << d << ", block of " << b.samples << ", sample " << i;
            ASSERT_EQ (out[1][(size_t) i], -expected);
        }
    }

    // A reset forgets what was played.
    delay.setDelay (2);
    // After reset with delay 2, three ones give 0, 0, 1: only the third sample reaches back to the
    // first input of this call.
    delay.reset();
    const float one[] = { 1.0f, 1.0f, 1.0f };
    float outOne[3] {};
    const float* in[] = { one };
    float* out[] = { outOne };
    delay.process (in, out, 1, 3);
    EXPECT_EQ (outOne[0], 0.0f);
    EXPECT_EQ (outOne[1], 0.0f);
    EXPECT_EQ (outOne[2], 1.0f);
}
