#pragma once

#include <cmath>

// Antiderivative anti-aliasing of a memoryless curve f. Instead of f at each
// sample, the stage outputs the mean of f over the straight line from the
// previous input to this one: (F(x[n]) - F(x[n-1])) / (x[n] - x[n-1]) with F
// an antiderivative of f (first order), or the same idea once more with the
// second antiderivative over the last three inputs (second order). A hard
// corner's harmonics above the processing rate's Nyquist then fold back far
// weaker, at the cost of a delay of half a sample (first order) or one
// sample (second order) at the processing rate and a gentle droop towards
// that Nyquist. All in double: the differences of F cancel most of its digits.
namespace skarn::dsp::adaa
{
/** The delay a first-order curve adds, in samples at the processing rate. */
inline constexpr double firstOrderDelay = 0.5;

/** Below this input step a difference quotient would be mostly rounding;
    the curve at the midpoint is then the mean to within f'' step^2 / 24. */
inline constexpr double firstOrderTolerance = 1.0e-3;

/** Second order divides twice, so it needs a larger step still. */
inline constexpr double secondOrderTolerance = 1.0e-3;

/** What a first-order curve keeps per channel between samples and blocks. */
struct FirstOrderMemory
{
    double x1 = 0.0;        // previous curve input
    double integral1 = 0.0; // F at x1 under the block's curve
};

/** One first-order step. `integral` is F, `curve` f (both of a double). */
template <typename Integral, typename Curve>
inline double firstOrderStep (double x, FirstOrderMemory& m, const Integral& integral, const Curve& curve) noexcept
{
    const double fx = integral (x);
    const double step = x - m.x1;
    const double y = std::fabs (step) > firstOrderTolerance ? (fx - m.integral1) / step
                                                            : curve (0.5 * (x + m.x1));
    m.x1 = x;
    m.integral1 = fx;
    return y;
}

/** What a second-order curve keeps per channel. */
struct SecondOrderMemory
{
    double x1 = 0.0, x2 = 0.0;   // the two previous curve inputs
    double integral2 = 0.0;      // F2 at x1
    double slope = 0.0;          // (F2(x1) - F2(x2)) / (x1 - x2), or its limit
};

template <typename Integral1, typename Integral2>
inline double secondDifference (double a, double b, double f2a, double f2b,
                                const Integral1& integral1, const Integral2&) noexcept
{
    const double step = a - b;
    return std::fabs (step) > secondOrderTolerance ? (f2a - f2b) / step : integral1 (0.5 * (a + b));
}

/** Recomputes the cached values from x1 and x2, for a curve that may have
    changed since the last block. */
template <typename Integral1, typename Integral2>
inline void refresh (SecondOrderMemory& m, const Integral1& integral1, const Integral2& integral2) noexcept
{
    m.integral2 = integral2 (m.x1);
    m.slope = secondDifference (m.x1, m.x2, m.integral2, integral2 (m.x2), integral1, integral2);
}

/** One second-order step; f, F1 and F2 of a double. */
template <typename Integral1, typename Integral2, typename Curve>
inline double secondOrderStep (double x, SecondOrderMemory& m, const Integral1& integral1,
                               const Integral2& integral2, const Curve& curve) noexcept
{
    const double f2x = integral2 (x);
    const double slope = secondDifference (x, m.x1, f2x, m.integral2, integral1, integral2);
    const double span = x - m.x2;

    double y;
    if (std::fabs (span) > secondOrderTolerance)
    {
        y = 2.0 * (slope - m.slope) / span;
    }
    else
    {
        // x[n] and x[n-2] nearly meet: the same kernel taken around their
        // midpoint, or the curve itself when all three inputs nearly meet.
        const double mid = 0.5 * (x + m.x2);
        const double delta = mid - m.x1;
        y = std::fabs (delta) > secondOrderTolerance
              ? 2.0 / delta * (integral1 (mid) + (m.integral2 - integral2 (mid)) / delta)
              : curve (0.5 * (mid + m.x1));
    }

    m.x2 = m.x1;
    m.x1 = x;
    m.integral2 = f2x;
    m.slope = slope;
    return y;
}

//==============================================================================
// The same steps over a run of inputs, in passes: F of every input, then all
// the quotients, then the rare near-equal steps once more by their fallback.
// Each pass is a short loop the compiler keeps in registers and, where F has
// no table to read, vectorises; the quotients no longer wait on a branch per
// sample. Every output is bit for bit what the single steps above give.

/** First order over x[1..n]; x[0] is the previous input and f[0] its F.
    Writes f[1..n] and the curve's outputs y[0..n-1]. */
template <typename Integral, typename Curve>
inline void firstOrderRun (const double* x, double* f, double* y, int n, const Integral& integral,
                           const Curve& curve) noexcept
{
    for (int i = 1; i <= n; ++i)
        f[i] = integral (x[i]);

    // Divided whatever the step (a zero step gives an infinity or a NaN, at
    // most a flag), the near steps only counted: a loop without a branch is
    // one the compiler vectorises. A NaN step counts as near, as above.
    double near = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double step = x[i + 1] - x[i];
        y[i] = (f[i + 1] - f[i]) / step;
        near += std::fabs (step) > firstOrderTolerance ? 0.0 : 1.0;
    }

