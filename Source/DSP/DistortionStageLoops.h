#pragma once

// The distortion stage's sample loops, shared by its two sources: the plain
// curves are compiled in DistortionStage.cpp, the anti-aliased ones in
// DistortionStageSmooth.cpp, which alone is built without -ftrapping-math
// (see Source/CMakeLists.txt). Include nowhere else.

#include "DSP/Designs.h"
#include "DSP/DistortionIntegrals.h"
#include "DSP/DistortionStage.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
namespace detail
{
    // One TDF-II step in double, as BiquadState::processDouble, on local state.
    inline double tdf2 (double x, const BiquadCoeffs& c, double& s1, double& s2) noexcept
    {
        const auto y = c.b0 * x + s1;
        s1 = c.b1 * x - c.a1 * y + s2;
        s2 = c.b2 * x - c.a2 * y;
        return y;
    }
} // namespace detail

struct DistortionStage::BlockConstants
{
    float driveGain, bias, levels, dcCoeff, compensation, mix, dry, outGain;
    const LinearRamps<numRamped>* ramps;   // read only while they glide
};

template <int Type, bool Ramp, bool Smooth, bool Shelves, int N>
void DistortionStage::run (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    constexpr auto n = (size_t) N;
    BiquadCoeffs lo[n], hi[n];
    double l1[n], l2[n], h1[n], h2[n];
    float x1[n], y1[n];

    for (int c = 0; c < N; ++c)
    {
        lo[c] = ch[c].lowShelf;
        hi[c] = ch[c].highShelf;
        l1[c] = ch[c].lowShelfState.s1;
        l2[c] = ch[c].lowShelfState.s2;
        h1[c] = ch[c].highShelfState.s1;
        h2[c] = ch[c].highShelfState.s2;
        x1[c] = ch[c].dcX1;
        y1[c] = ch[c].dcY1;
    }

    [[maybe_unused]] constexpr bool secondOrder = shape::antiAliasingOrder<Type> == 2;
    [[maybe_unused]] adaa::FirstOrderMemory m1[n];
    [[maybe_unused]] adaa::SecondOrderMemory m2[n];
    if constexpr (Smooth)
    {
        // The curve may have changed since the last block (type, crush
        // depth): the cached antiderivatives are taken again under this one.
        const auto levels = (double) k.levels;
        for (int c = 0; c < N; ++c)
        {
            m1[c] = ch[c].curve1;
            m2[c] = ch[c].curve2;
            if constexpr (secondOrder)
                adaa::refresh (m2[c], [levels] (double v) { return shape::distortionIntegral<Type> (v, levels); },
                               shape::distortionIntegral2<Type>);
            else
                m1[c].integral1 = shape::distortionIntegral<Type> (m1[c].x1, levels);
        }
    }

    // Work in short chunks: first the shelves of every channel, then the
    // curve. The shelf loop makes no library calls, so its double-precision
    // state stays in registers and the channels' recursions overlap; the
    // curve loop may call expf, tanhf or powf without spilling the filters.
    constexpr int chunk = 64;
    float shelved[n][(size_t) chunk];

    // The anti-aliased curve runs a chunk at a time in passes of its own
    // (adaa::firstOrderRun): the curve's inputs, then the curve, then the DC
    // blocker and the mix. A gliding crush depth moves the staircase under
    // every previous input, so that one glide keeps the step per sample.
    constexpr bool chunked = Smooth && ! (Ramp && Type == shape::bitCrush);
    constexpr int lead = secondOrder ? 2 : 1;   // earlier inputs ahead of each run
    [[maybe_unused]] double curveIn[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double integrals[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double slope[n][(size_t) (chunk + lead)];
    [[maybe_unused]] double curveOut[n][(size_t) chunk];

    // Held in locals: stores to the audio may alias the constants' record,
    // which would make the compiler read them again for every sample.
    const float steadyDrive = k.driveGain, steadyBias = k.bias, steadyLevels = k.levels;
    const float steadyCompensation = k.compensation, steadyMix = k.mix, steadyDry = k.dry, steadyOut = k.outGain;
    const float dcCoeff = k.dcCoeff;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int len = std::min (chunk, numSamples - start);

        if constexpr (Shelves)
        {
            for (int i = 0; i < len; ++i)
            {
                for (int c = 0; c < N; ++c)
                {
                    const auto u = (float) detail::tdf2 ((double) io[c][start + i], lo[c], l1[c], l2[c]);
                    shelved[c][i] = (float) detail::tdf2 ((double) u, hi[c], h1[c], h2[c]);
                }
            }
        }

        if constexpr (chunked)
        {
            for (int i = 0; i < len; ++i)
            {
                float driveGain = steadyDrive, bias = steadyBias;
                if constexpr (Ramp)
                {
                    driveGain = k.ramps->valueAfter (rampDrive, start + i + 1);
                    bias = k.ramps->valueAfter (rampBias, start + i + 1);
                }
                for (int c = 0; c < N; ++c)
                {
                    const float v = Shelves ? shelved[c][i] : io[c][start + i];
                    curveIn[c][(size_t) (i + lead)] = (double) (v * driveGain + bias);
                }
            }

            const double crush = steadyLevels;
            const auto integralOf = [crush] (double u) { return shape::distortionIntegral<Type> (u, crush); };
            const auto curveOf = [steadyLevels] (double u) { return (double) shape::distortAs<Type> ((float) u, steadyLevels); };
            for (int c = 0; c < N; ++c)
            {
                double* x = curveIn[c];
                if constexpr (secondOrder)
                {
                    x[0] = m2[c].x2;
                    x[1] = m2[c].x1;
                    integrals[c][1] = m2[c].integral2;
                    slope[c][1] = m2[c].slope;
                    adaa::secondOrderRun (x, integrals[c], slope[c], curveOut[c], len, integralOf,
                                          shape::distortionIntegral2<Type>, curveOf);
                    m2[c].x2 = x[len];
                    m2[c].x1 = x[len + 1];
                    m2[c].integral2 = integrals[c][len + 1];
                    m2[c].slope = slope[c][len + 1];
                }
                else
                {
                    x[0] = m1[c].x1;
                    integrals[c][0] = m1[c].integral1;
                    adaa::firstOrderRun (x, integrals[c], curveOut[c], len, integralOf, curveOf);
                    m1[c].x1 = x[len];
                    m1[c].integral1 = integrals[c][len];
                }
            }
        }

        for (int i = 0; i < len; ++i)
        {
            float driveGain = steadyDrive, bias = steadyBias, levels = steadyLevels, compensation = steadyCompensation;
            float mix = steadyMix, dry = steadyDry, outGain = steadyOut;

            if constexpr (Ramp)
            {
                const int j = start + i + 1;
                driveGain = k.ramps->valueAfter (rampDrive, j);
                bias = k.ramps->valueAfter (rampBias, j);
                levels = k.ramps->valueAfter (rampLevels, j);
                compensation = k.ramps->valueAfter (rampCompensation, j);
                mix = k.ramps->valueAfter (rampMix, j);
                dry = 1.0f - mix;
                outGain = k.ramps->valueAfter (rampOut, j);
            }

            for (int c = 0; c < N; ++c)
            {
                const float x = io[c][start + i];
                const float v = Shelves ? shelved[c][i] : x;

                const float s = v * driveGain + bias;
                float w;
                if constexpr (chunked)
                {
                    w = (float) curveOut[c][i];
                }
                else if constexpr (Smooth)
                {
                    const double crush = levels;
                    const auto integral = [crush] (double u) { return shape::distortionIntegral<Type> (u, crush); };
                    const auto curve = [levels] (double u) { return (double) shape::distortAs<Type> ((float) u, levels); };

                    if constexpr (secondOrder)
                    {
                        w = (float) adaa::secondOrderStep ((double) s, m2[c], integral, shape::distortionIntegral2<Type>, curve);
                    }
                    else
                    {
                        // A gliding crush depth moves the staircase under the
                        // previous input too.
                        if constexpr (Ramp && Type == shape::bitCrush)
                            m1[c].integral1 = integral (m1[c].x1);
                        w = (float) adaa::firstOrderStep ((double) s, m1[c], integral, curve);
                    }
                }
                else
                {
                    w = shape::distortAs<Type> (s, levels);
                }

                const float d = dcCoeff * y1[c] + (w - x1[c]);
                x1[c] = w;
                y1[c] = d;

                // The dry part is the input ahead of the tone filters.
                io[c][start + i] = (x * dry + d * compensation * mix) * outGain;
            }
        }
    }

    for (int c = 0; c < N; ++c)
    {
        if constexpr (Shelves)
        {
            ch[c].lowShelfState.s1 = l1[c];
            ch[c].lowShelfState.s2 = l2[c];
            ch[c].highShelfState.s1 = h1[c];
            ch[c].highShelfState.s2 = h2[c];
        }
        ch[c].dcX1 = x1[c];
        ch[c].dcY1 = y1[c];
        if constexpr (Smooth)
        {
            ch[c].curve1 = m1[c];
            ch[c].curve2 = m2[c];
        }
    }
}

template <bool Ramp, bool Smooth, bool Shelves, int N>
void DistortionStage::dispatch (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept
{
    switch (shape::distortionTypeOrDefault (settings.type))
    {
        case shape::hardClip:  run<shape::hardClip, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tube:      run<shape::tube, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::diode:     run<shape::diode, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tanhCurve: run<shape::tanhCurve, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::fold:      run<shape::fold, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::sine:      run<shape::sine, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::rectify:   run<shape::rectify, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::tape:      run<shape::tape, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::bitCrush:  run<shape::bitCrush, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
        case shape::softClip:
        default:               run<shape::softClip, Ramp, Smooth, Shelves, N> (io, ch, numSamples, k); break;
    }
}

template <bool Ramp, bool Smooth>
void DistortionStage::processAll (float* const* channelData, int count, int offset, int numSamples, bool shelves, const BlockConstants& k) noexcept
{
    int c = 0;
    for (; c + 1 < count; c += 2)
    {
        float* const pair[2] = { channelData[c] + offset, channelData[c + 1] + offset };
        if (shelves)
            dispatch<Ramp, Smooth, true, 2> (pair, &channels[(size_t) c], numSamples, k);
        else
            dispatch<Ramp, Smooth, false, 2> (pair, &channels[(size_t) c], numSamples, k);
    }

    if (c < count)
    {
        float* const single[1] = { channelData[c] + offset };
        if (shelves)
            dispatch<Ramp, Smooth, true, 1> (single, &channels[(size_t) c], numSamples, k);
        else
            dispatch<Ramp, Smooth, false, 1> (single, &channels[(size_t) c], numSamples, k);
    }
}

} // namespace skarn::dsp
