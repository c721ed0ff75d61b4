// The anti-aliased curves as a setting of the instance: on in a new one,
// saved with the session only while on (so every older session restores it
// off and sounds as it did), left alone by presets; the latency the host is
// told still matches the audio; and the curves' aliasing at the figures the
// setting promises.

#include "../../tools/common/AliasMeasure.h"

#include "DSP/DistortionShapes.h"
#include "DSP/WaveShapes.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;

namespace
{
juce::MemoryBlock stateOf (MorkhaalAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

TEST (AntiAliasingSetting, OnInANewInstanceAndSavedOnlyWhileOn)
{
    MorkhaalAudioProcessor p;
    EXPECT_TRUE (p.antiAliasing.load());

    const auto on = stateOf (p);
    p.antiAliasing = false;
    const auto off = stateOf (p);

    ASSERT_NE (xmlOf (on), nullptr);
    ASSERT_NE (xmlOf (off), nullptr);
    EXPECT_EQ (xmlOf (on)->getStringAttribute ("antiAlias"), "1");
    EXPECT_FALSE (xmlOf (off)->hasAttribute ("antiAlias"));

    // Restored: on from a state that has it, off from one without it (every
    // session saved before the setting existed), whatever the instance had.
    MorkhaalAudioProcessor q;
    q.setStateInformation (off.getData(), (int) off.getSize());
    EXPECT_FALSE (q.antiAliasing.load());
    q.setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (q.antiAliasing.load());
    EXPECT_EQ (stateOf (q), on);
}

TEST (AntiAliasingSetting, PresetsLeaveItAsItIs)
{
    for (const bool setting : { false, true })
    {
        MorkhaalAudioProcessor p;
        p.antiAliasing = setting;
        skarn::PresetManager::loadPreset (p, "Hardcore");
        EXPECT_EQ (p.antiAliasing.load(), setting);
    }
}

namespace
{
/** The delay, in host samples, of a 2 kHz sine at -10 dBFS through one
    distortion alone at drive 0 with no level compensation: a curve this
    gentle leaves the fundamental's phase alone, so what is measured is the
    path's delay. Also gives the latency the processor reported. */
double measuredDelay (int type, int oversampling, bool smooth, int& reported)
{
    MorkhaalAudioProcessor p;
    p.antiAliasing = smooth;
    setParam (p, skarn::pid::oversample, (float) oversampling);
    setParam (p, skarn::pid::switchId (skarn::pid::positionOf (skarn::pid::Kind::eq, 1)), 0.0f);
    setParam (p, skarn::pid::dist (1, "type"), (float) type);
    setParam (p, skarn::pid::dist (1, "drive"), 0.0f);
    setParam (p, skarn::pid::autoGain, 0.0f);
    p.setChainOrder (juce::String (skarn::pid::positionOf (skarn::pid::Kind::distortion, 1)));
    p.prepareToPlay (48000.0, 256);

    const double w = juce::MathConstants<double>::twoPi * 2000.0 / 48000.0;
    juce::AudioBuffer<float> buffer (2, 256);
    double re = 0.0, im = 0.0;
    for (int b = 0; b < 200; ++b)
    {
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, (float) (0.3 * std::sin (w * (b * 256 + i))));
        process (p, buffer);
        if (b >= 100)
            for (int i = 0; i < 256; ++i)
            {
                re += buffer.getSample (0, i) * std::cos (w * (b * 256 + i));
                im += buffer.getSample (0, i) * std::sin (w * (b * 256 + i));
            }
    }
    p.handleAsyncUpdate();
    reported = p.getLatencySamples();

    // out = sin(w (n - d)) correlates as (cos(w d), -sin(w d)) with (sin, cos).
    return -std::atan2 (re, im) / w;
}
} // namespace

TEST (AntiAliasingSetting, ReportedLatencyMatchesTheDelayOfTheAudio)
{
    // The reported latency is the delay of a first-order curve's path,
    // rounded to whole samples; a second-order curve (Hard Clip, and Diode
    // with its table) adds another half sample at the processing rate, never
    // more than that rounding's reach once oversampled.
    for (int oversampling = 0; oversampling <= 3; ++oversampling)
    {
        for (const bool smooth : { false, true })
        {
            int reported = -1;
            const auto delay = measuredDelay (skarn::dsp::shape::softClip, oversampling, smooth, reported);
            EXPECT_LE (std::abs (delay - reported), 0.501)
                << "oversampling " << oversampling << (smooth ? ", on" : ", off") << ": delay " << delay;

            if (smooth && oversampling > 0)
            {
                for (const int secondOrder : { skarn::dsp::shape::hardClip, skarn::dsp::shape::diode })
                {
                    const auto secondOrderDelay = measuredDelay (secondOrder, oversampling, smooth, reported);
                    EXPECT_NEAR (secondOrderDelay - delay, 0.5 / (1 << oversampling), 0.01)
                        << "type " << secondOrder << ", oversampling " << oversampling;
                    EXPECT_LE (std::abs (secondOrderDelay - reported), 0.75)
                        << "type " << secondOrder << ", oversampling " << oversampling;
                }
            }
        }
    }
}

TEST (AntiAliasingSetting, HardClipAtFullDriveAliasesNoMoreThanPromised)
{
    const morkhaal::alias::Scenario hardClip { skarn::pid::Kind::distortion, skarn::dsp::shape::hardClip, 100.0f };

    EXPECT_LE (morkhaal::alias::worstAliasDb (hardClip, 1, true), -45.0);
    EXPECT_LE (morkhaal::alias::worstAliasDb (hardClip, 2, true), -60.0);

    // And the setting is what made the difference.
    EXPECT_GT (morkhaal::alias::worstAliasDb (hardClip, 2, false), -45.0);
}

TEST (AntiAliasingSetting, EveryCurveAtLeastTwentyDecibelsCleanerAt4xWithItsHarmonicsKept)
{
    // Every shape of the three curve stages at a moderate and a full
    // setting: at least 20 dB less aliasing at 4x than with the setting off,
    // and a low note's harmonics below 10 kHz within half a decibel of the
    // setting off at 2x and 4x. Where the setting off is already below
    // -100 dB the measurement is at its floor (the oversampling filters'
    // own leakage) and only the harmonics are held to.
    // (The report rounds to whole decibels; this holds the unrounded ones.)
    using skarn::pid::Kind;
    std::vector<morkhaal::alias::Scenario> scenarios;
    for (int t = 0; t < skarn::dsp::shape::numDistortionTypes; ++t)
        for (const float drive : { 38.0f, 100.0f })
            scenarios.push_back ({ Kind::distortion, t, drive });
    for (int t = 0; t < skarn::dsp::shape::numShaperTypes; ++t)
        for (const float amount : { 50.0f, 100.0f })
            scenarios.push_back ({ Kind::shaper, t, amount });
    for (const float drive : { 12.0f, 36.0f })
        scenarios.push_back ({ Kind::clip, 0, drive });

    for (const auto& s : scenarios)
    {
        const auto name = juce::String ((int) s.kind) + "/" + juce::String (s.type) + " at " + juce::String (s.drive);
        const auto off = morkhaal::alias::worstAliasDb (s, 2, false);
        const auto on = morkhaal::alias::worstAliasDb (s, 2, true);
        // A NaN with the setting on is a stage that leaves the sine silent
        // (Quantize's single step is out of its reach): nothing aliases.
        if (! std::isnan (off) && off > -100.0 && ! std::isnan (on))
        {
            EXPECT_LE (on, off - 20.0) << name;
        }

        for (const int factor : { 1, 2 })
            EXPECT_LE (morkhaal::alias::largestHarmonicChangeDb (morkhaal::alias::harmonicsDb (s, factor, false),
                                                                 morkhaal::alias::harmonicsDb (s, factor, true)),
                       0.5)
                << name << ", oversampling " << factor;
    }
}
