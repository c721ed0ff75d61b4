#include "DSP/DistortionStage.h"
#include "DSP/Designs.h"

#include "DSP/DistortionIntegrals.h"
#include "DSP/NonFinite.h"
#include "Parameters/Params.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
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

    // One TDF-II step in double, as BiquadState::processDouble, on local state.
    inline double tdf2 (double x, const BiquadCoeffs& c, double& s1, double& s2) noexcept
    {
        const auto y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    int readIndex (const BoundParameter& p) noexcept
    {
        // Kept far inside int range before rounding; anything outside the
        // catalogue of curves falls back to the default curve later anyway.
        const auto v = juce::jlimit (-1000.0f, 1000.0f, readParameter (p));
        return (int) std::lround (v);
    }
} // namespace

struct DistortionStage::BlockConstants
{
    float driveGain, bias, levels, dcCoeff, compensation, mix, dry, outGain;
    const LinearRamps<numRamped>* ramps;   // read only while they glide
};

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

template <int Type, bool Ramp, bool Smooth, bool Shelves, int N>
void DistortionStage::run (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    constexpr auto n = (size_t) N;
    BiquadCoeffs lo[n], hi[n];
    double l1[n], l2[n], h1[n], h2[n];
    float x1[n], y1[n];

    for (int c = 0; c < N; ++c)
    {
        lo[c] = ch[c].lowShelf;
        hi[c] = ch[c].highShelf;
        l1[c] = ch[c].lowShelfState.s1;
        l2[c] = ch[c].lowShelfState.s2;
        h1[c] = ch[c].highShelfState.s1;
        h2[c] = ch[c].highShelfState.s2;
        x1[c] = ch[c].dcX1;
        y1[c] = ch[c].dcY1;
    }

    [[maybe_unused]] constexpr bool secondOrder = shape::antiAliasingOrder<Type> == 2;
    [[maybe_unused]] adaa::FirstOrderMemory m1[n];
    [[maybe_unused]] adaa::SecondOrderMemory m2[n];
    if constexpr (Smooth)
    {
        // The curve may have changed since the last block (type, crush
        // depth): the cached antiderivatives are taken again under this one.
        const auto levels = (double) k.levels;
        for (int c = 0; c < N; ++c)
        {
            m1[c] = ch[c].curve1;
            m2[c] = ch[c].curve2;
            if constexpr (secondOrder)
                adaa::refresh (m2[c], [levels] (double v) { return shape::distortionIntegral<Type> (v, levels); },
                               shape::distortionIntegral2<Type>);
            else
                m1[c].integral1 = shape::distortionIntegral<Type> (m1[c].x1, levels);
        }
    }

    // Work in short chunks: first the shelves of every channel, then the
    // curve. The shelf loop makes no library calls, so its double-precision
    // state stays in registers and the channels' recursions overlap; the
    // curve loop may call expf, tanhf or powf without spilling the filters.
    constexpr int chunk = 64;
    float shelved[n][(size_t) chunk];

    // The anti-aliased curve runs a chunk at a time in passes of its own
    // (adaa::firstOrderRun): the curve's inputs, then the curve, then the DC
    // blocker and the mix. A gliding crush depth moves the staircase under
    // every previous input, so that one glide keeps the step per sample.
    constexpr bool chunked = Smooth && ! (Ramp && Type == shape::bitCrush);
    constexpr int lead = secondOrder ? 2 : 1;   // earlier inputs ahead of each run
    [[maybe_unused]] double curveIn[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double integrals[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double slope[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double curveOut[n][(size_t) chunk];

    // Held in locals: stores to the audio may alias the constants' record,
    // which would make the compiler read them again for every sample.
    const float steadyDrive = k.driveGain, steadyBias = k.bias, steadyLevels = k.levels;
    const float steadyCompensation = k.compensation, steadyMix = k.mix, steadyDry = k.dry, steadyOut = k.outGain;
    const float dcCoeff = k.dcCoeff;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int len = std::min (chunk, numSamples - start);

        if constexpr (Shelves)
        {
            for (int i = 0; i < len; ++i)
            {
                for (int c = 0; c < N; ++c)
                {
                    const auto u = (float) tdf2 ((double) io[c][start + i], lo[c], l1[c], l2[c]);
                    shelved[c][i] = (float) tdf2 ((double) u, hi[c], h1[c], h2[c]);
                }
            }
        }

        if constexpr (chunked)
        {
            for (int i = 0; i < len; ++i)
            {
                float driveGain = steadyDrive, bias = steadyBias;
                if constexpr (Ramp)
                {
                    driveGain = k.ramps->valueAfter (rampDrive, start + i + 1);
                    bias = k.ramps->valueAfter (rampBias, start + i + 1);
                }
                for (int c = 0; c < N; ++c)
                {
                    const float v = Shelves ? shelved[c][i] : io[c][start + i];
                    curveIn[c][(size_t) (i + lead)] = (double) (v * driveGain + bias);
                }
            }

            const double crush = steadyLevels;
            const auto integralOf = [crush] (double u) { return shape::distortionIntegral<Type> (u, crush); };
            const auto curveOf = [steadyLevels] (double u) { return (double) shape::distortAs<Type> ((float) u, steadyLevels); };
            for (int c = 0; c < N; ++c)
            {
                double* x = curveIn[c];
                if constexpr (secondOrder)
                {
                    x[0] = m2[c].x2;
                    x[1] = m2[c].x1;
                    integrals[c][1] = m2[c].integral2;
                    slope[c][1] = m2[c].slope;
                    adaa::secondOrderRun (x, integrals[c], slope[c], curveOut[c], len, integralOf,
                                          shape::distortionIntegral2<Type>, curveOf);
                    m2[c].x2 = x[len];
                    m2[c].x1 = x[len + 1];
                    m2[c].integral2 = integrals[c][len + 1];
                    m2[c].slope = slope[c][len + 1];
                }
                else
                {
                    x[0] = m1[c].x1;
                    integrals[c][0] = m1[c].integral1;
                    adaa::firstOrderRun (x, integrals[c], curveOut[c], len, integralOf, curveOf);
                    m1[c].x1 = x[len];
                    m1[c].integral1 = integrals[c][len];
                }
            }
        }

        for (int i = 0; i < len; ++i)
        {
            float driveGain = steadyDrive, bias = steadyBias, levels = steadyLevels, compensation = steadyCompensation;
            float mix = steadyMix, dry = steadyDry, outGain = steadyOut;

            if constexpr (Ramp)
            {
                const int j = start + i + 1;
                driveGain = k.ramps->valueAfter (rampDrive, j);
                bias = k.ramps->valueAfter (rampBias, j);
                levels = k.ramps->valueAfter (rampLevels, j);
                compensation = k.ramps->valueAfter (rampCompensation, j);
                mix = k.ramps->valueAfter (rampMix, j);
                dry = 1.0f - mix;
                outGain = k.ramps->valueAfter (rampOut, j);
            }

            for (int c = 0; c < N; ++c)
            {
                const float x = io[c][start + i];
                const float v = Shelves ? shelved[c][i] : x;

                const float s = v * driveGain + bias;
                float w;
                if constexpr (chunked)
                {
                    w = (float) curveOut[c][i];
                }
                else if constexpr (Smooth)
                {
                    const double crush = levels;
                    const auto integral = [crush] (double u) { return shape::distortionIntegral<Type> (u, crush); };
                    const auto curve = [levels] (double u) { return (double) shape::distortAs<Type> ((float) u, levels); };

                    if constexpr (secondOrder)
                    {
                        w = (float) adaa::secondOrderStep ((double) s, m2[c], integral, shape::distortionIntegral2<Type>, curve);
                    }
                    else
                    {
                        // A gliding crush depth moves the staircase under the
                        // previous input too.
                        if constexpr (Ramp && Type == shape::bitCrush)
                            m1[c].integral1 = integral (m1[c].x1);
                        w = (float) adaa::firstOrderStep ((double) s, m1[c], integral, curve);
                    }
                }
                else
                {
                    w = shape::distortAs<Type> (s, levels);
                }

                const float d = dcCoeff * y1[c] + (w - x1[c]);
                x1[c] = w;
                y1[c] = d;

                // The dry part is the input ahead of the tone filters.
                io[c][start + i] = (x * dry + d * compensation * mix) * outGain;
            }
        }
    }

    for (int c = 0; c < N; ++c)
    {
        if constexpr (Shelves)
        {
            ch[c].lowShelfState.s1 = l1[c];
            ch[c].lowShelfState.s2 = l2[c];
            ch[c].highShelfState.s1 = h1[c];
            ch[c].highShelfState.s2 = h2[c];
        }
        ch[c].dcX1 = x1[c];
        ch[c].dcY1 = y1[c];
        if constexpr (Smooth)
        {
            ch[c].curve1 = m1[c];
            ch[c].curve2 = m2[c];
        }
    }
}

template <bool Ramp, bool Smooth, bool Shelves, int N>
void DistortionStage::dispatch (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    switch (shape::distortionTypeOrDefault (settings.type))
    {
        case shape::hardClip:  run<shape::hardClip, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tube:      run<shape::tube, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::diode:     run<shape::diode, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tanhCurve: run<shape::tanhCurve, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::fold:      run<shape::fold, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::sine:      run<shape::sine, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::rectify:   run<shape::rectify, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tape:      run<shape::tape, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::bitCrush:  run<shape::bitCrush, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::softClip:
        default:               run<shape::softClip, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
    }
}

template <bool Ramp, bool Smooth>
void DistortionStage::processAll (float* const* channelData, int count, int offset, int numSamples, bool shelves, const BlockConstants& k) noexcept
{
    int c = 0;
    for (; c + 1 < count; c += 2)
    {
        float* const pair[2] = { channelData[c] + offset, channelData[c + 1] + offset };
        if (shelves)
            dispatch<Ramp, Smooth, true, 2> (pair, &channels[(size_t) c], numSamples, k);
        else
            dispatch<Ramp, Smooth, false, 2> (pair, &channels[(size_t) c], numSamples, k);
    }

    if (c < count)
    {
        float* const single[1] = { channelData[c] + offset };
        if (shelves)
            dispatch<Ramp, Smooth, true, 1> (single, &channels[(size_t) c], numSamples, k);
        else
            dispatch<Ramp, Smooth, false, 1> (single, &channels[(size_t) c], numSamples, k);
    }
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
