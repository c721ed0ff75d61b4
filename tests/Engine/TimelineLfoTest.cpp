// The LFOs of the phasers, flangers and filters follow the host's timeline:
// an export of a song from some position sounds the same whatever the host
// played before it (its pre-roll), and the same as a render from position
// zero with nothing before it. Without a timeline they run freely.

#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;
using skarn::pid::Stage;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;

/** A host's transport: playing from `start` seconds on, block by block. */
struct Transport final : juce::AudioPlayHead
{
    double seconds = 0.0;
    bool playing = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setTimeInSeconds (seconds);
        info.setTimeInSamples ((juce::int64) std::llround (seconds * rate));
        return info;
    }
};

/** Silence from `preRollFrom` seconds, then a tone from `exportFrom` on;
    what came out from `exportFrom` on. */
std::vector<float> exportFrom (double preRollFrom, double exportFrom, Transport* transport)
{
    MorkhaalAudioProcessor p;
    setParam (p, skarn::pid::switchId (Stage::eq1), 0.0f);
    setParam (p, skarn::pid::phaser (1, "rate"), 0.7f);
    setParam (p, skarn::pid::phaser (1, "mix"), 100.0f);
    setParam (p, skarn::pid::filter (1, "lforate"), 1.3f);
    setParam (p, skarn::pid::filter (1, "lfodepth"), 80.0f);
    setParam (p, skarn::pid::filter (1, "cutoff"), 900.0f);
    setParam (p, skarn::pid::flanger (1, "rate"), 0.45f);
    p.setChainOrder ("0,22,26,24");
    if (transport != nullptr)
        p.setPlayHead (transport);
    p.prepareToPlay (rate, blockSize);

    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto preRollBlocks = (int) std::llround ((exportFrom - preRollFrom) * rate / blockSize);
    for (int b = 0; b < preRollBlocks + 60; ++b)
    {
        if (transport != nullptr)
            transport->seconds = preRollFrom + b * blockSize / rate;
        if (b < preRollBlocks)
            buffer.clear();
        else
            fillSine (buffer, 0.4f, 220.0, rate, (b - preRollBlocks) * blockSize);
        process (p, buffer);
        if (b >= preRollBlocks)
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

float largestDifference (const std::vector<float>& a, const std::vector<float>& b)
{
    float largest = 0.0f;
    for (size_t i = 0; i < std::min (a.size(), b.size()); ++i)
        largest = std::max (largest, std::abs (a[i] - b[i]));
    return largest;
}
} // namespace

TEST (TimelineLfo, AnExportSoundsTheSameWhateverItsPreRoll)
{
    Transport a, b, c;
    const auto short1 = exportFrom (12.0, 12.5, &a);
    const auto long1 = exportFrom (9.0, 12.5, &b);
    // The LFOs run on through the pre-roll by increments; what is left after
    // seconds of them is rounding, far below anything heard.
    EXPECT_LT (largestDifference (short1, long1), 1.0e-4f);

    // From position zero: as if there were no timeline at all.
    const auto fromZero = exportFrom (0.0, 0.0, nullptr);
    const auto atZero = exportFrom (0.0, 0.0, &c);
    EXPECT_EQ (largestDifference (fromZero, atZero), 0.0f) << "a render from position zero is a host export from zero";

    // Before zero too, where a host that makes up for the latency starts.
    Transport d, e;
    EXPECT_LT (largestDifference (exportFrom (-0.9, -0.4, &d), exportFrom (-0.7, -0.4, &e)), 1.0e-4f)
        << "an export from before zero follows the timeline there";

    // Without the alignment the pre-roll would show: the LFOs at other phases.
    Transport stopped;
    stopped.playing = false;
    const auto freeRunning = exportFrom (9.0, 12.5, &stopped);
    EXPECT_GT (largestDifference (short1, freeRunning), 0.01f);
}
