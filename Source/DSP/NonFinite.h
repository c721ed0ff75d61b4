#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

// Infinite and NaN samples: a host may pass them in from a plug-in upstream,
// and a stage pushed far enough can make one. Once inside a recursive filter
// they stay there for good, so the engine finds them cheaply and removes them.
namespace skarn::dsp
{
/** True when no sample is infinite or NaN. Branch-free and vectorisable, and
    exact under any floating-point mode: adding one exponent step to |bits|
    carries into the sign bit exactly when the exponent field is all ones. */
inline bool allFinite (const float* x, int numSamples) noexcept
{
    std::uint32_t flags = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        flags |= (bits & 0x7fffffffu) + 0x00800000u;
    }
    return (flags & 0x80000000u) == 0;
}

/** The largest magnitude among the samples, or infinity when any of them is
    infinite or NaN. One vectorisable pass: the magnitudes of floats order
    like their bit patterns read as integers, and NaN sorts above infinity. */
inline float peakMagnitude (const float* x, int numSamples) noexcept
{
    std::uint32_t largest = 0;
    for (int i = 0; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, x + i, sizeof (bits));
        largest = std::max (largest, bits & 0x7fffffffu);
    }

    if (largest >= 0x7f800000u)
        return std::numeric_limits<float>::infinity();

    float peak;
    std::memcpy (&peak, &largest, sizeof (peak));
    return peak;
}

/** Sets every infinite or NaN sample to 0 and returns whether there was one.
    Costs one read of the samples when all are finite. */
inline bool zeroNonFinite (float* x, int numSamples) noexcept
{
    if (allFinite (x, numSamples))
        return false;

    for (int i = 0; i < numSamples; ++i)
        if (! allFinite (x + i, 1))
            x[i] = 0.0f;
    return true;
}
} // namespace skarn::dsp
