#pragma once

// What the display tools play and show: a synthesised kick, and EQ 1 set up
// the way a producer would set it on a kick. Shared by the frame recorder
// and the editor's CPU measurement, so both look at the same scene.

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace morkhaal::tools
{
struct ParameterValue
{
    const char* id;
    double value;
};

/** EQ 1 with three bands on a kick: weight at the fundamental, the box taken
    out of the low mids, the beater brought forward; band 4 out. */
inline const std::vector<ParameterValue> eqOnAKick {
    { "eq1_b1_type", 0 }, { "eq1_b1_freq", 58 }, { "eq1_b1_gain", 5 }, { "eq1_b1_q", 1.3 },
    { "eq1_b2_type", 0 }, { "eq1_b2_freq", 330 }, { "eq1_b2_gain", -6 }, { "eq1_b2_q", 2.2 },
    { "eq1_b3_type", 0 }, { "eq1_b3_freq", 3400 }, { "eq1_b3_gain", 4.5 }, { "eq1_b3_q", 0.9 },
    { "eq1_b4_on", 0 },
};

/** One beat (`seconds` long) of a synthesised kick: a sine falling from about
    155 Hz to 45 Hz under a fast decay, with a short click on top. The same
    on every machine. */
inline juce::AudioBuffer<float> synthesisedKick (double sampleRate, double seconds)
{
    const auto length = (int) (seconds * sampleRate);
    juce::AudioBuffer<float> kick (2, length);
    juce::Random random (14);
    double phase = 0.0;
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / sampleRate;
        const auto hz = 45.0 + 110.0 * std::exp (-t / 0.035);
        phase += juce::MathConstants<double>::twoPi * hz / sampleRate;
        const auto body = std::sin (phase) * std::exp (-t / 0.16) * std::min (1.0, t / 0.002);
        const auto click = (random.nextDouble() * 2.0 - 1.0) * 0.35 * std::exp (-t / 0.0025);
        const auto sample = (float) (0.8 * body + click);
        kick.setSample (0, i, sample);
        kick.setSample (1, i, sample);
    }
    return kick;
}
} // namespace morkhaal::tools
