#pragma once

#include <cmath>

// The wave shaper's seven memoryless functions, in single precision. The
// audio loop, the silence offset and the drawn curve share these kernels, so
// the three always agree to the last bit.
namespace skarn::dsp::shape
{
enum ShaperType : int
{
    sineFold = 0,
    chebyshevShape,
    waveFold,
    wrap,
    quantize,
    asymmetric,
    screech
};

inline constexpr int numShaperTypes = 7;

/** An unknown type (an old or damaged session) sounds like the default. */
constexpr int shaperTypeOrDefault (int type) noexcept
{
    return (type >= 0 && type < numShaperTypes) ? type : sineFold;
}

/** Chebyshev polynomial of the first kind, T_k(c), by the recurrence
    T_0 = 1, T_1 = c, T_(j+1) = 2c T_j - T_(j-1). For |c| <= 1 it is
    cos(k acos c): a full-scale sine in gives its k-th harmonic out. */
inline float chebyshev (int k, float c) noexcept
{
    if (k <= 0)
        return 1.0f;

    const float twoC = 2.0f * c;
    float previous = 1.0f;
    float current = c;
    for (int j = 1; j < k; ++j)
    {
        const float next = twoC * current - previous;
        previous = current;
        current = next;
    }
    return current;
}

/** Harmonic order from the harmonics control: nearest(10 h) + 2, so 2 at
    h = 0 up to 12 at h = 1 (halves round away from zero). Kept within 2..12
    for any h, so the recurrence can never run away. */
inline int chebyshevOrder (float harmonics) noexcept
{
    const float r = std::round (10.0f * harmonics);
    if (! (r >= 0.0f))
        return 2;
    return (r > 10.0f ? 10 : (int) r) + 2;
}

/** Everything in the shaping functions that depends only on amount and
    harmonics, worked out once per block instead of once per sample. Each
    value is the very sub-expression the per-sample formula would compute. */
struct ReshapeCoeffs
{
    float amount = 0.0f;
    float sineGain = 1.0f;      // 1 + a (1 + 5h)
    float foldGain = 1.0f;      // 1 + a (1 + 7h)
    float wrapGain = 1.0f;      // 1 + a (1 + 6h)
    float levels = 25.0f;       // 1 + 24 (1 - a)(0.25 + 0.75 (1 - h))
    float driveGain = 1.0f;     // 1 + 4a (asymmetric positive side, screech)
    float negativeGain = 1.0f;  // 1 + 4a (0.25 + 0.75h)
    float dryShare = 1.0f;      // 1 - a
    float foldShare = 1.0f;     // 1 - 0.55a
    float harmonicShare = 0.0f; // 0.55a
    int order = 2;              // Chebyshev k
    float orderAtZero = -1.0f;  // T_k(0)
};

inline ReshapeCoeffs makeReshapeCoeffs (float a, float h) noexcept
{
    ReshapeCoeffs r;
    r.amount = a;
    r.sineGain = 1.0f + a * (1.0f + 5.0f * h);
    r.foldGain = 1.0f + a * (1.0f + 7.0f * h);
    r.wrapGain = 1.0f + a * (1.0f + 6.0f * h);
    r.levels = 1.0f + 24.0f * (1.0f - a) * (0.25f + 0.75f * (1.0f - h));
    r.driveGain = 1.0f + 4.0f * a;
    r.negativeGain = 1.0f + 4.0f * a * (0.25f + 0.75f * h);
    r.dryShare = 1.0f - a;
    r.foldShare = 1.0f - 0.55f * a;
    r.harmonicShare = 0.55f * a;
    r.order = chebyshevOrder (h);
    r.orderAtZero = chebyshev (r.order, 0.0f);
    return r;
}

namespace detail
{
    inline float clampShaper (float x, float lo, float hi) noexcept { return x < lo ? lo : (hi < x ? hi : x); }

    // Triangle of period 4 through (-1, -1), (1, 1): equal to v on -1..1.
    inline float triangleFold (float v) noexcept
    {
        const float t = (v + 1.0f) * 0.25f;
        return 4.0f * std::fabs (t - std::floor (t + 0.5f)) - 1.0f;
    }
} // namespace detail

/** One shaping function with its type fixed at compile time, so the audio
    loop carries no per-sample switch. */
template <int Type>
inline float reshapeAs (float x, const ReshapeCoeffs& r) noexcept
{
    if constexpr (Type == chebyshevShape)
    {
        // T_k(0) is subtracted so that silence stays silent.
        const float c = detail::clampShaper (x, -1.0f, 1.0f);
        return x * r.dryShare + r.amount * (chebyshev (r.order, c) - r.orderAtZero);
    }
    else if constexpr (Type == waveFold)
    {
        return detail::triangleFold (x * r.foldGain);
    }
    else if constexpr (Type == wrap)
    {
        // Sawtooth wrap into -1..1, like an integer overflow.
        const float v = x * r.wrapGain;
        return v - 2.0f * std::floor ((v + 1.0f) * 0.5f);
    }
    else if constexpr (Type == quantize)
    {
        const float c = detail::clampShaper (x, -1.0f, 1.0f);
        return std::round (c * r.levels) / r.levels;
    }
    else if constexpr (Type == asymmetric)
    {
        return x >= 0.0f ? std::tanh (x * r.driveGain) : 0.8f * std::tanh (x * r.negativeGain);
    }
    else if constexpr (Type == screech)
    {
        // A fold, then Chebyshev harmonics of the folded wave on top (no
        // T_k(0) correction: the stage's silence offset takes care of it).
        const float f = detail::triangleFold (x * r.driveGain);
        const float y = f * r.foldShare + r.harmonicShare * chebyshev (r.order, detail::clampShaper (f, -1.0f, 1.0f));
        return detail::clampShaper (y, -1.6f, 1.6f);
    }
    else
    {
        return std::sin (1.5707964f * x * r.sineGain);
    }
}

/** The shaping function of `type` at x, with amount a and harmonics h. */
float reshape (int type, float x, float amount, float harmonics) noexcept;

/** The same with the per-block values already worked out. */
float reshape (int type, float x, const ReshapeCoeffs& r) noexcept;
} // namespace skarn::dsp::shape