    if (near > 0.0)
        for (int i = 0; i < n; ++i)
            if (! (std::fabs (x[i + 1] - x[i]) > firstOrderTolerance))
                y[i] = curve (0.5 * (x[i + 1] + x[i]));
}

/** Second order over x[2..n+1]; x[0] and x[1] are the two previous inputs,
    f2[1] is F2 at x[1] and s[1] the slope between x[0] and x[1]. Writes
    f2[2..n+1], s[2..n+1] and the curve's outputs y[0..n-1]. */
template <typename Integral1, typename Integral2, typename Curve>
inline void secondOrderRun (const double* x, double* f2, double* s, double* y, int n, const Integral1& integral1,
                            const Integral2& integral2, const Curve& curve) noexcept
{
    const int end = n + 2;
    for (int i = 2; i < end; ++i)
        f2[i] = integral2 (x[i]);

    double near = 0.0;
    for (int i = 2; i < end; ++i)
    {
        const double step = x[i] - x[i - 1];
        s[i] = (f2[i] - f2[i - 1]) / step;
        near += std::fabs (step) > secondOrderTolerance ? 0.0 : 1.0;
    }
    if (near > 0.0)
        for (int i = 2; i < end; ++i)
            if (! (std::fabs (x[i] - x[i - 1]) > secondOrderTolerance))
                s[i] = integral1 (0.5 * (x[i] + x[i - 1]));

    near = 0.0;
    for (int i = 2; i < end; ++i)
    {
        const double span = x[i] - x[i - 2];
        y[i - 2] = 2.0 * (s[i] - s[i - 1]) / span;
        near += std::fabs (span) > secondOrderTolerance ? 0.0 : 1.0;
    }
    for (int i = 2; i < end && near > 0.0; ++i)
    {
        if (std::fabs (x[i] - x[i - 2]) > secondOrderTolerance)
            continue;
        // As in secondOrderStep: the kernel around the outer inputs'
        // midpoint, or the curve itself when all three nearly meet.
        const double mid = 0.5 * (x[i] + x[i - 2]);
        const double delta = mid - x[i - 1];
        y[i - 2] = std::fabs (delta) > secondOrderTolerance
                     ? 2.0 / delta * (integral1 (mid) + (f2[i - 1] - integral2 (mid)) / delta)
                     : curve (0.5 * (mid + x[i - 1]));
    }
}

//==============================================================================
// Antiderivatives shared by several curves. Each is one antiderivative; the
// constant is whatever is convenient, as only differences are ever taken.

/** floor(v) without a library call, so that a loop over it vectorises (the
    x86-64 baseline has no rounding instruction). Adding 1.5 * 2^52 rounds to
    a whole number; exact for |v| < 2^51, finite beyond, and NaN and the
    infinities come out as they went in. */
inline double floorOf (double v) noexcept
{
    constexpr double shift = 6755399441055744.0;
    const double r = (v + shift) - shift;
    return r > v ? r - 1.0 : r;
}

/** cos u without a library call, for the same reason: u less the nearest
    whole number n of half periods, then (-1)^n times the Taylor series to
    r^22, within 2e-17 on |r| <= pi / 2. Pi is taken in three parts, the first
    two of 30 bits, so that n times each is exact for |n| < 2^23 and the
    reduction loses nothing to rounding. */
