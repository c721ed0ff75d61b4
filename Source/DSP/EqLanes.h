#pragma once

// The EQ's per-sample kernel, written once over a "lanes" type that holds one
// channel (a double) or, on SSE2, two channels side by side (a __m128d).
// Lane-wise IEEE arithmetic rounds exactly like the scalar code, so both
// produce the same samples. The stereo form is spelled out with intrinsics
// rather than left to the auto-vectoriser, which at -O3 has been seen to drop
// the rounding to single precision between sections when it pairs channels.

#include <cstddef>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
 #include <emmintrin.h>
 #define SKARN_EQ_HAS_SSE2 1
#else
 #define SKARN_EQ_HAS_SSE2 0
#endif

namespace skarn::dsp::eqlanes
{
struct Mono
{
    using V = double;
    static constexpr std::size_t width = 1;

    static V splat (double v) noexcept { return v; }
    static V mul (V a, V b) noexcept { return a * b; }
    static V add (V a, V b) noexcept { return a + b; }
    static V sub (V a, V b) noexcept { return a - b; }
    static V toFloatPrecision (V y) noexcept { return (double) (float) y; }

    static V load (float* const* io, int i) noexcept { return (double) io[0][i]; }
    static void store (float* const* io, int i, V x, float gain) noexcept { io[0][i] = (float) x * gain; }

    static V gather (const double* perChannel) noexcept { return perChannel[0]; }
    static void scatter (V v, double* perChannel) noexcept { perChannel[0] = v; }
};

#if SKARN_EQ_HAS_SSE2
struct StereoSse2
{
    using V = __m128d;
    static constexpr std::size_t width = 2;

    static V splat (double v) noexcept { return _mm_set1_pd (v); }
    static V mul (V a, V b) noexcept { return _mm_mul_pd (a, b); }
    static V add (V a, V b) noexcept { return _mm_add_pd (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_pd (a, b); }
    static V toFloatPrecision (V y) noexcept { return _mm_cvtps_pd (_mm_cvtpd_ps (y)); }

    static V load (float* const* io, int i) noexcept
    {
        return _mm_cvtps_pd (_mm_unpacklo_ps (_mm_load_ss (io[0] + i), _mm_load_ss (io[1] + i)));
    }

    static void store (float* const* io, int i, V x, float gain) noexcept
    {
        const auto y = _mm_mul_ps (_mm_cvtpd_ps (x), _mm_set1_ps (gain));
        _mm_store_ss (io[0] + i, y);
        _mm_store_ss (io[1] + i, _mm_shuffle_ps (y, y, 1));
    }

    static V gather (const double* perChannel) noexcept { return _mm_set_pd (perChannel[1], perChannel[0]); }

    static void scatter (V v, double* perChannel) noexcept
    {
        _mm_storel_pd (perChannel, v);
        _mm_storeh_pd (perChannel + 1, v);
    }
};
#endif

/** One biquad with its coefficients splatted across the lanes. */
template <typename L>
struct SectionWork
{
    typename L::V b0, b1, b2, a1, a2, z1, z2;
    int index;
};

/** One-pole RC low-pass: y = (1 - p) x + p y[n-1]. */
template <typename L>
struct OnePoleWork
{
    typename L::V oneMinusP, p, s;
};

// Transposed direct form II; the output is rounded to single precision
// before it feeds the next section.
template <typename L>
inline typename L::V runSection (SectionWork<L>& w, typename L::V x) noexcept
{
    const auto y = L::add (L::mul (w.b0, x), w.z1);
    w.z1 = L::add (L::sub (L::mul (w.b1, x), L::mul (w.a1, y)), w.z2);
    w.z2 = L::sub (L::mul (w.b2, x), L::mul (w.a2, y));
    return L::toFloatPrecision (y);
}

template <typename L>
inline typename L::V runOnePole (OnePoleWork<L>& f, typename L::V x) noexcept
{
    const auto y = L::add (L::mul (f.oneMinusP, x), L::mul (f.p, f.s));
    f.s = y;
    return y;
}

enum class Pole
{
    none,
    highPass, // outputs the input minus the one-pole low-pass
    lowPass
};

// One pass over the block: an optional one-pole, then work[begin .. end),
// then the gain. A long chain is run as several passes, each rounding its
// output to single precision in the buffer exactly as it would have been
// rounded between two sections anyway; a short chain per pass keeps enough
// samples in flight to hide the latency of each section's recursion.
template <typename L, Pole pole>
void runPass (OnePoleWork<L>& onePole, SectionWork<L>* work, int begin, int end,
              float* const* io, int numSamples, float gain) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        auto x = L::load (io, i);

        if constexpr (pole == Pole::highPass)
            x = L::toFloatPrecision (L::sub (x, runOnePole (onePole, x)));
        else if constexpr (pole == Pole::lowPass)
            x = L::toFloatPrecision (runOnePole (onePole, x));

        for (int k = begin; k < end; ++k)
            x = runSection (work[k], x);

        L::store (io, i, x, gain);
    }
}

template <typename L>
void runPass (Pole pole, OnePoleWork<L>& onePole, SectionWork<L>* work, int begin, int end,
              float* const* io, int numSamples, float gain) noexcept
{
    switch (pole)
    {
        case Pole::highPass: runPass<L, Pole::highPass> (onePole, work, begin, end, io, numSamples, gain); break;
        case Pole::lowPass:  runPass<L, Pole::lowPass> (onePole, work, begin, end, io, numSamples, gain); break;
        case Pole::none:     runPass<L, Pole::none> (onePole, work, begin, end, io, numSamples, gain); break;
    }
}
} // namespace skarn::dsp::eqlanes
