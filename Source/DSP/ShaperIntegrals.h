#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/CurveIntegralTable.h"
#include "DSP/WaveShapes.h"

// The antiderivatives of the wave shaper's functions, for the anti-aliased
// sample loop. Only their differences are used, so constants are dropped.
namespace skarn::dsp::shape
{
/** The per-block values the antiderivatives need beyond ReshapeCoeffs. */
struct ReshapeIntegralCoeffs
{
    ReshapeCoeffs r;
    double sineRate = 1.5707964;   // d/dx of the sine fold's phase
    double screechLow = 0.0;       // H(-1) of the screech's folded polynomial
    double screechHigh = 0.0;      // H(1)
    double screechPeriod = 0.0;    // the screech's integral over one fold period
};

namespace detail
{
    // H(u), the antiderivative of the screech's polynomial of the fold,
    // u (1 - 0.55a) + 0.55a T_k(u), for |u| <= 1 (its clamp never acts there).
    inline double screechPolynomialIntegral (double u, const ReshapeCoeffs& r) noexcept
    {
        return 0.5 * (double) r.foldShare * u * u + (double) r.harmonicShare * adaa::chebyshevIntegral (r.order, u);
    }
} // namespace detail

inline ReshapeIntegralCoeffs makeReshapeIntegralCoeffs (const ReshapeCoeffs& r) noexcept
{
    ReshapeIntegralCoeffs c;
    c.r = r;
    c.sineRate = (double) 1.5707964f * (double) r.sineGain;
    c.screechLow = detail::screechPolynomialIntegral (-1.0, r);
    c.screechHigh = detail::screechPolynomialIntegral (1.0, r);
    c.screechPeriod = 2.0 * (c.screechHigh - c.screechLow);
    return c;
}

/** F with F' = reshapeAs<Type>. */
template <int Type>
inline double reshapeIntegral (double x, const ReshapeIntegralCoeffs& k) noexcept
{
    const auto& r = k.r;

    if constexpr (Type == chebyshevShape)
    {
        // (1 - a) x^2/2 + a (integral of T_k(clamp x) - T_k(0)); T_k is held
        // at its edge value past +-1.
        const double c = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
        const double held = (x - c) * (double) chebyshev (r.order, (float) c);
        return 0.5 * (double) r.dryShare * x * x
             + (double) r.amount * (adaa::chebyshevIntegral (r.order, c) + held - (double) r.orderAtZero * x);
    }
    else if constexpr (Type == waveFold)
    {
        const double g = r.foldGain;
        return adaa::triangleFoldIntegral (x * g) / g;
    }
    else if constexpr (Type == wrap)
    {
        // The sawtooth has no mean: r^2/2 of the wrapped value is periodic.
        const double g = r.wrapGain;
        const double v = x * g;
        const double w = v - 2.0 * std::floor ((v + 1.0) * 0.5);
        return 0.5 * w * w / g;
    }
    else if constexpr (Type == quantize)
    {
        return adaa::staircaseIntegral (x, (double) r.levels);
    }
    else if constexpr (Type == asymmetric)
    {
        const auto& logCosh = logCoshTable();
        if (x >= 0.0)
            return logCosh (x * (double) r.driveGain) / (double) r.driveGain;
        return 0.8 * logCosh (x * (double) r.negativeGain) / (double) r.negativeGain;
    }
    else if constexpr (Type == screech)
    {
        // The polynomial of a triangle: its integral climbs by one period's
        // worth per fold period (the even harmonics give it a mean) and
        // follows H up a rising edge and back down a falling one.
        const double g = r.driveGain;
        const double m = x * g + 1.0;
        const double periods = std::floor (m * 0.25);
        const double u = m - 4.0 * periods - 1.0;   // -1 <= u < 3
        const double within = u <= 1.0
            ? detail::screechPolynomialIntegral (u, r) - k.screechLow
            : 0.5 * k.screechPeriod + k.screechHigh - detail::screechPolynomialIntegral (2.0 - u, r);
        return (periods * k.screechPeriod + within) / g;
    }
    else
    {
        return -std::cos (k.sineRate * x) / k.sineRate;
    }
}

/** reshapeIntegral with the type chosen at run time (tests, measurements). */
double reshapeIntegral (int type, double x, float amount, float harmonics) noexcept;
} // namespace skarn::dsp::shape
