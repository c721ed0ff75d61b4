#include "DSP/DistortionStage.h"
#include "DSP/Designs.h"
#include "DSP/DistortionStageLoops.h"

#include "DSP/NonFinite.h"
#include "Parameters/Params.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
// The anti-aliased loops are compiled in DistortionStageSmooth.cpp, with
// options of their own; this file keeps the plain curves as they were.
extern template void DistortionStage::processAll<false, true> (float* const*, int, int, int, bool, const BlockConstants&) noexcept;
extern template void DistortionStage::processAll<true, true> (float* const*, int, int, int, bool, const BlockConstants&) noexcept;

namespace
{
    // A section whose numerator equals its denominator (b0 = 1, b1 = a1,
    // b2 = a2) returns its input exactly and keeps a zero state at zero.
    bool isTransparent (const BiquadCoeffs& c) noexcept
    {
        return juce::exactlyEqual (c.b0, 1.0) && juce::exactlyEqual (c.b1, c.a1) && juce::exactlyEqual (c.b2, c.a2);
    }

    bool hasZeroState (const BiquadState& s) noexcept
    {
        return juce::exactlyEqual (s.s1, 0.0) && juce::exactlyEqual (s.s2, 0.0);
    }

    // Audio EQ Cookbook shelves with Q 0.6 (alpha = sin w0 / 1.2): a gentle
    // slope, so the pair reads as a tilt rather than two separate steps.
    void designToneShelves (double rate, float tone, BiquadCoeffs& low, BiquadCoeffs& high) noexcept
    {
        const auto f0 = std::min (0.49 * rate, 700.0);
        const auto w0 = juce::MathConstants<double>::twoPi * f0 / rate;
        const auto cosw = std::cos (w0);
        const auto alpha = std::sin (w0) / 1.2;

        low = cookbookLowShelf (std::pow (10.0, -9.0 * (double) tone / 40.0), cosw, alpha);
        high = cookbookHighShelf (std::pow (10.0, 9.0 * (double) tone / 40.0), cosw, alpha);
    }

    int readIndex (const BoundParameter& p) noexcept
    {
        // Kept far inside int range before rounding; anything outside the
        // catalogue of curves falls back to the default curve later anyway.
        const auto v = juce::jlimit (-1000.0f, 1000.0f, readParameter (p));
        return (int) std::lround (v);
    }
} // namespace

DistortionStage::DistortionStage()
    : channels (2)
{
    computeDerived();
    publishDisplay();
}

void DistortionStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = newSampleRate;
    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    unsettled = true;
    toneApplied = staleTone;
    shelvesTransparent = true;
    ramps.setLength (rampLengthAt (sampleRate));
    ramps.primeNext();
    toneGlide.setLength (rampLengthAt (sampleRate));
    toneGlide.primeNext();
    toneGlideStep = redesignStep (rampLengthAt (sampleRate));
}

void DistortionStage::reset() noexcept
{
    clearStates();
}

void DistortionStage::setProcessingRate (double rate) noexcept
{
    if (juce::exactlyEqual (rate, sampleRate))
        return;

    sampleRate = rate;
    toneApplied = staleTone;
    clearStates();
    // The shelves restart from silence, designed for this rate at once.
    toneGlide.setLength (rampLengthAt (sampleRate));
    toneGlide.primeNext();
    toneGlideStep = redesignStep (rampLengthAt (sampleRate));
    update (settings);
    toneGlide.primeNext();

    // The states start again from silence: so do the settings, from the
    // next ones given rather than gliding from the old rate's.
    ramps.setLength (rampLengthAt (sampleRate));
    ramps.primeNext();
}

void DistortionStage::update (const DistortionSettings& s) noexcept
{
    settings = s;

    if (! juce::exactlyEqual (settings.tone, toneApplied))
    {
        toneApplied = settings.tone;
        toneGlide.setTargets ({ toneApplied });

        // While the tone glides process() designs the shelves on the way and
        // runs them whatever the designs; the last step lands on this design.
        if (toneGlide.isRamping())
            shelvesTransparent = false;
        else
            designShelves (toneApplied);
    }

    computeDerived();
    ramps.setTargets ({ driveGain, settings.bias, shape::bitCrushLevels (settings.drive), compensation, settings.mix, outGain });
    publishDisplay();
}

void DistortionStage::clearStates() noexcept
{
    for (auto& c : channels)
    {
        c.lowShelfState.reset();
        c.highShelfState.reset();
        c.dcX1 = 0.0f;
        c.dcY1 = 0.0f;
        c.curve1 = {};
        c.curve2 = {};
    }
    unsettled = true;
}

void DistortionStage::settleOnSilence (const BlockConstants& k) noexcept
{
    // With the bias, silence comes out of the curve as a constant. A DC
    // blocker started from nothing lets that constant through as a step,
    // which the stages behind turn into a thump at every start. Instead the
    // curve's memory and the blocker start where silence leaves them: a few
    // silent samples through the curve, then the blocker's output at rest.
    constexpr int settleSamples = 4;
    const auto count = std::min ((int) channels.size(), 8);
    float silence[8][settleSamples] {};
    float* io[8] {};
    for (int c = 0; c < count; ++c)
        io[c] = silence[c];

    processPart<false> (io, count, 0, settleSamples, false, k);

    for (auto& c : channels)
        c.dcY1 = 0.0f;
}

