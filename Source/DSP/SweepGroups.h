#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace skarn::dsp
{
inline bool sameBits (double a, double b) noexcept { return std::memcmp (&a, &b, sizeof (double)) == 0; }

/** Runs an LFO-swept stage over its channels, working the sweep out once for
    every group of channels whose LFOs stand at exactly the same point (all of
    them at zero spread) instead of once per channel.

    Each Channel has `lfoPhase` and `lfoIncrement`. `lfoOffset (c)` is channel
    c's phase offset in cycles, `sweepAt (phase, offset)` the swept value at one
    sample (or `sweepAt (phase, offset, index)`, index counting the block's
    samples from 0, for a sweep whose centre glides), and `run (channel, samples, values, length)` processes a chunk of
    one channel with those values. The mask covers the first 64 channels; any
    further channel runs on its own. The result is the same, to the bit, as
    sweeping every channel separately.
*/
template <typename Value, int chunkSize, typename Channel, typename OffsetFn, typename SweepFn, typename RunFn>
void runInSweepGroups (std::vector<Channel>& channels, float* const* audio, int numChannels, int numSamples,
                       OffsetFn&& lfoOffset, SweepFn&& sweepAt, RunFn&& run) noexcept
{
    std::uint64_t handled = 0;

    for (int c = 0; c < numChannels; ++c)
    {
        if (c < 64 && ((handled >> c) & 1u) != 0)
            continue;

        auto& lead = channels[(size_t) c];
        const double offset = lfoOffset (c);
        const double inc = lead.lfoIncrement;
        double phase = lead.lfoPhase;

        std::uint64_t group = 0;
        if (c < 64)
        {
            group = std::uint64_t { 1 } << c;
            for (int m = c + 1; m < std::min (numChannels, 64); ++m)
            {
                const auto& other = channels[(size_t) m];
                if (((handled >> m) & 1u) == 0 && sameBits (other.lfoPhase, phase)
                    && sameBits (other.lfoIncrement, inc) && sameBits (lfoOffset (m), offset))
                    group |= std::uint64_t { 1 } << m;
            }
            handled |= group;
        }

        Value values[static_cast<std::size_t> (chunkSize)];

        for (int start = 0; start < numSamples; start += chunkSize)
        {
            const int len = std::min (chunkSize, numSamples - start);

            for (int i = 0; i < len; ++i)
            {
                phase += inc;
                if (phase >= 1.0)
                    phase -= std::floor (phase);

                if constexpr (std::is_invocable_v<SweepFn&, double, double, int>)
                    values[i] = sweepAt (phase, offset, start + i);
                else
                    values[i] = sweepAt (phase, offset);
            }

            if (group == 0)
                run (lead, audio[c] + start, values, len);
            else
                for (int m = c; m < std::min (numChannels, 64); ++m)
                    if (((group >> m) & 1u) != 0)
                        run (channels[(size_t) m], audio[m] + start, values, len);
        }

        if (group == 0)
            lead.lfoPhase = phase;
        else
            for (int m = c; m < std::min (numChannels, 64); ++m)
                if (((group >> m) & 1u) != 0)
                    channels[(size_t) m].lfoPhase = phase;
    }
}
/** Puts every channel's LFO where the host's timeline says it is: `rateHz`
    cycles a second since position zero. Each channel's own offset is added
    by its sweep as usual, so the channels keep their spread. */
template <typename Channel>
void alignLfoPhases (std::vector<Channel>& channels, double rateHz, double timelineSeconds) noexcept
{
    if (! (std::isfinite (rateHz) && std::isfinite (timelineSeconds)))
        return;
    const auto cycles = rateHz * timelineSeconds;
    const auto phase = cycles - std::floor (cycles);
    for (auto& ch : channels)
        ch.lfoPhase = phase;
}

} // namespace skarn::dsp
