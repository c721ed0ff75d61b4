#include "DSP/FilterStage.h"
#include "DSP/Designs.h"

#include "Parameters/Params.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
namespace
{
constexpr double minCutoffHz = 20.0;

// Keeps tan (pi * fc / R) finite and well away from Nyquist, where the
// trapezoidal core warps hardest. Written so that a NaN lands on the floor.
inline double limitCutoff (double fc, double maxFc) noexcept
{
    if (! (fc >= minCutoffHz))
        return minCutoffHz;
    return std::min (fc, maxFc);
}

inline bool isValidRate (double rate) noexcept { return rate > 0.0 && std::isfinite (rate); }

inline bool sameRate (double a, double b) noexcept { return ! (a < b) && ! (b < a); }

// Choices arrive as floats; the range guard only keeps the conversion defined
// (an out-of-range index still acts as the nearest valid one, or as low-pass).
inline int roundIndex (float v, float lo, float hi) noexcept
{
    return juce::roundToInt (juce::jlimit (lo, hi, v));
}

enum Mode
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2,
    notch = 3
};
} // namespace

FilterStage::FilterStage() noexcept
{
    update (FilterSettings {});
}

int FilterStage::extraPolesFor (int slopeIndex) noexcept
{
    static constexpr int table[] = { 0, 2, 3, 4, 6 };
    return table[juce::jlimit (0, 4, slopeIndex)];
}

void FilterStage::prepare (double newSampleRate, int numChannels)
{
    if (isValidRate (newSampleRate))
        sampleRate = newSampleRate;

    // Fresh channels: the LFO increment stays 0 until the next update.
    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    computeDerived();
    publishCurveRecord();
    glide.length = rampLengthAt (sampleRate);
    glide.primed = false;
    ramps.setLength (glide.length);
    ramps.primeNext();
}

void FilterStage::clearChannels() noexcept
{
    for (auto& ch : channels)
    {
        ch.ic1 = ch.ic2 = 0.0f;
        ch.poles.fill (0.0f);
        ch.env = 0.0f;
        ch.lfoPhase = 0.0;
    }
}

void FilterStage::reset() noexcept
{
    clearChannels();
}

void FilterStage::setProcessingRate (double rate) noexcept
{
    if (! isValidRate (rate) || sameRate (rate, sampleRate))
        return;

    sampleRate = rate;
    clearChannels();
    computeDerived();

    for (auto& ch : channels)
        ch.lfoIncrement = (double) lfoRate / sampleRate;

    publishCurveRecord();

    // The filter starts again from silence, at the cutoff it is given next.
    glide.length = rampLengthAt (sampleRate);
    glide.primed = false;
    ramps.setLength (glide.length);
    ramps.primeNext();
}

void FilterStage::glideTo (double hz) noexcept
{
    const auto target = limitCutoff (hz, 1.0e9);

    if (! glide.primed)
    {
        glide = { target, target, 1.0, 0, glide.length, true };
        return;
    }

    if (sameRate (target, glide.to))
        return;

    glide.to = target;
    glide.ratio = std::pow (target / glide.from, 1.0 / glide.length);
    glide.remaining = glide.length;
}

void FilterStage::advanceGlide (int numSamples) noexcept
{
    if (glide.remaining <= 0)
        return;

    if (numSamples >= glide.remaining)
    {
        glide.from = glide.to;
        glide.remaining = 0;
        return;
    }

    glide.from *= std::pow (glide.ratio, (double) numSamples);
    glide.remaining -= numSamples;
}

void FilterStage::update (const FilterSettings& s) noexcept
{
    on = s.on;
    type = s.type;
    cutoff = s.cutoff;
    slope = s.slope;
    // Same ranges as the parameter mapping, so a direct caller cannot push the
    // envelope or the damping out of their stable ranges.
    resonance = juce::jlimit (0.0f, 1.0f, s.resonance);
    drive = juce::jlimit (0.0f, 1.0f, s.drive);
    envAmount = juce::jlimit (-1.0f, 1.0f, s.envAmount);
    envAttackMs = juce::jlimit (0.1f, 200.0f, s.envAttackMs);
    envReleaseMs = juce::jlimit (5.0f, 1000.0f, s.envReleaseMs);
    lfoRate = juce::jlimit (0.01f, 20.0f, s.lfoRate);
    lfoDepth = juce::jlimit (0.0f, 1.0f, s.lfoDepth);
    mix = juce::jlimit (0.0f, 1.0f, s.mix);

    computeDerived();
    glideTo ((double) cutoff);
    ramps.setTargets ({ driveGain, makeup, mix, damping });

    for (auto& ch : channels)
        ch.lfoIncrement = (double) lfoRate / sampleRate;

    publishCurveRecord();
}

