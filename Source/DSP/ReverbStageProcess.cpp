// The per-sample paths of the reverb, kept apart from its set-up.
#include "DSP/ReverbStage.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
// Each channel, up to two, goes through its own pre-delay and diffusers into the scratch. One room
// reverb then processes the scratch as a block. After that, each channel's cut filters and mix
// write the result back into the caller's buffer in place.
void ReverbStage::process (float* const* channelData, int numChannelsIn, int numSamples) noexcept
{
    // A mix gliding down to 0 still runs the room until it is silent.
    const bool silent = ! (settings.mix > 0.0f) && ! mixRamp.isRamping();
    // The scratch holds the wet signal for the whole block, so a block longer than the scratch is
    // skipped rather than overrun.
    if (! settings.on || silent || numSamples < 1 || numSamples > scratch.getNumSamples()
        || numChannels < 1 || channelData == nullptr)
        return;

    // Caps the count at two and at the smallest of the sizes involved. For example, a mono input
    // with two prepared channels gives c = 1.
    const auto c = std::min ({ numChannels, numChannelsIn, (int) channels.size(), scratch.getNumChannels(), 2 });
    if (c < 1)
        return;

    auto* const* wet = scratch.getArrayOfWritePointers();

    // The second channel's LFO runs a quarter cycle behind, decorrelating the
    // two pre-delay sweeps.
    for (int i = 0; i < c; ++i)
        runFrontEnd (channels[(size_t) i], channelData[i], wet[i], numSamples, i == 0 ? 0.0 : 0.25);

    // Wet level 1 and dry 0: the scratch holds only the room's output afterwards.
    juce::dsp::AudioBlock<float> block (wet, (size_t) c, (size_t) numSamples);
    // rateIndex picks which of the room instances in rateReverbs runs this block.
    rateReverbs[(size_t) rateIndex].process (juce::dsp::ProcessContextReplacing<float> (block));

    for (int i = 0; i < c; ++i)
        runOutput (channels[(size_t) i], channelData[i], wet[i], numSamples);
    // The ramp moves on only after every channel's runOutput. runOutput is const and reads the
    // ramp from the block's start, so both channels get the same mix values.
    mixRamp.advance (numSamples);
}

// The channel's state is copied into locals, updated per sample, and stored back at the end.
void ReverbStage::runFrontEnd (Channel& ch, const float* in, float* out, int numSamples, double lfoOffset) noexcept
{
    float* const line = ch.predelayLine.data();
    const int length = predelayLength;
    const auto wrap = (double) length;
    const auto delay = predelaySamples;
    const auto depth = modDepthSamples;
    const bool modulated = depth > 0.0;
    const auto increment = ch.lfoIncrement;
    const auto g = diffusionGain;
    auto phase = ch.lfoPhase;
    auto w = ch.predelayWrite;

    float* buf[numDiffusers];
    int pos[numDiffusers];
    int len[numDiffusers];
    for (size_t k = 0; k < (size_t) numDiffusers; ++k)
    {
        buf[k] = ch.diffusers[k].line.data();
        pos[k] = ch.diffusers[k].position;
        len[k] = ch.diffusers[k].length;
    }

    for (int j = 0; j < numSamples; ++j)
    {
        phase += increment;
        if (phase >= 1.0)
            phase -= std::floor (phase);

        // The input is written before the read, so a total delay of zero reads the current sample.
        line[w] = in[j];

        // Without depth the swing is exactly zero, so the sine can be skipped.
        const auto swing = modulated ? (double) (float) std::sin (juce::MathConstants<double>::twoPi * (phase + lfoOffset)) * depth
                                     : 0.0;
        // The read point trails the write point by the delay plus the LFO swing, wrapped into the
        // line. For example, with length 1000, w 10, delay 50 and swing 0, p goes from -40 to 960.
        auto p = (double) w - (swing + delay);
        while (p < 0.0)
            p += wrap;

        const auto i0 = (int) p;
        const auto f = (float) (p - (double) i0);
        // Linear interpolation between neighbours. The second index wraps to 0 past the end. For
        // example, p 960.25 gives 0.75 of line[960] plus 0.25 of line[961].
        const auto i1 = i0 + 1 == length ? 0 : i0 + 1;
        auto y = (1.0f - f) * line[i0] + f * line[i1];

        // Each stage is an allpass on its own circular line: it stores y - g d and passes on g v +
        // d.
        for (int k = 0; k < numDiffusers; ++k)
        {
            const auto d = buf[k][pos[k]];
            const auto v = y - g * d;
            buf[k][pos[k]] = v;
            if (++pos[k] >= len[k])
                pos[k] = 0;
            y = g * v + d;
        }

        out[j] = y;
        if (++w >= length)
            w = 0;
    }

    for (size_t k = 0; k < (size_t) numDiffusers; ++k)
        ch.diffusers[k].position = pos[k];
    ch.predelayWrite = w;
    ch.lfoPhase = phase;
}

void ReverbStage::runOutput (Channel& ch, float* io, const float* wet, int numSamples) const noexcept
{
    const auto low = ch.lowCutCoeffs;
    const auto high = ch.highCutCoeffs;
    auto lowState = ch.lowCutState;
    auto highState = ch.highCutState;

    if (mixRamp.isRamping())
    {
        for (int j = 0; j < numSamples; ++j)
        {
            // Sample j takes the mix the ramp reaches j + 1 samples into the block, so the last
            // sample lands on the block-end value.
            const auto mixAmount = mixRamp.valueAfter (0, j + 1);
            const auto u = highState.process (lowState.process (wet[j], low), high);
            io[j] = (1.0f - mixAmount) * io[j] + u * mixAmount;
        }
    }
    else
    {
        const auto mixAmount = settings.mix;
        const auto dry = 1.0f - mixAmount;
        for (int j = 0; j < numSamples; ++j)
        {
            const auto u = highState.process (lowState.process (wet[j], low), high);
            io[j] = dry * io[j] + u * mixAmount;
        }
    }

    ch.lowCutState = lowState;
    ch.highCutState = highState;
}
} // namespace skarn::dsp
