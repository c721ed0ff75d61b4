#pragma once

// The wave shaper's sample loops, shared by its two sources: the plain
// functions are compiled in WaveShaperStage.cpp, the anti-aliased ones in
// WaveShaperStageSmooth.cpp, which alone is built without -ftrapping-math
// (see Source/CMakeLists.txt). Include nowhere else.

#include "DSP/ShaperIntegrals.h"
#include "DSP/WaveShaperStage.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
struct WaveShaperStage::BlockConstants
{
    shape::ReshapeCoeffs coeffs;
    float shift, dcOffset, dcCoeff, mix, dry, outGain;
};

template <int Type, bool Smooth, int N, int Order>
void WaveShaperStage::run (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    constexpr auto n = (size_t) N;
    float x1[n], y1[n];
    for (int c = 0; c < N; ++c)
    {
        x1[c] = ch[c].dcX1;
        y1[c] = ch[c].dcY1;
    }

    constexpr bool secondOrder = Order == 2;
    [[maybe_unused]] adaa::FirstOrderMemory m[n];
    [[maybe_unused]] adaa::SecondOrderMemory m2[n];
    [[maybe_unused]] shape::ReshapeIntegralCoeffs ik;
    if constexpr (Smooth)
    {
        // The function may have changed since the last block: the previous
        // inputs' antiderivatives are taken again under this block's.
        ik = shape::makeReshapeIntegralCoeffs (k.coeffs);
        for (int c = 0; c < N; ++c)
        {
            if constexpr (secondOrder)
            {
                m2[c] = ch[c].curve2;
                adaa::refresh (m2[c], [&ik] (double u) { return shape::reshapeIntegral<Type> (u, ik); },
                               [&ik] (double u) { return shape::reshapeIntegral2<Type> (u, ik); });
            }
            else
            {
                m[c] = ch[c].curve;
                m[c].integral1 = shape::reshapeIntegral<Type> (m[c].x1, ik);
            }
        }
    }
    // The channels are interleaved in one loop: their DC blockers are
    // independent recursions the CPU can overlap.
    if constexpr (Smooth)
    {
        // The anti-aliased function runs a chunk at a time in a pass of its
        // own (adaa::firstOrderRun), ahead of the DC blockers and the mix.
        const auto integral = [&ik] (double u) { return shape::reshapeIntegral<Type> (u, ik); };
        const auto curve = [&k] (double u) { return (double) shape::reshapeAs<Type> ((float) u, k.coeffs); };
        constexpr int chunk = 64;
        constexpr int lead = secondOrder ? 2 : 1;   // earlier inputs ahead of each run
        constexpr auto width = (size_t) (chunk + lead);
        double in[n][width], f[n][width], slope[n][width], shaped[n][(size_t) chunk];

        for (int start = 0; start < numSamples; start += chunk)
        {
            const int len = std::min (chunk, numSamples - start);
            for (int c = 0; c < N; ++c)
            {
                for (int i = 0; i < len; ++i)
                    in[c][i + lead] = (double) (io[c][start + i] + k.shift);

                if constexpr (secondOrder)
                {
                    in[c][0] = m2[c].x2;
                    in[c][1] = m2[c].x1;
                    f[c][1] = m2[c].integral2;
                    slope[c][1] = m2[c].slope;
                    adaa::secondOrderRun (in[c], f[c], slope[c], shaped[c], len, integral,
                                          [&ik] (double u) { return shape::reshapeIntegral2<Type> (u, ik); }, curve);
                    m2[c].x2 = in[c][len];
                    m2[c].x1 = in[c][len + 1];
                    m2[c].integral2 = f[c][len + 1];
                    m2[c].slope = slope[c][len + 1];
                }
                else
                {
                    in[c][0] = m[c].x1;
                    f[c][0] = m[c].integral1;
                    adaa::firstOrderRun (in[c], f[c], shaped[c], len, integral, curve);
                    m[c].x1 = in[c][len];
                    m[c].integral1 = f[c][len];
                }
            }

            for (int i = 0; i < len; ++i)
            {
                for (int c = 0; c < N; ++c)
                {
                    const float x = io[c][start + i];
                    const float s = (float) shaped[c][i] - k.dcOffset;
                    const float d = k.dcCoeff * y1[c] + (s - x1[c]);
                    x1[c] = s;
                    y1[c] = d;
                    io[c][start + i] = (x * k.dry + d * k.mix) * k.outGain;
                }
            }
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
        {
            for (int c = 0; c < N; ++c)
            {
                const float x = io[c][i];
                const float s = shape::reshapeAs<Type> (x + k.shift, k.coeffs) - k.dcOffset;

                const float d = k.dcCoeff * y1[c] + (s - x1[c]);
                x1[c] = s;
                y1[c] = d;

                // Unlike the distortion, the output gain scales the dry part too.
                io[c][i] = (x * k.dry + d * k.mix) * k.outGain;
            }
        }
    }

    for (int c = 0; c < N; ++c)
    {
        ch[c].dcX1 = x1[c];
        ch[c].dcY1 = y1[c];
        if constexpr (Smooth)
        {
            ch[c].curve = m[c];
            ch[c].curve2 = m2[c];
        }
    }
}

template <bool Smooth, int N>
void WaveShaperStage::dispatch (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    switch (shape::shaperTypeOrDefault (type))
    {
        case shape::chebyshevShape: run<shape::chebyshevShape, Smooth, N> (io, ch, numSamples, k); break;
        case shape::waveFold:       run<shape::waveFold, Smooth, N> (io, ch, numSamples, k); break;
        case shape::wrap:
            if (sampleRate >= shape::wrapSecondOrderRate)
                run<shape::wrap, Smooth, N> (io, ch, numSamples, k);
            else
                run<shape::wrap, Smooth, N, 1> (io, ch, numSamples, k);
            break;
        case shape::quantize:       run<shape::quantize, Smooth, N> (io, ch, numSamples, k); break;
        case shape::asymmetric:     run<shape::asymmetric, Smooth, N> (io, ch, numSamples, k); break;
        case shape::screech:        run<shape::screech, Smooth, N> (io, ch, numSamples, k); break;
        case shape::sineFold:
        default:                    run<shape::sineFold, Smooth, N> (io, ch, numSamples, k); break;
    }
}

} // namespace skarn::dsp
