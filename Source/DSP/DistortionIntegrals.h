#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/CurveIntegralTable.h"
#include "DSP/DistortionShapes.h"

// The antiderivatives of the distortion's transfer functions, for the
// anti-aliased sample loop. Each is differentiated back to its curve in the
// tests; only differences of them are used, so constants are dropped.
namespace skarn::dsp::shape
{
/** Hard Clip and Rectify run at second order: their corners fold back the
    most, and first order leaves Hard Clip short of what the setting promises
    at 2x and 4x. Both are piecewise polynomials, so the second antiderivative
    is as cheap as the first. Diode and Fold too, which first order leaves
    short of 20 dB at 4x: Diode's two unequal halves meet at a kink at zero
    (its second antiderivative is read from a table), and Fold at full drive
    folds many times over. */
template <int Type>
inline constexpr int antiAliasingOrder = (Type == hardClip || Type == rectify || Type == diode || Type == fold) ? 2 : 1;

namespace detail
{
    inline double logCosh (double x) noexcept { return logCoshTable() (x); }
} // namespace detail

/** F with F' = distortAs<Type>; `levels` as there. */
template <int Type>
inline double distortionIntegral (double x, double levels) noexcept
{
    if constexpr (Type == hardClip)
    {
        return adaa::hardClipIntegral (x);
    }
    else if constexpr (Type == tube)
    {
        // x + e^-x above zero, e^0.7x / 0.49 - x / 0.7 below, each with the
        // constant that makes the halves meet at 0 (1 and 1 / 0.49) dropped
        // from both sides alike.
        return x >= 0.0 ? x + std::exp (-x) - 1.0 : std::exp (0.7 * x) / 0.49 - x / 0.7 - 1.0 / 0.49;
    }
    else if constexpr (Type == diode)
    {
        return x >= 0.0 ? detail::logCosh (x) : (0.62 / 1.45) * detail::logCosh (1.45 * x);
    }
    else if constexpr (Type == tanhCurve)
    {
        return detail::logCosh (x);
    }
    else if constexpr (Type == fold)
    {
        return adaa::triangleFoldIntegral (x);
    }
    else if constexpr (Type == sine)
    {
        constexpr double k = (double) 1.5707964f;
        return -adaa::cosine (k * x) / k;
    }
    else if constexpr (Type == rectify)
    {
        return 0.7 * x * std::fabs (x) - 0.7 * x;
    }
    else if constexpr (Type == tape)
    {
        return tapeIntegralTable() (x);
    }
    else if constexpr (Type == bitCrush)
    {
        return adaa::staircaseIntegral (x, levels);
    }
    else
    {
        // c^2/2 - c^4/27 inside +-1.5 (0.9375 at the edge), then slope 1.
        const double a = std::fabs (x);
        return a <= 1.5 ? 0.5 * x * x - x * x * x * x / 27.0 : a - 0.5625;
    }
}

/** The antiderivative of distortionIntegral<Type>, for the second-order curves. */
template <int Type>
inline double distortionIntegral2 (double x) noexcept
{
    static_assert (antiAliasingOrder<Type> == 2);
    if constexpr (Type == rectify)
        return (0.7 / 3.0) * x * x * std::fabs (x) - 0.35 * x * x;
    else if constexpr (Type == diode)
        return x >= 0.0 ? logCoshIntegralTable() (x) : (0.62 / (1.45 * 1.45)) * logCoshIntegralTable() (1.45 * x);
    else if constexpr (Type == fold)
        return adaa::triangleFoldIntegral2 (x);
    else
        return adaa::hardClipIntegral2 (x);
}

/** distortionIntegral with the type chosen at run time (tests, measurements). */
double distortionIntegral (int type, double x, float drive) noexcept;
} // namespace skarn::dsp::shape