void FilterStage::computeDerived() noexcept
{
    // Band-pass and notch keep their own shape; the slope only steepens the
    // low- and high-pass skirts.
    extraPoles = (type == bandPass || type == notch) ? 0 : extraPolesFor (slope);

    // k runs from 2 (Q 0.5) down to 1/12 (Q 12); the power spreads the
    // useful resonance over the upper part of the knob.
    damping = (float) (1.0 / (std::pow ((double) resonance, 2.2) * 11.5 + 0.5));

    driveGain = (float) std::pow (10.0, 24.0 * (double) drive / 20.0);
    makeup = (float) (1.0 / std::sqrt ((double) driveGain));

    attackCoeff = (float) std::exp (-1.0 / ((double) envAttackMs * sampleRate * 0.001));
    releaseCoeff = (float) std::exp (-1.0 / ((double) envReleaseMs * sampleRate * 0.001));
}

void FilterStage::publishCurveRecord() noexcept
{
    curveRecord.write ({ sampleRate, cutoff, damping, type, extraPoles, on });
}

//==============================================================================
void FilterStage::process (float* const* audio, int numChannels, int numSamples) noexcept
{
    if (! on || audio == nullptr || numSamples < 1)
        return;

    const int n = std::min (numChannels, (int) channels.size());
    if (n < 1)
        return;

    switch (type)
    {
        case highPass: processAll<highPass> (audio, n, numSamples); break;
        case bandPass: processAll<bandPass> (audio, n, numSamples); break;
        case notch:    processAll<notch> (audio, n, numSamples); break;
        default:       processAll<lowPass> (audio, n, numSamples); break;
    }
}

template <int M>
void FilterStage::processAll (float* const* audio, int numChannels, int numSamples) noexcept
{
    // Without modulation or a glide the cutoff and the damping are fixed for
    // the block, so the coefficients are designed once instead of per sample
    // (same values).
    const bool swept = lfoDepth > 0.0f || envAmount < 0.0f || envAmount > 0.0f || glide.remaining > 0 || ramps.isRamping();

    for (int c = 0; c < numChannels; ++c)
    {
        // The second and further channels run their LFO a quarter cycle ahead,
        // which widens a stereo sweep without a second rate control.
        const double offset = c == 0 ? 0.0 : 0.25;

        if (swept)
            processChannel<M, true> (channels[(size_t) c], audio[c], numSamples, offset);
        else
            processChannel<M, false> (channels[(size_t) c], audio[c], numSamples, offset);
    }

    advanceGlide (numSamples);
    ramps.advance (numSamples);
}

template <int M, bool Swept>
void FilterStage::processChannel (Channel& ch, float* data, int numSamples, double phaseOffset) const noexcept
{
    // Constant for the block unless drive, resonance or mix glide (then only
    // the swept loop runs, and it reads them per sample).
    float k = damping;
    float inGain = driveGain;
    float outGain = makeup;
    float wet = mix;
    float dry = 1.0f - mix;
    [[maybe_unused]] const bool ramping = ramps.isRamping();
    const float att = attackCoeff;
    const float rel = releaseCoeff;
    const float envScale = 3.0f * envAmount;   // octaves at full envelope
    const double lfoScale = 2.0 * (double) lfoDepth;  // octaves at full depth
    const bool lfoMoves = lfoDepth > 0.0f;
    const double rate = sampleRate;
    const float rateF = (float) rate;
    const double maxFc = 0.45 * rate;
    const double baseCutoff = (double) cutoff;
    const int numPoles = extraPoles;
    double glidingCutoff = glide.from;
    const int glideSamples = glide.remaining;

    float ic1 = ch.ic1, ic2 = ch.ic2, env = ch.env;
    double phase = ch.lfoPhase;
    const double inc = ch.lfoIncrement;
    auto poles = ch.poles;

    float g = 0.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f, p = 0.0f;
    const auto design = [&] (double fc) noexcept
    {
        g = (float) std::tan (juce::MathConstants<double>::pi * fc / rate);
        a1 = 1.0f / ((k + g) * g + 1.0f);
        a2 = a1 * g;
        a3 = g * a2;
        // The one-poles track the same cutoff (impulse-invariant pole).
        if (numPoles > 0)
            p = std::exp (-juce::MathConstants<float>::twoPi * (float) fc / rateF);
    };

    if constexpr (! Swept)
        design (limitCutoff (baseCutoff, maxFc));

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = data[i];

        // Peak follower with separate attack and release time constants.
        const float level = std::abs (x);
        const float coeff = level <= env ? rel : att;
        env = coeff * env + (1.0f - coeff) * level;

        phase += inc;
        if (phase >= 1.0)
            phase -= std::floor (phase);

        if constexpr (Swept)
        {
            if (ramping)
            {
                const int j = i + 1;
                inGain = ramps.valueAfter (rampDriveGain, j);
                outGain = ramps.valueAfter (rampMakeup, j);
                wet = ramps.valueAfter (rampMix, j);
                dry = 1.0f - wet;
                k = ramps.valueAfter (rampDamping, j);
            }

            double base = baseCutoff;
            if (glideSamples > 0)
            {
                glidingCutoff = i + 1 < glideSamples ? glidingCutoff * glide.ratio : glide.to;
                base = glidingCutoff;
            }

            const float envMod = std::min (2.0f * env, 1.0f) * envScale;
            const float lfo = lfoMoves ? (float) std::sin (juce::MathConstants<double>::twoPi * (phase + phaseOffset)) : 0.0f;
            design (limitCutoff (base * std::exp2 (lfoScale * (double) lfo + (double) envMod), maxFc));
        }

        // Trapezoidal SVF; tanh on the band-pass integrator bounds the
        // resonance the way a driven transconductance stage would.
        const float d = inGain * x;
        const float e = d - ic2;
        const float bp = a1 * ic1 + a2 * e;
        const float lp = a2 * ic1 + ic2 + a3 * e;
        ic1 = std::tanh (2.0f * bp - ic1);
        ic2 = 2.0f * lp - ic2;

        float y;
        if constexpr (M == highPass)
            y = d - k * bp - lp;
        else if constexpr (M == bandPass)
            y = k * bp;                     // unity gain at the centre
        else if constexpr (M == notch)
            y = d - k * bp;
        else
            y = lp;

        if (numPoles > 0)
        {
            const float q = 1.0f - p;
            for (int j = 0; j < numPoles; ++j)
            {
                auto& s = poles[(size_t) j];
                if constexpr (M == highPass)
                {
                    // High-pass one-pole: the input minus its low-passed copy.
                    const float l = q * y + p * s;
                    s = l;
                    y = y - l;
                }
                else
                {
                    y = q * y + p * s;
                    s = y;
                }
            }
        }

        data[i] = x * dry + y * outGain * wet;
    }

    ch.ic1 = ic1;
    ch.ic2 = ic2;
    ch.env = env;
    ch.lfoPhase = phase;
    ch.poles = poles;
}