inline double cosine (double u) noexcept
{
    constexpr double halfPeriodsPerUnit = 0.31830988618379067;   // 1 / pi
    constexpr double piHigh = 3.141592651605606;
    constexpr double piMiddle = 1.9841871583270443e-09;
    constexpr double piLow = 1.034036596358821e-18;
    constexpr double shift = 6755399441055744.0;
    const double n = (u * halfPeriodsPerUnit + shift) - shift;
    const double r = ((u - n * piHigh) - n * piMiddle) - n * piLow;
    const double q = r * r;
    const double odd = n - 2.0 * floorOf (0.5 * n);   // 0 or 1

    // 1 - q/2! + q^2/4! - ... - q^11/22!, by Horner from the top.
    constexpr double c[] { 1.0, -1.0 / 2.0, 1.0 / 24.0, -1.0 / 720.0, 1.0 / 40320.0, -1.0 / 3628800.0,
                           1.0 / 479001600.0, -1.0 / 87178291200.0, 1.0 / 20922789888000.0,
                           -1.0 / 6402373705728000.0, 1.0 / 2432902008176640000.0,
                           -1.0 / 1124000727777607680000.0 };
    double sum = c[11];
    for (int k = 10; k >= 0; --k)
        sum = sum * q + c[k];
    return (1.0 - 2.0 * odd) * sum;
}

/** Of clamp(x, -1, 1). */
inline double hardClipIntegral (double x) noexcept
{
    const double a = std::fabs (x);
    return a <= 1.0 ? 0.5 * x * x : a - 0.5;
}

/** Of hardClipIntegral: x^3/6 inside, continuing with matching slopes outside. */
inline double hardClipIntegral2 (double x) noexcept
{
    const double a = std::fabs (x);
    if (a <= 1.0)
        return x * x * x / 6.0;
    return std::copysign (0.5 * x * x + 1.0 / 6.0, x) - 0.5 * x;
}

/** Of the triangle of period 4 that equals x on -1..1. The triangle has no
    mean, so this is periodic too: one period's quadratic pieces suffice. */
inline double triangleFoldIntegral (double v) noexcept
{
    const double m = v + 1.0;
    const double r = m - 4.0 * floorOf (m * 0.25) - 1.0;   // -1 <= r < 3
    return r <= 1.0 ? 0.5 * r * r : 2.0 * r - 0.5 * r * r - 1.0;
}

/** Of triangleFoldIntegral. That has a mean of 1/2 over a period, so this
    is v / 2 plus a periodic part: r^3/6 - r/2 on the rising edge and
    r^2 - r^3/6 - 3r/2 + 1/3 on the falling one, which meet at r = 1 and
    across the period's ends. */
inline double triangleFoldIntegral2 (double v) noexcept
{
    const double m = v + 1.0;
    const double r = m - 4.0 * floorOf (m * 0.25) - 1.0;   // -1 <= r < 3
    const double r2 = r * r;
    const double periodic = r <= 1.0 ? r * r2 / 6.0 - 0.5 * r : r2 - r * r2 / 6.0 - 1.5 * r + 1.0 / 3.0;
    return 0.5 * v + periodic;
}

/** Of the staircase round(clamp(x, -1, 1) L) / L (halves away from zero):
    with k the step x is on, k x / L - k^2 / 2L^2, which meets itself at
    every step edge; flat steps beyond +-1 continue linearly. */
inline double staircaseIntegral (double x, double levels) noexcept
{
    const double a = std::fabs (x);
    const double c = a < 1.0 ? a : 1.0;
    const double k = floorOf (c * levels + 0.5);   // c >= 0: halves away from zero
    const double inside = k * c / levels - 0.5 * k * k / (levels * levels);
    return inside + (a - c) * k / levels;
}

/** Of the Chebyshev polynomial T_k (k >= 2): T_(k+1) / 2(k+1) - T_(k-1) / 2(k-1). */
inline double chebyshevIntegral (int k, double c) noexcept
{
    const double twoC = 2.0 * c;
    double previous = 1.0, current = c;   // T_0, T_1
    double below = 1.0;
    for (int j = 1; j <= k; ++j)
    {
        const double next = twoC * current - previous;
        previous = current;
        current = next;
        if (j == k - 2)
            below = current;   // T_(k-1)
    }
    if (k == 2)
        below = c;
    // current is T_(k+1)
    return current / (2.0 * (k + 1)) - below / (2.0 * (k - 1));
}
} // namespace skarn::dsp::adaa
