/*
 * Checks the processor's per-block work around the effect chain: the output ceiling and clip flag,
 * meters, gain ramps, alignment of dry and wet paths, non-finite input, empty and oversized
 * blocks, channel layouts, tail length, and independence from block size. Wire gives a prepared
 * processor with every stage switched off, so the output stage alone shapes the signal, while
 * tests that need the chain or a different preparation build their own processor. The constants
 * fix the rate and block size shared by most tests, and defaultLimit is the linear peak the
 * default ceiling allows.
 */
#include "TestHelpers.h"

#include "Presets/PresetManager.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;

namespace
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
// The default ceiling of -0.3 dB as a linear gain, about 0.96605, which every limited peak at
// default settings should equal.
const float defaultLimit = std::pow (10.0f, -0.3f / 20.0f);

/** A prepared processor whose chain passes audio untouched, at unity gains,
    fully wet and without oversampling, so the output stage is all there is. */
struct Wire
{
    MorkhaalAudioProcessor p;

    // The oversampling choice is set before prepareToPlay, so preparation already uses that
    // factor.
    explicit Wire (int oversampling = 0)
    {
        switchAllStagesOff (p);
        setParam (p, skarn::pid::oversample, (float) oversampling);
        p.prepareToPlay (rate, blockSize);
    }
};
} // namespace

TEST (ProcessorBlock, CeilingLimitsAndFlagsOnlyWhenExceeded)
{
    Wire w;
    juce::AudioBuffer<float> buffer (2, blockSize);

    // 441 Hz at 44100 Hz is exactly 100 samples per cycle, so a 512-sample block contains
    // full-scale peaks.
    fillSine (buffer, 1.0f, 441.0, rate);
    process (w.p, buffer);
    EXPECT_NEAR (buffer.getMagnitude (0, blockSize), 0.96605f, 1.0e-5f);
    // A full-scale sine is held to exactly the ceiling, and both the flag and the output meter
    // report it.
    EXPECT_FLOAT_EQ (buffer.getMagnitude (0, blockSize), defaultLimit);
    EXPECT_TRUE (w.p.clipped.load());
    EXPECT_NEAR (w.p.outputLevelDb.load(), -0.3f, 1.0e-4f);

    juce::AudioBuffer<float> quiet (2, blockSize);
    fillSine (quiet, 0.9f, 441.0, rate);
    // A copy of the input, since a signal under the ceiling at unity gains must pass bit for bit.
    juce::AudioBuffer<float> original (quiet);
    process (w.p, quiet);
    // The next block under the ceiling clears the flag, so it reflects only the latest block.
    EXPECT_FALSE (w.p.clipped.load());
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_EQ (quiet.getSample (c, i), original.getSample (c, i));
}

TEST (ProcessorBlock, CeilingValueIsClampedToItsRange)
{
    // Out-of-range values clamp to the ceiling's range: -20 dB gives the -12 dB bottom, +3 dB the
    // 0 dB top, and NaN falls back to the default.
    const struct { float ceilingDb; float expectedLimit; } cases[] {
        { -20.0f, std::pow (10.0f, -12.0f / 20.0f) },
        { 3.0f, 1.0f },
        { -6.0f, std::pow (10.0f, -6.0f / 20.0f) },
        { std::numeric_limits<float>::quiet_NaN(), defaultLimit },
    };

    for (const auto& c : cases)
    {
        Wire w;
        // Raw writes bypass the parameter's own range, as a damaged session might.
        w.p.parameters.getRawParameterValue (skarn::pid::ceiling)->store (c.ceilingDb);

        juce::AudioBuffer<float> buffer (1, blockSize);
        // An amplitude of 2 exceeds every case's limit, so the peak equals the limit applied.
        fillSine (buffer, 2.0f, 441.0, rate);
        process (w.p, buffer);
        EXPECT_FLOAT_EQ (buffer.getMagnitude (0, blockSize), c.expectedLimit) << "ceiling " << c.ceilingDb;
    }
}

TEST (ProcessorBlock, InputMeterReadsBeforeInputGain)
{
    Wire w;
    setParam (w.p, skarn::pid::inputGain, 6.0f);
    // A 0 dB ceiling gives a limit of 1.0, so the boosted signal clips while the unboosted input
    // meters at 0 dBFS.
    setParam (w.p, skarn::pid::ceiling, 0.0f);

    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 1.0f, 441.0, rate);
    process (w.p, buffer);

    EXPECT_NEAR (w.p.inputLevelDb.load(), 0.0f, 1.0e-4f);
    EXPECT_TRUE (w.p.clipped.load());
}

