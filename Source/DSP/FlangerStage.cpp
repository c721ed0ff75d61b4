#include "DSP/FlangerStage.h"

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
// The highest oversampling factor; the lines never need to grow past it.
constexpr double maxOversampling = 8.0;

// Longest set delay (24 ms) at the highest rate, plus room for the lopsided
// sweep's interpolation neighbour and a guard.
constexpr double lineSeconds = 0.024;
constexpr int lineGuard = 8;

// Delays are worked out a chunk at a time and shared by every channel whose
// LFO stands at the same point (all of them at zero spread).
constexpr int chunkSize = 64;

inline bool isValidRate (double rate) noexcept { return rate > 0.0 && std::isfinite (rate); }

} // namespace

FlangerStage::FlangerStage() noexcept
{
    update (FlangerSettings {});
}

void FlangerStage::prepare (double newSampleRate, int numChannels)
{
    if (isValidRate (newSampleRate))
        sampleRate = newSampleRate;

    maxRate = maxOversampling * sampleRate;
    bufferLength = (int) std::ceil (maxRate * lineSeconds) + lineGuard;

    Channel fresh;
    fresh.delayLine.assign ((size_t) bufferLength, 0.0f);
    // Fresh channels: the LFO increment stays 0 until the next update.
    channels.assign ((size_t) std::max (0, numChannels), fresh);
    computeDelays();
    delayGlide.setLength (rampLengthAt (sampleRate, delayGlideSeconds));
    delayGlide.primeNext();
}

void FlangerStage::clearChannels() noexcept
{
    for (auto& ch : channels)
    {
        std::fill (ch.delayLine.begin(), ch.delayLine.end(), 0.0f);
        ch.writePos = 0;
        ch.lastOutput = 0.0f;
        ch.lfoPhase = 0.0;
    }
}

void FlangerStage::reset() noexcept
{
    clearChannels();
}

void FlangerStage::setProcessingRate (double newRate) noexcept
{
    if (! isValidRate (newRate) || ! (newRate < sampleRate || newRate > sampleRate))
        return;

    sampleRate = newRate;
    clearChannels();
    // Delays in samples mean something else at another rate: the emptied
    // lines start at the new ones, and at the next settings given.
    delayGlide.setLength (rampLengthAt (sampleRate, delayGlideSeconds));
    delayGlide.primeNext();
    computeDelays();
    delayGlide.primeNext();
    updateIncrements();
}

void FlangerStage::update (const FlangerSettings& s) noexcept
{
    on = s.on;
    rate = juce::jlimit (0.01f, 10.0f, s.rate);
    depth = juce::jlimit (0.0f, 1.0f, s.depth);
    delayMs = juce::jlimit (0.1f, 24.0f, s.delayMs);
    // Below 1 in magnitude the comb's loop gain stays < 1.
    feedback = juce::jlimit (-0.95f, 0.95f, s.feedback);
    spread = juce::jlimit (0.0f, 1.0f, s.spread);
    mix = juce::jlimit (0.0f, 1.0f, s.mix);

    computeDelays();
    updateIncrements();
}

void FlangerStage::updateIncrements() noexcept
{
    for (auto& ch : channels)
        ch.lfoIncrement = (double) rate / sampleRate;
}

void FlangerStage::computeDelays() noexcept
{
    const double base = sampleRate * (double) delayMs / 1000.0;
    const double swing = (double) depth * 0.9 * base;

    // Lopsided: at full depth down to 10 % of the set delay but only up to
    // 131.5 %. Never closer than one sample to the write head, never past the
    // end of the line.
    minDelay = base - swing;
    if (minDelay < 1.0)
        minDelay = 1.0;

    maxDelay = base + 0.35 * swing;
    if (maxDelay > bufferLength - 4)
        maxDelay = bufferLength - 4;

    // Only reachable at a rate above the one the lines were sized for.
    minDelay = std::min (minDelay, maxDelay);

    delayGlide.setTargets ({ minDelay, maxDelay });
}

double FlangerStage::lfoOffset (int channel) const noexcept
{
    return channel == 0 ? 0.0 : 0.5 * (double) spread;
}

void FlangerStage::runLine (Channel& ch, float* data, const double* delays, int numSamples) const noexcept
{
    const float fb = feedback;
    const float wet = mix;
    const float dry = 1.0f - mix;
    const int length = bufferLength;
    const double lengthD = (double) length;

    float* line = ch.delayLine.data();
    int w = ch.writePos;
    float last = ch.lastOutput;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];
        line[w] = x + fb * last;

        double p = (double) w - delays[i];
        while (p < 0.0)
            p += lengthD;

        auto i0 = (int) p;
        const auto f = (float) (p - (double) i0);
        // p just below 0 can round up to exactly the length once wrapped.
        if (i0 >= length)
            i0 -= length;
        const int i1 = i0 + 1 < length ? i0 + 1 : 0;

        const float y = (1.0f - f) * line[i0] + f * line[i1];
        last = y;

        if (++w >= length)
            w = 0;

        data[i] = x * dry + y * wet;
    }

    ch.writePos = w;
    ch.lastOutput = last;
}

void FlangerStage::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    if (! on || audio == nullptr || numSamples < 1)
        return;

    const int n = std::min (numChannels, (int) channels.size());
    if (n < 1)
        return;

    const double range = maxDelay - minDelay;
    // At zero depth u * 0 is exactly 0: the delay sits at minDelay.
    const bool fixedDelay = sameBits (range, 0.0);
    const bool gliding = delayGlide.isRamping();

    runInSweepGroups<double, chunkSize> (
        channels, audio, n, numSamples,
        [this] (int c) { return lfoOffset (c); },
        [&] (double phase, double offset, int index)
        {
            double low = minDelay, span = range;
            if (gliding)
            {
                low = delayGlide.valueAfter (0, index + 1);
                span = delayGlide.valueAfter (1, index + 1) - low;
            }
            else if (fixedDelay)
            {
                return minDelay;
            }

            const auto s = (float) std::sin (juce::MathConstants<double>::twoPi * (offset + phase));
            const float u = 0.5f * s + 0.5f;
            return (double) u * span + low;
        },
        [this] (Channel& ch, float* data, const double* delays, int len) { runLine (ch, data, delays, len); });

    delayGlide.advance (numSamples);
}

//==============================================================================
void FlangerParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    on = lookup (pid::switchId (pid::positionOf (pid::Kind::flanger, instance)));
    rate = lookup (pid::flanger (instance, "rate"));
    depth = lookup (pid::flanger (instance, "depth"));
    delay = lookup (pid::flanger (instance, "delay"));
    feedback = lookup (pid::flanger (instance, "feedback"));
    spread = lookup (pid::flanger (instance, "spread"));
    mix = lookup (pid::flanger (instance, "mix"));
}

FlangerSettings FlangerParameters::read() const noexcept
{
    FlangerSettings s;
    s.on = readSwitch (on);
    s.rate = juce::jlimit (0.01f, 10.0f, readParameter (rate));
    s.depth = readPercent (depth);
    s.delayMs = juce::jlimit (0.1f, 24.0f, readParameter (delay));
    s.feedback = juce::jlimit (-0.95f, 0.95f, readParameter (feedback) * 0.0095f);
    s.spread = readPercent (spread);
    s.mix = readPercent (mix);
    return s;
}
} // namespace skarn::dsp
