#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;

namespace
{
int referenceLatency (int index)
{
    if (index == 0)
        return 0;
    juce::dsp::Oversampling<float> os (2, (size_t) index, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    os.initProcessing (512);
    return juce::roundToInt (os.getLatencyInSamples());
}

void runOneBlock (MorkhaalAudioProcessor& p, int numSamples = 256)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    process (p, buffer);
}
} // namespace

TEST (Oversampling, ChoiceNeverExceedsOneMegahertz)
{
    const struct { double rate; int requested; int index; double processingRate; } cases[] {
        { 44100.0, 3, 3, 352800.0 },
        { 44100.0, 2, 2, 176400.0 },
        { 48000.0, 1, 1, 96000.0 },
        { 48000.0, 0, 0, 48000.0 },
        { 96000.0, 3, 3, 768000.0 },
        { 192000.0, 3, 2, 768000.0 },
        { 384000.0, 3, 1, 768000.0 },
        { 768000.0, 2, 0, 768000.0 },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor p;
        setParam (p, skarn::pid::oversample, (float) c.requested);
        p.prepareToPlay (c.rate, 256);
        runOneBlock (p);

        EXPECT_EQ (p.getActiveOversampling(), c.index) << c.rate << " Hz, requested " << c.requested;
        EXPECT_DOUBLE_EQ (p.getProcessingRate(), c.processingRate);
    }
}

TEST (Oversampling, MissingOrDamagedChoiceFallsBackToFourTimes)
{
    MorkhaalAudioProcessor p;
    p.parameters.getRawParameterValue (skarn::pid::oversample)->store (std::numeric_limits<float>::quiet_NaN());
    p.prepareToPlay (44100.0, 256);
    runOneBlock (p);
    EXPECT_EQ (p.getActiveOversampling(), 2);

    // While audio runs a new factor waits for the wet signal to fade out,
    // which takes less than a block here.
    p.parameters.getRawParameterValue (skarn::pid::oversample)->store (7.0f);
    runOneBlock (p);
    runOneBlock (p);
    EXPECT_EQ (p.getActiveOversampling(), 3);
}

TEST (Oversampling, LatencyIsReportedForEachFactor)
{
    for (int index = 0; index <= 3; ++index)
    {
        MorkhaalAudioProcessor p;
        // The oversamplers' own latency; the anti-aliased curves' share is
        // checked against the audio in AntiAliasingSettingTest.
        p.antiAliasing = false;
        setParam (p, skarn::pid::oversample, (float) index);
        p.prepareToPlay (48000.0, 256);
        runOneBlock (p);
        p.handleAsyncUpdate();

        EXPECT_EQ (p.getLatencySamples(), referenceLatency (index)) << "index " << index;
        if (index > 0)
        {
            EXPECT_GT (p.getLatencySamples(), 0);
        }
    }
}

TEST (Oversampling, EveryPreparationAndChangeQueuesAReport)
{
    MorkhaalAudioProcessor p;
    p.antiAliasing = false;   // the oversamplers' latency alone, as above
    p.prepareToPlay (44100.0, 256);
    runOneBlock (p);
    p.handleAsyncUpdate();
    EXPECT_EQ (p.getLatencySamples(), referenceLatency (2));

    // The host learns the last value when two changes land before the report.
    setParam (p, skarn::pid::oversample, 1.0f);
    runOneBlock (p);
    setParam (p, skarn::pid::oversample, 3.0f);
    runOneBlock (p);
    p.handleAsyncUpdate();
    EXPECT_EQ (p.getLatencySamples(), referenceLatency (3));

    // Nothing pending: a stray update leaves the latency alone.
    p.handleAsyncUpdate();
    EXPECT_EQ (p.getLatencySamples(), referenceLatency (3));

    // A new preparation reports again, even without a change of setting.
    p.setLatencySamples (0);
    p.prepareToPlay (44100.0, 256);
    runOneBlock (p);
    p.handleAsyncUpdate();
    EXPECT_EQ (p.getLatencySamples(), referenceLatency (3));
}

TEST (Oversampling, WetPathIsDelayedByTheReportedLatency)
{
    MorkhaalAudioProcessor p;
    switchAllStagesOff (p);
    setParam (p, skarn::pid::oversample, 2.0f);
    p.prepareToPlay (44100.0, 512);

    juce::AudioBuffer<float> buffer (1, 512);
    buffer.clear();
    buffer.setSample (0, 0, 0.5f);
    process (p, buffer);
    p.handleAsyncUpdate();

    // The impulse comes out of the half-band filters smeared but centred on
    // the reported latency.
    const auto peakIndex = [&] {
        int best = 0;
        for (int i = 1; i < 512; ++i)
            if (std::abs (buffer.getSample (0, i)) > std::abs (buffer.getSample (0, best)))
                best = i;
        return best;
    }();
    EXPECT_NEAR (peakIndex, p.getLatencySamples(), 2);
}

TEST (Oversampling, AnEvenBlendWithAPassingChainShowsNoComb)
{
    // Without the dry path's delay the two halves cancel where they are half
    // a cycle apart: about 20 dB down near 5 kHz at 4x and 8x. What is left
    // is the half-band filters' own phase against a whole-sample delay, which
    // grows towards the top of the band.
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    for (int index = 1; index <= 3; ++index)
    {
        for (const double hz : { 100.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0, 5000.0, 6000.0, 8000.0, 10000.0 })
        {
            MorkhaalAudioProcessor p;
            switchAllStagesOff (p);
            setParam (p, skarn::pid::oversample, (float) index);
            setParam (p, skarn::pid::dryWet, 50.0f);
            p.prepareToPlay (hostRate, blockSize);

            juce::AudioBuffer<float> buffer (1, blockSize);
            float level = 0.0f;
            for (int block = 0; block < 8; ++block)
            {
                fillSine (buffer, 0.5f, hz, hostRate, block * blockSize);
                process (p, buffer);
                level = buffer.getRMSLevel (0, 0, blockSize);
            }

            const auto db = juce::Decibels::gainToDecibels (level / (0.5f * juce::MathConstants<float>::sqrt2 * 0.5f));
            EXPECT_NEAR (db, 0.0f, 1.0f) << "oversampling index " << index << " at " << hz << " Hz";
        }
    }
}
