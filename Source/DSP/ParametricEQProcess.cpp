// The audio path of the EQ: per block, the sections that run are gathered
// with their states, run over the block, and their states put back.

#include "DSP/ParametricEQ.h"

#include "DSP/EqLanes.h"
#include "DSP/NonFinite.h"

#include <algorithm>
#include <functional>

// The sections must run exactly the arithmetic written here: a fused
// multiply-add would round differently, and a flat band would stop being an
// exact identity that may be skipped.
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

namespace skarn::dsp
{
namespace
{
constexpr int maxSectionsPerPass = 4;

// A section whose numerator equals its denominator (a band at 0 dB) maps any
// finite input to itself while its state is zero, and its state stays zero:
// y = x + 0, z1 = b1 x - a1 x + 0 = 0, z2 = b2 x - a2 x = 0.
bool isFlatAndAtRest (const ParametricEQ::Channel* group, std::size_t numCh, int index) noexcept
{
    const std::equal_to<double> same;
    const auto& c = group[0].sections[(size_t) index].coeffs;
    if (! (same (c.b0, 1.0) && same (c.b1, c.a1) && same (c.b2, c.a2)))
        return false;

    for (std::size_t ch = 0; ch < numCh; ++ch)
    {
        const auto& s = group[ch].sections[(size_t) index];
        if (! (same (s.z1, 0.0) && same (s.z2, 0.0)))
            return false;
    }
    return true;
}
} // namespace

void ParametricEQ::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto count = std::min (numChannels, (int) channels.size());
    if (! applied.on || channelData == nullptr || count < 1 || numSamples < 1)
        return;

    if (! glide.isRamping())
    {
        runGroups (channelData, count, 0, numSamples, design.outGain);
        return;
    }

    // Each step runs on the design of the point the glide reaches at its
    // end, so the last one runs on the target's own design. The output gain
    // moves every sample instead: a step of it would be a step of the signal.
    for (int start = 0; start < numSamples; start += glideStep)
    {
        const int len = std::min (glideStep, numSamples - start);
        const float fromGain = design.outGain;
        apply (settingsAfter (len));
        runGroups (channelData, count, start, len, 1.0f);

        const float toGain = design.outGain;
        const float slope = (toGain - fromGain) / (float) len;
        for (int c = 0; c < count; ++c)
        {
            float* data = channelData[c] + start;
            for (int i = 0; i < len; ++i)
                data[i] *= i + 1 < len ? fromGain + slope * (float) (i + 1) : toGain;
        }

        glide.advance (len);
    }
}

void ParametricEQ::runGroups (float* const* channelData, int count, int offset, int numSamples, float outGain) noexcept
{
    int c = 0;
   #if SKARN_EQ_HAS_SSE2
    for (; c + 1 < count; c += 2)
    {
        float* const io[2] = { channelData[c] + offset, channelData[c + 1] + offset };
        processGroup<eqlanes::StereoSse2> (&channels[(size_t) c], io, numSamples, outGain);
    }
   #endif

    for (; c < count; ++c)
    {
        float* const io[1] = { channelData[c] + offset };
        processGroup<eqlanes::Mono> (&channels[(size_t) c], io, numSamples, outGain);
    }
}