//==============================================================================
FilterStage::Curve FilterStage::readResponseCurve() const noexcept
{
    const auto r = curveRecord.read();

    Curve curve {};
    if (! r.on)
        return curve;

    const double rate = r.sampleRate;
    const double maxF = 0.45 * rate;
    const double k = (double) r.damping;
    const double tanCutoff = std::tan (juce::MathConstants<double>::pi * limitCutoff ((double) r.cutoff, maxF) / rate);

    for (int i = 0; i < numCurvePoints; ++i)
    {
        const double f = limitCutoff (curveFrequency (i, numCurvePoints), maxF);

        // Prewarped ratio to the cutoff: the analog prototype seen through the
        // bilinear transform, so the curve matches the trapezoidal core.
        const double w = std::tan (juce::MathConstants<double>::pi * f / rate) / tanCutoff;
        const double w2 = w * w;
        const double re = 1.0 - w2;
        const double im = k * w;
        const double den = std::sqrt (re * re + im * im);

        double mag;
        switch (r.type)
        {
            case highPass: mag = w2 / den; break;
            case bandPass: mag = k * w / den; break;
            case notch:    mag = std::abs (re) / den; break;
            default:       mag = 1.0 / den; break;
        }

        if (r.extraPoles > 0)
        {
            const double onePole = (r.type == highPass ? w : 1.0) / std::sqrt (1.0 + w2);
            for (int j = 0; j < r.extraPoles; ++j)
                mag *= onePole;
        }

        curve[(size_t) i] = toCurveDb (mag);
    }

    return curve;
}

//==============================================================================
void FilterParameters::bind (const ParameterLookup& lookup, int instance)
{
    *this = {};

    on = lookup (pid::switchId (pid::positionOf (pid::Kind::filter, instance)));
    type = lookup (pid::filter (instance, "type"));
    cutoff = lookup (pid::filter (instance, "cutoff"));
    resonance = lookup (pid::filter (instance, "resonance"));
    slope = lookup (pid::filter (instance, "slope"));
    drive = lookup (pid::filter (instance, "drive"));
    envAmount = lookup (pid::filter (instance, "envamount"));
    envAttack = lookup (pid::filter (instance, "envattack"));
    envRelease = lookup (pid::filter (instance, "envrelease"));
    lfoRate = lookup (pid::filter (instance, "lforate"));
    lfoDepth = lookup (pid::filter (instance, "lfodepth"));
    mix = lookup (pid::filter (instance, "mix"));
}

FilterSettings FilterParameters::read() const noexcept
{
    FilterSettings s;
    s.on = readSwitch (on);
    s.type = roundIndex (readParameter (type), -1.0f, 4.0f);
    s.cutoff = readParameter (cutoff);
    s.resonance = readPercent (resonance);
    s.slope = roundIndex (readParameter (slope), -1.0f, 5.0f);
    s.drive = readPercent (drive);
    s.envAmount = readPercent (envAmount, -1.0f, 1.0f);
    s.envAttackMs = juce::jlimit (0.1f, 200.0f, readParameter (envAttack));
    s.envReleaseMs = juce::jlimit (5.0f, 1000.0f, readParameter (envRelease));
    s.lfoRate = juce::jlimit (0.01f, 20.0f, readParameter (lfoRate));
    s.lfoDepth = readPercent (lfoDepth);
    s.mix = readPercent (mix);
    return s;
}
} // namespace skarn::dsp
