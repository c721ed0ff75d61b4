#pragma once

#include <cmath>

// The distortion stage's ten memoryless transfer functions. Everything runs in
// single precision with the float library functions: the audio loop, the level
// compensation and the drawn curve all go through the same kernels, so the
// curve on screen is exactly what the audio hears.
namespace skarn::dsp::shape
{
enum DistortionType : int
{
    softClip = 0,
    hardClip,
    tube,
    diode,
    tanhCurve,
    fold,
    sine,
    rectify,
    tape,
    bitCrush
};

inline constexpr int numDistortionTypes = 10;

/** An unknown type (an old or damaged session) sounds like the default curve. */
constexpr int distortionTypeOrDefault (int type) noexcept
{
    return (type >= 0 && type < numDistortionTypes) ? type : softClip;
}

/** Drive 0..1 spans 0 to +34 dB of gain ahead of the curve. */
float driveGain (float drive) noexcept;

/** Quantisation steps per unit of the bit crusher: 31 at no drive down to a
    single step (outputs -1, 0, 1) at full drive. */
inline float bitCrushLevels (float drive) noexcept
{
    if (drive < 0.0f)
        return 31.0f;
    return 1.0f + 30.0f * (1.0f - (drive < 1.0f ? drive : 1.0f));
}

namespace detail
{
    inline float clampTo (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }
} // namespace detail

/** One transfer function with its type fixed at compile time, so that the
    audio loop carries no per-sample switch. `levels` is bitCrushLevels(drive)
    and only matters to the bit crusher. */
template <int Type>
inline float distortAs (float x, float levels) noexcept
{
    if constexpr (Type == hardClip)
    {
        return detail::clampTo (x, -1.0f, 1.0f);
    }
    else if constexpr (Type == tube)
    {
        // Triode-like: soft towards +1, a longer, gentler run towards -1/0.7.
        return x >= 0.0f ? 1.0f - std::exp (-x) : (std::exp (0.7f * x) - 1.0f) / 0.7f;
    }
    else if constexpr (Type == diode)
    {
        // A diode pair with unequal forward voltages: the negative side clips
        // earlier and lower.
        return x >= 0.0f ? std::tanh (x) : 0.62f * std::tanh (1.45f * x);
    }
    else if constexpr (Type == tanhCurve)
    {
        return std::tanh (x);
    }
    else if constexpr (Type == fold)
    {
        // Triangle of period 4 that equals x on -1..1.
        const float t = (x + 1.0f) * 0.25f;
        return 4.0f * std::fabs (t - std::floor (t + 0.5f)) - 1.0f;
    }
    else if constexpr (Type == sine)
    {
        return std::sin (1.5707964f * x);
    }
    else if constexpr (Type == rectify)
    {
        // Full-wave rectifier, re-centred; the DC blocker removes what is left.
        return 1.4f * std::fabs (x) - 0.7f;
    }
    else if constexpr (Type == tape)
    {
        return x / std::pow (std::pow (std::fabs (x), 2.5f) + 1.0f, 0.4f);
    }
    else if constexpr (Type == bitCrush)
    {
        // std::round rounds halves away from zero.
        return std::round (detail::clampTo (x, -1.0f, 1.0f) * levels) / levels;
    }
    else
    {
        // Cubic soft clip that reaches +-1 with zero slope at +-1.5.
        const float c = detail::clampTo (x, -1.5f, 1.5f);
        return c - c * c * c / 6.75f;
    }
}

/** The transfer function of `type` at x; param is the stage's drive (0..1). */
float distort (int type, float x, float param) noexcept;

/** Level compensation: a swing of 0.5 above the bias point, before the drive
    gain, comes out as a swing of 0.5 whatever the drive. Falls back to 1 when
    the curve is flat there (no division by a vanishing swing). */
float levelCompensation (int type, float driveGainValue, float bias, float drive) noexcept;
} // namespace skarn::dsp::shape