template <typename Lanes>
void ParametricEQ::processGroup (Channel* group, float* const* io, int numSamples, float outGain) noexcept
{
    using namespace eqlanes;
    constexpr auto width = Lanes::width;

    SectionWork<Lanes> work[numSections];
    int numWork = 0;

    auto add = [&] (int index)
    {
        const auto& coeffs = group[0].sections[(size_t) index].coeffs;
        double z1[width], z2[width];
        for (std::size_t c = 0; c < width; ++c)
        {
            z1[c] = group[c].sections[(size_t) index].z1;
            z2[c] = group[c].sections[(size_t) index].z2;
        }
        work[numWork++] = { Lanes::splat (coeffs.b0), Lanes::splat (coeffs.b1), Lanes::splat (coeffs.b2),
                            Lanes::splat (coeffs.a1), Lanes::splat (coeffs.a2),
                            Lanes::gather (z1), Lanes::gather (z2), index };
    };

    // Flat bands at rest are skipped only when the block holds no infinity
    // or NaN, which a running section would have taken into its state.
    bool anyFlat = false;
    for (int b = 0; b < EqSettings::numBands; ++b)
        anyFlat = anyFlat || (applied.bands[(size_t) b].on && isFlatAndAtRest (group, width, firstBandSection + b));

    bool maySkip = anyFlat;
    for (std::size_t c = 0; c < width && maySkip; ++c)
        maySkip = allFinite (io[c], numSamples);

    for (int k = 0; k < design.hpSections; ++k)
        add (k);

    for (int b = 0; b < EqSettings::numBands; ++b)
        if (applied.bands[(size_t) b].on && ! (maySkip && isFlatAndAtRest (group, width, firstBandSection + b)))
            add (firstBandSection + b);

    const int numBeforeLowPass = numWork;
    for (int k = 0; k < design.lpSections; ++k)
        add (firstLowPassSection + k);

    auto onePoleWork = [group] (OnePole Channel::* member)
    {
        double s[width];
        for (std::size_t c = 0; c < width; ++c)
            s[c] = (group[c].*member).state;
        const auto p = (group[0].*member).coeff;
        return OnePoleWork<Lanes> { Lanes::splat (1.0 - p), Lanes::splat (p), Lanes::gather (s) };
    };

    auto hp = onePoleWork (&Channel::highPass);
    auto lp = onePoleWork (&Channel::lowPass);

    // The low-pass one-pole sits between the bands and the low-pass
    // sections, so it starts a new stretch of sections; without it the whole
    // chain is one stretch. Each stretch is cut into the fewest passes of at
    // most maxSectionsPerPass, as evenly as possible.
    struct Stretch
    {
        Pole pole;
        OnePoleWork<Lanes>* onePole;
        int begin, end;
    };
    Stretch stretches[2] = { { design.hpOnePole ? Pole::highPass : Pole::none, &hp, 0, numWork },
                             { Pole::none, &lp, numWork, numWork } };
    if (design.lpOnePole)
    {
        stretches[0].end = numBeforeLowPass;
        stretches[1] = { Pole::lowPass, &lp, numBeforeLowPass, numWork };
    }

    const auto lastStretch = stretches[1].pole != Pole::none ? 1 : 0;
    for (int st = 0; st <= lastStretch; ++st)
    {
        const auto& stretch = stretches[st];
        const auto length = stretch.end - stretch.begin;
        if (length == 0 && stretch.pole == Pole::none && st != lastStretch)
            continue;

        const auto numPasses = std::max (1, (length + maxSectionsPerPass - 1) / maxSectionsPerPass);
        for (int pass = 0; pass < numPasses; ++pass)
        {
            const auto begin = stretch.begin + length * pass / numPasses;
            const auto end = stretch.begin + length * (pass + 1) / numPasses;
            const bool last = st == lastStretch && pass == numPasses - 1;
            runPass (pass == 0 ? stretch.pole : Pole::none, *stretch.onePole, work, begin, end,
                     io, numSamples, last ? outGain : 1.0f);
        }
    }

    for (int k = 0; k < numWork; ++k)
    {
        double z1[width], z2[width];
        Lanes::scatter (work[k].z1, z1);
        Lanes::scatter (work[k].z2, z2);
        for (std::size_t c = 0; c < width; ++c)
        {
            auto& section = group[c].sections[(size_t) work[k].index];
            section.z1 = z1[c];
            section.z2 = z2[c];
        }
    }

    double hpState[width], lpState[width];
    Lanes::scatter (hp.s, hpState);
    Lanes::scatter (lp.s, lpState);
    for (std::size_t c = 0; c < width; ++c)
    {
        if (design.hpOnePole)
            group[c].highPass.state = hpState[c];
        if (design.lpOnePole)
            group[c].lowPass.state = lpState[c];
    }
}
} // namespace skarn::dsp
