// The offline option: a host's offline render runs the chain at 8x whatever
// the oversampling parameter says, and the latency the host is told is the
// same in realtime and offline, so a render lines up without a latency
// change in the middle of it.

#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;

namespace
{
constexpr int blockSize = 256;
constexpr int numBlocks = 48;

struct Render
{
    juce::AudioBuffer<float> audio;
    int activeOversampling = -1;
    int latency = -1;
};

/** A hard preset at the given oversampling setting, rendered from a fresh
    preparation: decaying kicks through every block. */
Render render (double sampleRate, int oversample, bool nonRealtime, bool offlineOption)
{
    MorkhaalAudioProcessor p;
    skarn::PresetManager::loadPreset (p, "Hardcore");
    setParam (p, skarn::pid::oversample, (float) oversample);
    p.offlineQuality = offlineOption;
    // Without the anti-aliased curves' half sample, 8x reports more latency
    // than 4x, so the padding has something to show.
    p.antiAliasing = false;
    p.setNonRealtime (nonRealtime);
    p.prepareToPlay (sampleRate, blockSize);

    // What the host reads when it activates the plug-in, before any block:
    // nothing on the message thread has run since.
    Render result;
    result.latency = p.getLatencySamples();
    result.audio.setSize (2, blockSize * numBlocks);
    for (int i = 0; i < result.audio.getNumSamples(); ++i)
    {
        const auto t = (i % 6000) / sampleRate;
        const auto kick = 0.9 * std::exp (-t * 30.0) * std::sin (juce::MathConstants<double>::twoPi * (50.0 + 100.0 * std::exp (-t * 40.0)) * t);
        result.audio.setSample (0, i, (float) kick);
        result.audio.setSample (1, i, (float) (0.8 * kick));
    }

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::AudioBuffer<float> block (result.audio.getArrayOfWritePointers(), 2, b * blockSize, blockSize);
        process (p, block);
    }

    result.activeOversampling = p.getActiveOversampling();
    return result;
}

/** The largest difference between a and b delayed by `delay` samples. */
float differenceFromDelayed (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int delay)
{
    float worst = 0.0f;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            worst = juce::jmax (worst, std::abs (a.getSample (c, i) - (i >= delay ? b.getSample (c, i - delay) : 0.0f)));
    return worst;
}
} // namespace

TEST (OfflineQuality, OfflineRenderEqualsRealtimeEightTimes)
{
    // At 192 kHz the 1 MHz limit holds both at 4x.
    struct Case { double rate; int oversample; };
    const Case cases[] = { { 44100.0, 0 }, { 48000.0, 1 }, { 48000.0, 2 }, { 48000.0, 3 }, { 192000.0, 1 } };

    for (const auto& c : cases)
    {
        const auto realtime = render (c.rate, 3, false, false);
        const auto offline = render (c.rate, c.oversample, true, true);

        EXPECT_EQ (offline.activeOversampling, realtime.activeOversampling) << c.rate << " Hz, setting " << c.oversample;
        EXPECT_EQ (offline.latency, realtime.latency) << c.rate << " Hz, setting " << c.oversample;
        EXPECT_EQ (differenceFromDelayed (offline.audio, realtime.audio, 0), 0.0f) << c.rate << " Hz, setting " << c.oversample;
    }
}

TEST (OfflineQuality, RealtimeKeepsItsSettingAndIsPaddedToTheOfflineLatency)
{
    struct Case { const char* what; int oversample; bool nonRealtime; bool option; int index; int latencyOfIndex; };
    const Case cases[] = {
        { "realtime, option on", 2, false, true, 2, 3 },
        { "realtime, option on, oversampling off", 0, false, true, 0, 3 },
        { "offline, option off", 1, true, false, 1, 1 },
        { "realtime, option off", 2, false, false, 2, 2 },
    };

    const auto latencyAt = [] (int index) { return render (48000.0, index, false, false).latency; };
    ASSERT_GT (latencyAt (3), latencyAt (2)) << "8x must add latency for the padding to show";

    for (const auto& c : cases)
    {
        const auto plain = render (48000.0, c.oversample, false, false);
        const auto rendered = render (48000.0, c.oversample, c.nonRealtime, c.option);
        const auto padding = latencyAt (c.latencyOfIndex) - plain.latency;

        EXPECT_EQ (rendered.activeOversampling, c.index) << c.what;
        EXPECT_EQ (rendered.latency, latencyAt (c.latencyOfIndex)) << c.what;
        // Padding only delays: the same sound, later by what was added.
        EXPECT_EQ (differenceFromDelayed (rendered.audio, plain.audio, padding), 0.0f) << c.what;
    }
}

