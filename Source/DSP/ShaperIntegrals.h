#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/CurveIntegralTable.h"
#include "DSP/WaveShapes.h"

// The antiderivatives of the wave shaper's functions, for the anti-aliased
// sample loop. Only their differences are used, so constants are dropped.
namespace skarn::dsp::shape
{
/** Wave Fold, Wrap and Asymmetric run at second order: first order takes
    less than 20 dB off them at 4x (the corners and jumps, and Asymmetric's
    kink at zero where its unequal halves meet). The first two have closed
    second antiderivatives, the last reads a table. */
template <int Type>
inline constexpr int shaperAntiAliasingOrder = (Type == waveFold || Type == wrap || Type == asymmetric) ? 2 : 1;

/** Wrap is of second order only from this processing rate on (4x of 44.1
    kHz and up). Below it, at 2x, the second order's wider kernel moves the
    weakest of a low note's dense harmonics below 10 kHz by more than half a
    decibel against the setting off; first order keeps them within it. */
inline constexpr double wrapSecondOrderRate = 150000.0;

/** The per-block values the antiderivatives need beyond ReshapeCoeffs. */
struct ReshapeIntegralCoeffs
{
    ReshapeCoeffs r;
    double sineRate = 1.5707964;   // d/dx of the sine fold's phase
    double screechLow = 0.0;       // H(-1) of the screech's folded polynomial
    double screechHigh = 0.0;      // H(1)
    double screechPeriod = 0.0;    // the screech's integral over one fold period

    // adaa::chebyshevIntegral (order, c) as a polynomial, E(c^2) + c O(c^2):
    // a fixed number of multiply-adds per sample, which vectorises, instead
    // of a recurrence as long as the order.
    double chebyshevEven[7] {};
    double chebyshevOdd[7] {};
    double heldLow = 1.0, heldHigh = 1.0;   // T_k(-1) and T_k(1), held past the clamp
};

namespace detail
{
    inline double chebyshevIntegralPolynomial (double c, const ReshapeIntegralCoeffs& k) noexcept
    {
        const double q = c * c;
        double even = k.chebyshevEven[6], odd = k.chebyshevOdd[6];
        for (int j = 5; j >= 0; --j)
        {
            even = even * q + k.chebyshevEven[j];
            odd = odd * q + k.chebyshevOdd[j];
        }
        return even + c * odd;
    }

    // The coefficients of T_(k+1) / 2(k+1) - T_(k-1) / 2(k-1), 2 <= k <= 12,
    // split by the parity of the power.
    inline void makeChebyshevIntegralPolynomial (int order, ReshapeIntegralCoeffs& k) noexcept
    {
        constexpr int terms = 14;   // up to T_13
        double t[terms][terms] {};
        t[0][0] = 1.0;
        t[1][1] = 1.0;
        for (int j = 2; j < terms; ++j)
            for (int d = 0; d < terms; ++d)
                t[j][d] = (d > 0 ? 2.0 * t[j - 1][d - 1] : 0.0) - t[j - 2][d];

        const int o = order < 2 ? 2 : (order > 12 ? 12 : order);
        for (int d = 0; d < terms; ++d)
        {
            const double a = t[o + 1][d] / (2.0 * (o + 1)) - t[o - 1][d] / (2.0 * (o - 1));
            (d % 2 == 0 ? k.chebyshevEven : k.chebyshevOdd)[d / 2] = a;
        }
    }

    // H(u), the antiderivative of the screech's polynomial of the fold,
    // u (1 - 0.55a) + 0.55a T_k(u), for |u| <= 1 (its clamp never acts there).
    inline double screechPolynomialIntegral (double u, const ReshapeIntegralCoeffs& k) noexcept
    {
        return 0.5 * (double) k.r.foldShare * u * u + (double) k.r.harmonicShare * chebyshevIntegralPolynomial (u, k);
    }
} // namespace detail

inline ReshapeIntegralCoeffs makeReshapeIntegralCoeffs (const ReshapeCoeffs& r) noexcept
{
    ReshapeIntegralCoeffs c;
    c.r = r;
    c.sineRate = (double) 1.5707964f * (double) r.sineGain;
    detail::makeChebyshevIntegralPolynomial (r.order, c);
    c.heldLow = (double) chebyshev (r.order, -1.0f);
    c.heldHigh = (double) chebyshev (r.order, 1.0f);
    c.screechLow = detail::screechPolynomialIntegral (-1.0, c);
    c.screechHigh = detail::screechPolynomialIntegral (1.0, c);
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
        const double held = (x - c) * (x < 0.0 ? k.heldLow : k.heldHigh);
        return 0.5 * (double) r.dryShare * x * x
             + (double) r.amount * (detail::chebyshevIntegralPolynomial (c, k) + held - (double) r.orderAtZero * x);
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
        const double w = v - 2.0 * adaa::floorOf ((v + 1.0) * 0.5);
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
        const double periods = adaa::floorOf (m * 0.25);
        const double u = m - 4.0 * periods - 1.0;   // -1 <= u < 3
        const double within = u <= 1.0
            ? detail::screechPolynomialIntegral (u, k) - k.screechLow
            : 0.5 * k.screechPeriod + k.screechHigh - detail::screechPolynomialIntegral (2.0 - u, k);
        return (periods * k.screechPeriod + within) / g;
    }
    else
    {
        return -adaa::cosine (k.sineRate * x) / k.sineRate;
    }
}

/** The antiderivative of reshapeIntegral<Type>, for the second-order functions. */
template <int Type>
inline double reshapeIntegral2 (double x, const ReshapeIntegralCoeffs& k) noexcept
{
    static_assert (shaperAntiAliasingOrder<Type> == 2);
    if constexpr (Type == waveFold)
    {
        const double g = k.r.foldGain;
        return adaa::triangleFoldIntegral2 (x * g) / (g * g);
    }
    else if constexpr (Type == asymmetric)
    {
        const auto& integral = logCoshIntegralTable();
        const double positive = k.r.driveGain, negative = k.r.negativeGain;
        return x >= 0.0 ? integral (x * positive) / (positive * positive)
                        : 0.8 * integral (x * negative) / (negative * negative);
    }
    else
    {
        // The wrapped value's w^2/2 has a mean of 1/6: x/6g, and
        // (w^3 - w)/6g^2, which is 0 at both ends of a wrap.
        const double g = k.r.wrapGain;
        const double v = x * g;
        const double w = v - 2.0 * adaa::floorOf ((v + 1.0) * 0.5);
        return x / (6.0 * g) + (w * w * w - w) / (6.0 * g * g);
    }
}

/** reshapeIntegral with the type chosen at run time (tests, measurements). */
double reshapeIntegral (int type, double x, float amount, float harmonics) noexcept;
} // namespace skarn::dsp::shape
