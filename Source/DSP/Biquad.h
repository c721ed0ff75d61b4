#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <complex>
#include <functional>

namespace skarn::dsp
{
/** One normalised second-order section: coefficients already divided by a0. */
struct BiquadCoeffs
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;

    /** A section that passes its input unchanged. */
    static constexpr BiquadCoeffs identity() noexcept { return {}; }

    bool isIdentity() const noexcept
    {
        constexpr std::equal_to<double> same;
        return same (b0, 1.0) && same (b1, 0.0) && same (b2, 0.0) && same (a1, 0.0) && same (a2, 0.0);
    }

    /** Linear magnitude |H(e^jw)| at w = 2 pi freqHz / sampleRate. */
    double magnitudeAt (double freqHz, double sampleRate) const noexcept
    {
        const auto w = juce::MathConstants<double>::twoPi * freqHz / sampleRate;
        const std::complex<double> z1 = std::polar (1.0, -w);
        const auto z2 = z1 * z1;
        const auto num = b0 + b1 * z1 + b2 * z2;
        const auto den = 1.0 + a1 * z1 + a2 * z2;
        return std::abs (num) / std::abs (den);
    }
};

/** Transposed direct form II memory of one section, in double precision. */
struct BiquadState
{
    double s1 = 0.0, s2 = 0.0;

    void reset() noexcept { s1 = s2 = 0.0; }

    double processDouble (double x, const BiquadCoeffs& c) noexcept
    {
        const auto y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }

    /** Single-precision signal in and out; the arithmetic stays in double. */
    float process (float x, const BiquadCoeffs& c) noexcept { return (float) processDouble ((double) x, c); }
};

/** Audio EQ Cookbook shelves. A is the square root of the linear gain
    (10^(dB / 40)), cosw the cosine of the corner's angle 2 pi f0 / rate, and
    alpha sets the slope: sin w0 / (2 Q). */
inline BiquadCoeffs cookbookLowShelf (double A, double cosw, double alpha) noexcept
{
   #if defined(__clang__)
    #pragma clang fp contract(off)   // flat shelves must stay exactly flat
   #endif
    const auto twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
    const auto a0 = (A + 1.0) + (A - 1.0) * cosw + twoRootAAlpha;
    return { A * ((A + 1.0) - (A - 1.0) * cosw + twoRootAAlpha) / a0,
             2.0 * A * ((A - 1.0) - (A + 1.0) * cosw) / a0,
             A * ((A + 1.0) - (A - 1.0) * cosw - twoRootAAlpha) / a0,
             -2.0 * ((A - 1.0) + (A + 1.0) * cosw) / a0,
             ((A + 1.0) + (A - 1.0) * cosw - twoRootAAlpha) / a0 };
}

inline BiquadCoeffs cookbookHighShelf (double A, double cosw, double alpha) noexcept
{
   #if defined(__clang__)
    #pragma clang fp contract(off)
   #endif
    const auto twoRootAAlpha = 2.0 * std::sqrt (A) * alpha;
    const auto a0 = (A + 1.0) - (A - 1.0) * cosw + twoRootAAlpha;
    return { A * ((A + 1.0) + (A - 1.0) * cosw + twoRootAAlpha) / a0,
             -2.0 * A * ((A - 1.0) + (A + 1.0) * cosw) / a0,
             A * ((A + 1.0) + (A - 1.0) * cosw - twoRootAAlpha) / a0,
             2.0 * ((A - 1.0) - (A + 1.0) * cosw) / a0,
             ((A + 1.0) - (A - 1.0) * cosw - twoRootAAlpha) / a0 };
}
} // namespace skarn::dsp