TEST (OfflineQuality, SwitchingModesWithoutPreparingKeepsTheReportedLatency)
{
    // Some hosts go offline between two blocks, without preparing again.
    MorkhaalAudioProcessor p;
    p.offlineQuality = true;
    setParam (p, skarn::pid::oversample, 1.0f);
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    std::vector<int> latencies;
    for (const bool offline : { false, true, false })
    {
        p.setNonRealtime (offline);
        fillSine (buffer, 0.5f, 60.0, 48000.0);
        process (p, buffer);
        p.handleAsyncUpdate();
        EXPECT_EQ (p.getActiveOversampling(), offline ? 3 : 1);
        latencies.push_back (p.getLatencySamples());
    }
    EXPECT_EQ (latencies, std::vector<int> (3, latencies.front()));
}

TEST (OfflineQuality, TwoRendersInARowWithoutPreparingAreIdentical)
{
    // The host plays, renders offline, plays again and renders again, never
    // preparing in between. The 8x path must not start the second render
    // with what the first left in it.
    MorkhaalAudioProcessor p;
    skarn::PresetManager::loadPreset (p, "Hardcore");
    p.offlineQuality = true;
    setParam (p, skarn::pid::oversample, 1.0f);
    p.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto playThenRender = [&]
    {
        p.setNonRealtime (false);
        for (int b = 0; b < 4; ++b)
        {
            fillSine (buffer, 0.5f, 60.0, 48000.0);
            process (p, buffer);
        }

        p.setNonRealtime (true);
        juce::AudioBuffer<float> rendered (2, 4 * blockSize);
        for (int b = 0; b < 4; ++b)
        {
            fillSine (buffer, 0.7f, 110.0, 48000.0);
            process (p, buffer);
            for (int c = 0; c < 2; ++c)
                rendered.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
        }
        return rendered;
    };

    const auto first = playThenRender();
    const auto second = playThenRender();
    EXPECT_EQ (differenceFromDelayed (second, first, 0), 0.0f);
}

TEST (OfflineQuality, TravelsWithTheStateOnlyWhileOn)
{
    const auto stateOf = [] (bool option)
    {
        MorkhaalAudioProcessor p;
        p.offlineQuality = option;
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    };

    // Off, the state is the block it always was.
    const auto off = stateOf (false);
    const auto on = stateOf (true);
    const auto offXml = juce::AudioProcessor::getXmlFromBinary (off.getData(), (int) off.getSize());
    const auto onXml = juce::AudioProcessor::getXmlFromBinary (on.getData(), (int) on.getSize());
    ASSERT_NE (offXml, nullptr);
    ASSERT_NE (onXml, nullptr);
    EXPECT_FALSE (offXml->hasAttribute ("offlineQuality"));
    EXPECT_EQ (onXml->getStringAttribute ("offlineQuality"), "1");

    // Restored: on from a state that has it, off from one that has not
    // (an older build's), whatever the instance had before.
    MorkhaalAudioProcessor p;
    p.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (p.offlineQuality.load());

    juce::MemoryBlock again;
    p.getStateInformation (again);
    EXPECT_EQ (again, on);

    p.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (p.offlineQuality.load());

    // Turned off after a restore that brought it, it is not written back.
    p.setStateInformation (on.getData(), (int) on.getSize());
    p.offlineQuality = false;
    juce::MemoryBlock turnedOff;
    p.getStateInformation (turnedOff);
    const auto turnedOffXml = juce::AudioProcessor::getXmlFromBinary (turnedOff.getData(), (int) turnedOff.getSize());
    ASSERT_NE (turnedOffXml, nullptr);
    EXPECT_FALSE (turnedOffXml->hasAttribute ("offlineQuality"));
}
