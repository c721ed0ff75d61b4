#pragma once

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
        const auto w = 2.0 * 3.14159265358979323846 * freqHz / sampleRate;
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
} // namespace skarn::dsp