TEST (ProcessorBlock, GainsRampFromUnityOverTwentyMilliseconds)
{
    Wire w;
    setParam (w.p, skarn::pid::inputGain, 6.0f);
    const auto target = juce::Decibels::decibelsToGain (6.0f);

    constexpr int rampLength = 882; // floor (0.02 * 44100)
    juce::AudioBuffer<float> buffer (1, 1024);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.1f);

    MorkhaalAudioProcessor& p = w.p;
    // Preparing again for 1024 fits the buffer in one block and starts the input gain ramping from
    // unity towards the 6 dB set earlier.
    p.prepareToPlay (rate, 1024);
    process (p, buffer);

    // The gain moves linearly by (1.995 - 1) / 882, about 0.00113 per sample, and the first sample
    // already carries one step.
    const auto step = (target - 1.0f) / rampLength;
    EXPECT_NEAR (buffer.getSample (0, 0), 0.1f * (1.0f + step), 1.0e-6f);
    // Sample 440 carries 441 steps, half the ramp, sample 881 reaches the target and sample 892
    // stays there.
    EXPECT_NEAR (buffer.getSample (0, rampLength / 2 - 1), 0.1f * (1.0f + step * rampLength / 2), 1.0e-5f);
    EXPECT_NEAR (buffer.getSample (0, rampLength - 1), 0.1f * target, 1.0e-5f);
    EXPECT_FLOAT_EQ (buffer.getSample (0, rampLength + 10), 0.1f * target);
}

TEST (ProcessorBlock, MixZeroIsTheGainedInputDelayedByTheReportedLatencyWhateverTheChainDoes)
{
    for (int oversampling = 0; oversampling <= 3; ++oversampling)
    {
        MorkhaalAudioProcessor p; // stages left on: the chain may do anything
        setParam (p, skarn::pid::oversample, (float) oversampling);
        setParam (p, skarn::pid::dryWet, 0.0f);
        setParam (p, skarn::pid::inputGain, -6.0f);
        setParam (p, skarn::pid::outputGain, 3.0f);
        p.prepareToPlay (rate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int block = 0; block < 4; ++block) // past the 20 ms ramps
        {
            fillSine (buffer, 0.5f, 441.0, rate, block * blockSize);
            process (p, buffer);
        }
        p.handleAsyncUpdate();
        // Only oversampling adds latency, so index 0 must report none.
        const auto latency = p.getLatencySamples();
        EXPECT_EQ (latency > 0, oversampling > 0);

        // The dry path waits for the wet one: the host, compensating the
        // reported latency, hears the input exactly in place.
        juce::AudioBuffer<float> expected (2, blockSize);
        // The last block started at 3 * 512 = 1536, and the dry signal is the input from latency
        // samples earlier, so the reference sine starts there.
        fillSine (expected, 0.5f, 441.0, rate, 3 * blockSize - latency);
        // Input and output gains multiply: -6 dB and +3 dB give about 0.501 * 1.413 = 0.708.
        const auto gain = juce::Decibels::decibelsToGain (-6.0f) * juce::Decibels::decibelsToGain (3.0f);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (buffer.getSample (1, i), expected.getSample (1, i) * gain, 1.0e-6f) << "oversampling " << oversampling;
    }
}

TEST (ProcessorBlock, NonFiniteInputNeverReachesTheHost)
{
    Wire w;
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 441.0, rate);
    // A NaN and an infinity on different channels cover both kinds of non-finite sample.
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    process (w.p, buffer);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_LE (std::abs (buffer.getSample (c, i)), defaultLimit);
    // The NaN sample itself comes out as silence.
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
}

TEST (ProcessorBlock, EmptyBlockLeavesMetersAndFlagAlone)
{
    Wire w;
    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 1.0f, 441.0, rate);
    process (w.p, buffer);
    const auto in = w.p.inputLevelDb.load(), out = w.p.outputLevelDb.load();

    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length block must neither overwrite the meters nor clear the previous block's clip
    // flag.
    process (w.p, empty);
    EXPECT_EQ (w.p.inputLevelDb.load(), in);
    EXPECT_EQ (w.p.outputLevelDb.load(), out);
    EXPECT_TRUE (w.p.clipped.load());
}

TEST (ProcessorBlock, BlockLongerThanPreparedIsProcessedInPieces)
{
    for (int oversampling : { 0, 3 })
    {
        MorkhaalAudioProcessor p;
        switchAllStagesOff (p);
        setParam (p, skarn::pid::oversample, (float) oversampling);
        setParam (p, skarn::pid::dryWet, 0.0f);
        // Prepared for 64 samples and then handed 1000, the processor has to work through the
        // block in pieces, with and without oversampling.
        p.prepareToPlay (rate, 64);

        juce::AudioBuffer<float> buffer (2, 1000);
        fillSine (buffer, 1.0f, 441.0, rate);
        process (p, buffer);

        EXPECT_FLOAT_EQ (buffer.getMagnitude (0, 1000), defaultLimit);
        EXPECT_TRUE (p.clipped.load());
    }
}

