#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

namespace skarn::dsp
{
/** A few values that glide together, in straight lines, to new targets over
    a fixed number of samples: what keeps a gain, a mix or a drive that jumps
    between two blocks from clicking.

    When a target changes every value restarts from where it is towards its
    own target over the full length; values whose target did not change have
    nowhere to go. The first targets after construction or primeNext() are
    taken at once, so a fresh start does not glide in from stale values.
    Audio thread only; no allocation. T is double where a float's 24 bits
    are too coarse, as for a delay of thousands of samples. */
template <std::size_t K, typename T = float>
class LinearRamps
{
public:
    using Values = std::array<T, K>;

    void setLength (int samples) noexcept { length = std::max (1, samples); }

    /** Ends any glide at its target; the next setTargets() jumps instead of
        gliding. */
    void primeNext() noexcept
    {
        current = target;
        remaining = 0;
        primed = false;
    }

    void setTargets (const Values& newTargets) noexcept
    {
        if (! primed)
        {
            current = target = newTargets;
            remaining = 0;
            primed = true;
            return;
        }

        if (newTargets == target)
            return;

        target = newTargets;
        for (std::size_t k = 0; k < K; ++k)
            step[k] = (target[k] - current[k]) / (T) length;
        remaining = length;
    }

    bool isRamping() const noexcept { return remaining > 0; }
    int getRemaining() const noexcept { return remaining; }
    const Values& getTargets() const noexcept { return target; }

    /** Value k `samples` samples from now (1 is the next sample). Exactly
        the target once the ramp has got there. */
    T valueAfter (std::size_t k, int samples) const noexcept
    {
        return samples >= remaining ? target[k] : current[k] + step[k] * (T) samples;
    }

    void advance (int samples) noexcept
    {
        if (remaining <= 0)
            return;

        if (samples >= remaining)
        {
            current = target;
            remaining = 0;
            return;
        }

        for (std::size_t k = 0; k < K; ++k)
            current[k] += step[k] * (T) samples;
        remaining -= samples;
    }

private:
    Values current {}, target {}, step {};
    int length = 1;
    int remaining = 0;
    bool primed = false;
};

/** Every kind of stage glides its gain-like settings over the same time. */
inline constexpr double settingRampSeconds = 0.005;

inline int rampLengthAt (double rate, double seconds = settingRampSeconds) noexcept
{
    return std::max (1, (int) (seconds * rate + 0.5));
}

/** A filter whose design glides is redesigned this many times along the
    glide, whatever the rate: fine enough steps at the host rate (every 4
    samples at 48 kHz) without paying for a design every sample at 8x. */
inline constexpr int redesignsPerGlide = 240;

inline int redesignStep (int glideLength) noexcept
{
    return std::max (1, glideLength / redesignsPerGlide);
}
} // namespace skarn::dsp
