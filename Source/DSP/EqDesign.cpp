/*
 * Turns EQ settings into filter coefficients and evaluates the resulting magnitude response.
 * design builds Butterworth-style high- and low-pass cascades from the Audio EQ Cookbook formulas,
 * or a one-pole filter when a slope is 0 or below, plus one biquad per band and a linear output
 * gain. magnitude then takes the same settings and that design, and multiplies the output gain,
 * high-pass, enabled bands and low-pass responses at one frequency. Non-finite gains, widths and
 * resonance are mapped to harmless values before any formula sees them.
 */
#include "DSP/EqDesign.h"

#include <algorithm>
#include <cmath>
#include <complex>

// The filters must run exactly the arithmetic written here: fusing a multiply
// into an add would change the rounding and the identity of flat bands.
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace skarn::dsp::eq
{
namespace
{
// Every width is floored at 0.05 before use; written so that a NaN Q takes
// the floor as well instead of turning the whole stage into NaN.
double flooredQ (double q) noexcept
{
    return q > 0.05 ? q : 0.05;
}

double finiteOrZero (double v) noexcept
{
    // A NaN or infinite dB value becomes 0 dB, so its linear gain is exactly 1.
    return std::isfinite (v) ? v : 0.0;
}

struct Angle
{
    double cosw, sinw;
};

Angle angleOf (double freqHz, double sampleRate) noexcept
{
    const auto w0 = juce::MathConstants<double>::twoPi * designFrequency (freqHz, sampleRate) / sampleRate;
    return { std::cos (w0), std::sin (w0) };
}

BiquadCoeffs designBell (double A, double cosw, double alpha) noexcept
{
    const auto a0 = 1.0 + alpha / A;
    // With A = 1 (0 dB), b0 works out to 1 and b1, b2 equal a1, a2, so the section passes its
    // input unchanged.
    return { (1.0 + alpha * A) / a0, -2.0 * cosw / a0, (1.0 - alpha * A) / a0, -2.0 * cosw / a0, (1.0 - alpha / A) / a0 };
}

BiquadCoeffs designNotch (double cosw, double alpha) noexcept
{
    const auto a0 = 1.0 + alpha;
    // The numerator 1 - 2cos(w0) z^-1 + z^-2 puts both zeros on the unit circle at w0.
    return { 1.0 / a0, -2.0 * cosw / a0, 1.0 / a0, -2.0 * cosw / a0, (1.0 - alpha) / a0 };
}

// Constant 0 dB peak gain.
BiquadCoeffs designBandPass (double cosw, double alpha) noexcept
{
    const auto a0 = 1.0 + alpha;
    return { alpha / a0, 0.0, -alpha / a0, -2.0 * cosw / a0, (1.0 - alpha) / a0 };
}

// |(1 - p) / (1 - p e^-jw)|: the one-pole low-pass, and its complement for
// the high-pass output x - y.
std::complex<double> onePoleLowPass (double p, double w) noexcept
{
    // At w = 0 this is exactly 1 for any p below 1, and p = 0 gives 1 at every frequency.
    return (1.0 - p) / (1.0 - p * std::polar (1.0, -w));
}
} // namespace

double designFrequency (double freqHz, double sampleRate) noexcept
{
    // Written negated so that NaN also falls to 1 Hz. The upper limit keeps the design below
    // Nyquist, e.g. at 48 kHz anything above 23520 Hz becomes 23520 Hz.
    if (! (freqHz >= 1.0))
        return 1.0;
    return std::min (freqHz, 0.49 * sampleRate);
}

double butterworthQ (int numSections, int k) noexcept
{
    // Section k of an n-section Butterworth cascade: n = 1 gives 0.7071; n = 2 gives 0.5412 for k
    // = 0 and 1.3066 for k = 1.
    return 1.0 / (2.0 * std::cos ((2.0 * k + 1.0) * juce::MathConstants<double>::pi / (4.0 * numSections)));
}

BiquadCoeffs highPass (double freqHz, double q, double sampleRate) noexcept
{
    const auto [cosw, sinw] = angleOf (freqHz, sampleRate);
    const auto alpha = sinw / (2.0 * flooredQ (q));
    const auto a0 = 1.0 + alpha;
    return { (1.0 + cosw) / 2.0 / a0, -(1.0 + cosw) / a0, (1.0 + cosw) / 2.0 / a0, -2.0 * cosw / a0, (1.0 - alpha) / a0 };
}

BiquadCoeffs lowPass (double freqHz, double q, double sampleRate) noexcept
{
    const auto [cosw, sinw] = angleOf (freqHz, sampleRate);
    const auto alpha = sinw / (2.0 * flooredQ (q));
    const auto a0 = 1.0 + alpha;
    return { (1.0 - cosw) / 2.0 / a0, (1.0 - cosw) / a0, (1.0 - cosw) / 2.0 / a0, -2.0 * cosw / a0, (1.0 - alpha) / a0 };
}

BiquadCoeffs band (const EqBandSettings& b, double sampleRate) noexcept
{
    // Amplitude for the cookbook shelf and bell formulas: +6 dB gives A of about 1.41.
    const auto A = std::pow (10.0, finiteOrZero (b.gainDb) / 40.0);
    const auto [cosw, sinw] = angleOf (b.freq, sampleRate);
    const auto alpha = sinw / (2.0 * flooredQ (b.q));

    // Type 0 and any value not listed here give a bell.
    switch (b.type)
    {
        case 1:  return cookbookLowShelf (A, cosw, alpha);
        case 2:  return cookbookHighShelf (A, cosw, alpha);
        case 3:  return designNotch (cosw, alpha);
        case 4:  return designBandPass (cosw, alpha);
        default: return designBell (A, cosw, alpha);
    }
}

double onePole (double freqHz, double sampleRate) noexcept
{
    return std::exp (-juce::MathConstants<double>::twoPi * designFrequency (freqHz, sampleRate) / sampleRate);
}

int sectionsForSlope (int slope) noexcept
{
    constexpr int sections[] = { 0, 1, 2, 4 };
    // Out-of-range slopes clamp, so a negative slope uses zero sections, like slope 0.
    return sections[std::clamp (slope, 0, 3)];
}

EqDesign design (const EqSettings& s, double sampleRate) noexcept
{
    EqDesign d;
    d.hpSections = s.hpOn ? sectionsForSlope (s.hpSlope) : 0;
    d.lpSections = s.lpOn ? sectionsForSlope (s.lpSlope) : 0;
    // Slopes of 0 or below have no biquad sections, so a single one-pole filter takes their place.
    d.hpOnePole = s.hpOn && s.hpSlope <= 0;
    d.lpOnePole = s.lpOn && s.lpSlope <= 0;

    // Resonance lifts only the last, highest-Q section of a cascade, which
    // turns the flat Butterworth knee into a peak of up to 12 times its Q.
    const auto res = std::isfinite (s.res) ? std::clamp ((double) s.res, 0.0, 1.0) : 0.0;
    // Resonance 0.5 gives r = 6.5. With two sections, the last Q becomes 1.3066 * 6.5, about 8.49.
    const auto r = 1.0 + 11.0 * res;

    for (int k = 0; k < d.hpSections; ++k)
    {
        const auto q = butterworthQ (d.hpSections, k) * (k == d.hpSections - 1 ? r : 1.0);
        d.hpCoeffs[(size_t) k] = highPass (s.hpFreq, q, sampleRate);
    }

    for (int k = 0; k < d.lpSections; ++k)
    {
        const auto q = butterworthQ (d.lpSections, k) * (k == d.lpSections - 1 ? r : 1.0);
        d.lpCoeffs[(size_t) k] = lowPass (s.lpFreq, q, sampleRate);
    }

    for (size_t b = 0; b < s.bands.size(); ++b)
        d.bandCoeffs[b] = band (s.bands[b], sampleRate);

    if (d.hpOnePole)
        d.hpPole = onePole (s.hpFreq, sampleRate);
    if (d.lpOnePole)
        d.lpPole = onePole (s.lpFreq, sampleRate);

    // Linear output gain: -6 dB gives about 0.501.
    d.outGain = (float) std::pow (10.0, finiteOrZero (s.outDb) / 20.0);
    return d;
}

double magnitude (const EqSettings& s, const EqDesign& d, double freqHz, double sampleRate) noexcept
{
    // A disabled EQ leaves every frequency at unity, whatever the design holds.
    if (! s.on)
        return 1.0;

    const auto w = juce::MathConstants<double>::twoPi * freqHz / sampleRate;
    auto m = (double) d.outGain;

    if (d.hpOnePole)
        m *= std::abs (1.0 - onePoleLowPass (d.hpPole, w));

    for (int k = 0; k < d.hpSections; ++k)
        m *= d.hpCoeffs[(size_t) k].magnitudeAt (freqHz, sampleRate);

    for (size_t b = 0; b < s.bands.size(); ++b)
        if (s.bands[b].on)
            m *= d.bandCoeffs[b].magnitudeAt (freqHz, sampleRate);

    if (d.lpOnePole)
        m *= std::abs (onePoleLowPass (d.lpPole, w));

    for (int k = 0; k < d.lpSections; ++k)
        m *= d.lpCoeffs[(size_t) k].magnitudeAt (freqHz, sampleRate);

    return m;
}
} // namespace skarn::dsp::eq