TEST (ProcessorBlock, SurplusChannelsAreCleared)
{
    MorkhaalAudioProcessor p;
    // Mono in and out is accepted; the two-channel buffer below then has a channel beyond the
    // layout, which must come out silent.
    ASSERT_TRUE (p.setBusesLayout ({ { juce::AudioChannelSet::mono() }, { juce::AudioChannelSet::mono() } }));
    switchAllStagesOff (p);
    p.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    fillSine (buffer, 0.5f, 441.0, rate);
    process (p, buffer);
    EXPECT_EQ (buffer.getMagnitude (1, 0, blockSize), 0.0f);
    EXPECT_GT (buffer.getMagnitude (0, 0, blockSize), 0.0f);
}

TEST (ProcessorBlock, BusLayouts)
{
    MorkhaalAudioProcessor p;
    using Set = juce::AudioChannelSet;
    // Only matching mono or stereo pairs are supported; mismatched counts and 5.1 are refused.
    const struct { Set in, out; bool ok; } cases[] {
        { Set::mono(), Set::mono(), true },
        { Set::stereo(), Set::stereo(), true },
        { Set::mono(), Set::stereo(), false },
        { Set::stereo(), Set::mono(), false },
        { Set::create5point1(), Set::create5point1(), false },
    };
    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.ok) << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (ProcessorBlock, TailFollowsTheSwitchedOnReverbs)
{
    MorkhaalAudioProcessor p;
    // With no reverb switched on, the processor reports no tail.
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);

    setParam (p, skarn::pid::switchId (20), 1.0f);
    setParam (p, skarn::pid::reverb (1, "decay"), 2.5f);
    setParam (p, skarn::pid::reverb (1, "predelay"), 40.0f);
    // The tail is the reverb's decay plus its predelay in seconds: 2.5 + 0.040 = 2.54.
    EXPECT_NEAR (p.getTailLengthSeconds(), 2.54, 1.0e-5);

    setParam (p, skarn::pid::switchId (21), 1.0f);
    setParam (p, skarn::pid::reverb (2, "decay"), 4.0f);
    // With both reverbs on the longer tail counts: the second reverb's 4 s decay plus 0.006 s from
    // its predelay at the default, beating 2.54.
    EXPECT_NEAR (p.getTailLengthSeconds(), 4.006, 1.0e-5);

    // Whether the reverb is in the chain does not matter.
    p.setChainOrder ("0");
    EXPECT_NEAR (p.getTailLengthSeconds(), 4.006, 1.0e-5);
}

TEST (ProcessorBlock, TheOutputDoesNotDependOnHowTheHostCutsTheBlocks)
{
    // A host bounces offline with another block size than it plays with, and
    // every host has its own. The same input must give the same output,
    // sample for sample, at every factor: here a quiet passage on one
    // channel lets filter states decay towards nothing, where anything done
    // once per block (zeroing tiny states, say) would show, and a hard
    // preset makes it loud.
    constexpr int length = 12000;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (11);
    for (int i = 0; i < length; ++i)
    {
        // Channel 1 is silent for samples 1501 to 8999 while channel 0 keeps a slow sine with a
        // little noise.
        const bool quietRight = i > 1500 && i < 9000;
        input.setSample (0, i, 0.4f * std::sin (0.03f * (float) i) + 0.05f * (random.nextFloat() - 0.5f));
        input.setSample (1, i, quietRight ? 0.0f : 0.3f * (random.nextFloat() - 0.5f));
    }

    // Each call renders the whole input with a fresh processor, so runs differ only in preset,
    // factor and how the blocks are cut.
    const auto render = [&] (const char* preset, int oversampling, int blockSize)
    {
        MorkhaalAudioProcessor p;
        skarn::PresetManager::loadPreset (p, preset);
        setParam (p, skarn::pid::oversample, (float) oversampling);
        // Always prepared for 1024, so blocks of 512 and 37 are smaller than prepared and 1024
        // matches it.
        p.prepareToPlay (48000.0, 1024);

        juce::AudioBuffer<float> output (input);
        juce::MidiBuffer midi;
        for (int start = 0; start < length; start += blockSize)
        {
            // Each block is a view into output's own memory from start, so processing writes in
            // place; 12000 samples in blocks of 37 end with a 12-sample block, in blocks of 1024
            // with 736.
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), 2, start, juce::jmin (blockSize, length - start));
            p.processBlock (block, midi);
        }
        // Only channel 1, the one with the quiet passage, is compared.
        return std::vector<float> (output.getReadPointer (1), output.getReadPointer (1) + length);
    };

    for (const char* preset : { "Init", "Punisher" })
        for (int oversampling = 0; oversampling <= 3; ++oversampling)
        {
            // Blocks of 512 are the reference that blocks of 1024 and 37 must match sample for
            // sample.
            const auto reference = render (preset, oversampling, 512);
            for (const int blockSize : { 1024, 37 })
                EXPECT_EQ (render (preset, oversampling, blockSize), reference)
                    << preset << " at oversampling " << oversampling << " in blocks of " << blockSize;
        }
}
