#include "DSP/WaveShaperStage.h"
#include "DSP/Designs.h"
#include "DSP/WaveShaperStageLoops.h"

#include "Parameters/Params.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
// The anti-aliased loops are compiled in WaveShaperStageSmooth.cpp, with
// options of their own; this file keeps the plain functions as they were.
extern template void WaveShaperStage::dispatch<true, 1> (float* const*, Channel*, int, const BlockConstants&) noexcept;
extern template void WaveShaperStage::dispatch<true, 2> (float* const*, Channel*, int, const BlockConstants&) noexcept;

namespace
{
    int readIndex (const BoundParameter& p) noexcept
    {
        // Kept far inside int range before rounding; unknown types fall back
        // to the default function later anyway.
        const auto v = juce::jlimit (-1000.0f, 1000.0f, readParameter (p));
        return (int) std::lround (v);
    }
} // namespace

WaveShaperStage::WaveShaperStage()
    : channels (2)
{
    computeDerived();
    publishDisplay();
}

void WaveShaperStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    restartGlides();
}

void WaveShaperStage::restartGlides() noexcept
{
    // From a fresh start the next settings are taken at once, not glided to
    // from the previous rate's or from the construction defaults.
    ramps.setLength (rampLengthAt (sampleRate));
    ramps.primeNext();
    glideStep = redesignStep (rampLengthAt (sampleRate));
}

void WaveShaperStage::reset() noexcept
{
    clearStates();
}

void WaveShaperStage::setProcessingRate (double rate) noexcept
{
    if (juce::exactlyEqual (rate, sampleRate))
        return;

    sampleRate = rate;
    clearStates();
    computeDerived();
    publishDisplay();
    restartGlides();
}

void WaveShaperStage::update (const WaveShaperSettings& s) noexcept
{
    on = s.on;
    type = s.type;
    amount = s.amount;
    harmonics = s.harmonics;
    symmetry = s.symmetry;
    mix = s.mix;
    outDb = s.outDb;

    computeDerived();
    ramps.setTargets ({ amount, harmonics, 0.6f * symmetry, mix, outGain });
    publishDisplay();
}

void WaveShaperStage::clearStates() noexcept
{
    for (auto& c : channels)
        c = Channel {};
}

void WaveShaperStage::computeDerived() noexcept
{
    outGain = gainFromDecibels (outDb);
    dcCoeff = dcBlockerPole (sampleRate);
    coeffs = shape::makeReshapeCoeffs (amount, harmonics);

    // The function's output at silence: subtracting it keeps a silent input
    // silent whatever the symmetry, instead of leaving a step for the DC
    // blocker to drain.
    dcOffset = shape::reshape (type, 0.6f * symmetry, coeffs);
}

void WaveShaperStage::publishDisplay() noexcept
{
    display.write ({ type, amount, harmonics, symmetry, mix, dcOffset });
}

WaveShaperStage::BlockConstants WaveShaperStage::glidingConstants (int samples) const noexcept
{
    const auto a = ramps.valueAfter (rampAmount, samples);
    const auto h = ramps.valueAfter (rampHarmonics, samples);
    const auto shift = ramps.valueAfter (rampShift, samples);
    const auto m = ramps.valueAfter (rampMix, samples);
    const auto c = shape::makeReshapeCoeffs (a, h);
    return { c, shift, shape::reshape (type, shift, c), dcCoeff, m, 1.0f - m, ramps.valueAfter (rampOut, samples) };
}

void WaveShaperStage::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, (int) channels.size());
    if (! on || count < 1 || numSamples < 1 || channelData == nullptr)
    {
        // Unheard, a glide still ends on time.
        ramps.advance (std::max (0, numSamples));
        return;
    }

    // Each piece of a glide runs under the values at its end; the last lands
    // on the targets exactly, so a steady setting sounds as it always did.
    int done = 0;
    while (ramps.isRamping() && done < numSamples)
    {
        const auto n = std::min ({ glideStep, numSamples - done, ramps.getRemaining() });
        processRun (channelData, count, done, n, glidingConstants (n));
        ramps.advance (n);
        done += n;
    }

    if (done < numSamples)
        processRun (channelData, count, done, numSamples - done,
                    { coeffs, 0.6f * symmetry, dcOffset, dcCoeff, mix, 1.0f - mix, outGain });
}

void WaveShaperStage::processRun (float* const* channelData, int count, int offset, int numSamples, const BlockConstants& k) noexcept
{
    int c = 0;
    for (; c + 1 < count; c += 2)
    {
        float* const pair[2] = { channelData[c] + offset, channelData[c + 1] + offset };
        if (antiAliasing)
            dispatch<true, 2> (pair, &channels[(size_t) c], numSamples, k);
        else
            dispatch<false, 2> (pair, &channels[(size_t) c], numSamples, k);
    }

    if (c < count)
    {
        float* const single[1] = { channelData[c] + offset };
        if (antiAliasing)
            dispatch<true, 1> (single, &channels[(size_t) c], numSamples, k);
        else
            dispatch<false, 1> (single, &channels[(size_t) c], numSamples, k);
    }
}

//==============================================================================
void WaveShaperParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    on        = lookup (pid::switchId (pid::positionOf (pid::Kind::shaper, instance)));
    type      = lookup (pid::shaper (instance, "type"));
    amount    = lookup (pid::shaper (instance, "amount"));
    harmonics = lookup (pid::shaper (instance, "harmonics"));
    symmetry  = lookup (pid::shaper (instance, "symmetry"));
    mix       = lookup (pid::shaper (instance, "mix"));
    out       = lookup (pid::shaper (instance, "out"));
}

WaveShaperSettings WaveShaperParameters::read() const noexcept
{
    WaveShaperSettings s;
    s.on = readSwitch (on);
    s.type = readIndex (type);
    s.amount = readPercent (amount);
    s.harmonics = readPercent (harmonics);
    s.symmetry = readPercent (symmetry, -1.0f, 1.0f);
    s.mix = readPercent (mix);
    s.outDb = readParameter (out);
    return s;
}
} // namespace skarn::dsp
