#include "DSP/PhaserStage.h"

#include "Parameters/Params.h"
#include "DSP/SweepGroups.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace skarn::dsp
{
namespace
{
// Sweep coefficients are worked out a chunk at a time and shared by every
// channel whose LFO stands at the same point (all of them at zero spread).
constexpr int chunkSize = 64;

inline bool isValidRate (double rate) noexcept { return rate > 0.0 && std::isfinite (rate); }

} // namespace

PhaserStage::PhaserStage() noexcept
{
    update (PhaserSettings {});
}

int PhaserStage::stagesFor (int index) noexcept
{
    static constexpr int table[] = { 2, 4, 6, 8, 12 };
    return table[juce::jlimit (0, 4, index)];
}

void PhaserStage::prepare (double newSampleRate, int numChannels)
{
    if (isValidRate (newSampleRate))
        sampleRate = newSampleRate;

    // Fresh channels: the LFO increment stays 0 until the next update.
    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    computeSweep();
}

void PhaserStage::clearChannels() noexcept
{
    for (auto& ch : channels)
    {
        ch.states.fill (0.0f);
        ch.lastOutput = 0.0f;
        ch.lfoPhase = 0.0;
    }
}

void PhaserStage::reset() noexcept
{
    clearChannels();
}

void PhaserStage::setProcessingRate (double newRate) noexcept
{
    if (! isValidRate (newRate) || ! (newRate < sampleRate || newRate > sampleRate))
        return;

    sampleRate = newRate;
    clearChannels();
    computeSweep();
    updateIncrements();
}

void PhaserStage::update (const PhaserSettings& s) noexcept
{
    on = s.on;
    stagesIndex = s.stagesIndex;
    centre = s.centre;
    rate = juce::jlimit (0.01f, 10.0f, s.rate);
    depth = juce::jlimit (0.0f, 1.0f, s.depth);
    // Below 1 in magnitude the loop gain of allpasses plus feedback stays < 1.
    feedback = juce::jlimit (-0.95f, 0.95f, s.feedback);
    spread = juce::jlimit (0.0f, 1.0f, s.spread);
    mix = juce::jlimit (0.0f, 1.0f, s.mix);

    computeSweep();
    updateIncrements();
}

void PhaserStage::updateIncrements() noexcept
{
    for (auto& ch : channels)
        ch.lfoIncrement = (double) rate / sampleRate;
}

void PhaserStage::computeSweep() noexcept
{
    stageCount = stagesFor (stagesIndex);
    sweepMin = (double) centre * std::exp2 (-1.6 * (double) depth);
    sweepMax = (double) centre * std::exp2 (1.6 * (double) depth);
}

double PhaserStage::lfoOffset (int channel) const noexcept
{
    return channel == 0 ? 0.0 : 0.5 * (double) spread;
}

float PhaserStage::coefficientAt (double phase, double offset, double ratio) const noexcept
{
    const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * (offset + phase));
    const float u = 0.5f * s + 0.5f;

    // Exponential sweep: equal LFO travel gives equal musical intervals.
    double f = sweepMin * std::pow (ratio, (double) u);

    // Held below Nyquist so tan() stays finite; a NaN lands on the floor.
    f = ! (f >= 20.0) ? 20.0 : std::min (f, 0.49 * sampleRate);

    // Bilinear first-order allpass (a + z^-1) / (1 + a z^-1): -90 degrees at f.
    const double m = std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    return (float) ((m - 1.0) / (m + 1.0));
}

template <int Sections>
void PhaserStage::runSections (Channel& ch, float* data, const float* coeffs, int numSamples) const noexcept
{
    const float fb = feedback;
    const float wet = mix;
    const float dry = 1.0f - mix;

    auto s = ch.states;
    float last = ch.lastOutput;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];
        const float a = coeffs[i];
        float r = x + fb * last;

        for (size_t k = 0; k < (size_t) Sections; ++k)
        {
            const float y = a * r + s[k];
            s[k] = r - a * y;
            r = y;
        }

        last = r;
        data[i] = x * dry + r * wet;
    }

    ch.states = s;
    ch.lastOutput = last;
}

void PhaserStage::runSections (Channel& ch, float* data, const float* coeffs, int numSamples) const noexcept
{
    // A fixed count lets the compiler keep the whole chain in registers.
    switch (stageCount)
    {
        case 2:  runSections<2> (ch, data, coeffs, numSamples); break;
        case 4:  runSections<4> (ch, data, coeffs, numSamples); break;
        case 6:  runSections<6> (ch, data, coeffs, numSamples); break;
        case 8:  runSections<8> (ch, data, coeffs, numSamples); break;
        default: runSections<12> (ch, data, coeffs, numSamples); break;
    }
}

void PhaserStage::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    if (! on || stageCount <= 0 || audio == nullptr || numSamples < 1)
        return;

    const int n = std::min (numChannels, (int) channels.size());
    if (n < 1)
        return;

    const double ratio = sweepMax / sweepMin;
    // At zero depth pow (1, u) is exactly 1, so the coefficient never moves.
    const bool fixedSweep = sameBits (ratio, 1.0);
    const float fixedCoeff = fixedSweep ? coefficientAt (0.0, 0.0, ratio) : 0.0f;

    runInSweepGroups<float, chunkSize> (
        channels, audio, n, numSamples,
        [this] (int c) { return lfoOffset (c); },
        [&] (double phase, double offset) { return fixedSweep ? fixedCoeff : coefficientAt (phase, offset, ratio); },
        [this] (Channel& ch, float* data, const float* coeffs, int len) { runSections (ch, data, coeffs, len); });
}

//==============================================================================
void PhaserParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    on = lookup (pid::switchId (pid::positionOf (pid::Kind::phaser, instance)));
    rate = lookup (pid::phaser (instance, "rate"));
    depth = lookup (pid::phaser (instance, "depth"));
    feedback = lookup (pid::phaser (instance, "feedback"));
    stages = lookup (pid::phaser (instance, "stages"));
    centre = lookup (pid::phaser (instance, "centre"));
    spread = lookup (pid::phaser (instance, "spread"));
    mix = lookup (pid::phaser (instance, "mix"));
}

PhaserSettings PhaserParameters::read() const noexcept
{
    PhaserSettings s;
    s.on = readSwitch (on);
    s.rate = juce::jlimit (0.01f, 10.0f, readParameter (rate));
    s.depth = readPercent (depth);
    s.feedback = juce::jlimit (-0.95f, 0.95f, readParameter (feedback) * 0.0095f);
    // The range guard only keeps the conversion defined; stagesFor clamps.
    s.stagesIndex = juce::roundToInt (juce::jlimit (-1.0f, 5.0f, readParameter (stages)));
    s.centre = readParameter (centre);
    s.spread = readPercent (spread);
    s.mix = readPercent (mix);
    return s;
}
} // namespace skarn::dsp