void DistortionStage::computeDerived() noexcept
{
    driveGain = shape::driveGain (settings.drive);
    compensation = settings.autoGain ? shape::levelCompensation (settings.type, driveGain, settings.bias, settings.drive)
                                     : 1.0f;
    outGain = gainFromDecibels (settings.outDb);
    dcCoeff = dcBlockerPole (sampleRate);
}

void DistortionStage::designShelves (float tone) noexcept
{
    BiquadCoeffs low, high;
    designToneShelves (sampleRate, tone, low, high);

    for (auto& c : channels)
    {
        c.lowShelf = low;
        c.highShelf = high;
    }

    shelvesTransparent = isTransparent (low) && isTransparent (high);
}

void DistortionStage::publishDisplay() noexcept
{
    display.write ({ settings.type, settings.drive, settings.bias, settings.mix, driveGain, compensation });
}

bool DistortionStage::canSkipShelves (float* const* channelData, int count, int numSamples) const noexcept
{
    if (! shelvesTransparent)
        return false;

    // A decaying tail left by an earlier tone setting must still be heard.
    for (int c = 0; c < count; ++c)
    {
        const auto& ch = channels[(size_t) c];
        if (! hasZeroState (ch.lowShelfState) || ! hasZeroState (ch.highShelfState))
            return false;
    }

    // An infinite or NaN sample would poison the running filters' state;
    // let the full path reproduce that.
    for (int c = 0; c < count; ++c)
        if (! allFinite (channelData[c], numSamples))
            return false;

    return true;
}

template <bool Ramp>
void DistortionStage::processPart (float* const* channelData, int count, int offset, int numSamples, bool shelves, const BlockConstants& k) noexcept
{
    if (antiAliasing)
        processAll<Ramp, true> (channelData, count, offset, numSamples, shelves, k);
    else
        processAll<Ramp, false> (channelData, count, offset, numSamples, shelves, k);
}

void DistortionStage::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, (int) channels.size());
    if (! settings.on || count < 1 || numSamples < 1 || channelData == nullptr)
        return;

    const BlockConstants k { driveGain,
                             settings.bias,
                             shape::bitCrushLevels (settings.drive),
                             dcCoeff,
                             compensation,
                             settings.mix,
                             1.0f - settings.mix,
                             outGain,
                             &ramps };

    if (unsettled)
    {
        unsettled = false;
        settleOnSilence (k);
    }

    if (toneGlide.isRamping())
    {
        processToneGlide (channelData, count, numSamples, k);
        return;
    }

    const auto shelves = ! canSkipShelves (channelData, count, numSamples);

    // Only a gliding block pays for the per-sample values; a steady one runs
    // on the constants, sample for sample as it always has.
    if (ramps.isRamping())
    {
        processPart<true> (channelData, count, 0, numSamples, shelves, k);
        ramps.advance (numSamples);
    }
    else
    {
        processPart<false> (channelData, count, 0, numSamples, shelves, k);
    }
}

void DistortionStage::processToneGlide (float* const* channelData, int count, int numSamples, const BlockConstants& k) noexcept
{
    // The shelves are redesigned for every few samples, at the tone the
    // glide reaches at their end, so the last step runs on the final design.
    for (int start = 0; start < numSamples; start += toneGlideStep)
    {
        const int len = std::min (toneGlideStep, numSamples - start);
        designShelves (toneGlide.valueAfter (0, len));

        if (ramps.isRamping())
        {
            processPart<true> (channelData, count, start, len, true, k);
            ramps.advance (len);
        }
        else
        {
            processPart<false> (channelData, count, start, len, true, k);
        }

        toneGlide.advance (len);
    }

    // The glide may have ended on a design that is flat and can be skipped.
    if (! toneGlide.isRamping())
        designShelves (toneApplied);
}

//==============================================================================
void DistortionParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    on    = lookup (pid::switchId (pid::positionOf (pid::Kind::distortion, instance)));
    type  = lookup (pid::dist (instance, "type"));
    drive = lookup (pid::dist (instance, "drive"));
    bias  = lookup (pid::dist (instance, "bias"));
    tone  = lookup (pid::dist (instance, "tone"));
    mix   = lookup (pid::dist (instance, "mix"));
    out   = lookup (pid::dist (instance, "out"));
}

DistortionSettings DistortionParameters::read (bool autoGain) const noexcept
{
    DistortionSettings s;
    s.on = readSwitch (on);
    s.type = readIndex (type);
    s.drive = readPercent (drive);
    s.bias = readPercent (bias, -1.0f, 1.0f);
    s.tone = readPercent (tone, -1.0f, 1.0f);
    s.mix = readPercent (mix);
    s.outDb = readParameter (out);
    s.autoGain = autoGain;
    return s;
}
} // namespace skarn::dsp
