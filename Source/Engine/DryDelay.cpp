/*
 * Keeps, per channel, the last maxDelay input samples and builds each output block from the tail
 * of that history followed by the block's own input shifted by the delay. When glideToDelay
 * changes the tap, the block's first samples blend from the old tap to the new one. The history
 * moves on only after the output is written, because both taps read it.
 */
#include "Engine/DryDelay.h"

#include <algorithm>

namespace skarn
{
void DryDelay::prepare (int numChannels, int newMaxDelay)
{
    maxDelay = juce::jmax (0, newMaxDelay);
    // At least one channel and one sample, so the buffer is never empty even when maxDelay is 0.
    history.setSize (juce::jmax (1, numChannels), juce::jmax (1, maxDelay));
    // The current delay survives a new size if it fits: with delay 300 and a new maxDelay of 256,
    // it becomes 256.
    delay = previousDelay = juce::jlimit (0, maxDelay, delay);
    reset();
}

void DryDelay::reset() noexcept
{
    history.clear();
    // Marks any glide as finished, so a cleared history is never blended from an old tap.
    crossfadeDone = crossfadeLength;
    previousDelay = delay;
}

void DryDelay::setDelay (int samples) noexcept
{
    delay = previousDelay = juce::jlimit (0, maxDelay, samples);
    crossfadeDone = crossfadeLength;
}

void DryDelay::glideToDelay (int samples) noexcept
{
    const auto newDelay = juce::jlimit (0, maxDelay, samples);
    if (newDelay == delay)
        return;

    previousDelay = delay;
    delay = newDelay;
    crossfadeDone = 0;
}

void DryDelay::process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
{
    const auto delayed = juce::jmin (numChannels, history.getNumChannels());
    const auto d = delay;
    const auto m = maxDelay;

    for (int c = 0; c < delayed; ++c)
    {
        // history holds the last m input samples, oldest first.
        auto* past = history.getWritePointer (c);
        const auto fromPast = juce::jmin (d, numSamples);
        // With m = 8, d = 3 and 5 samples, out[0..2] are past[5..7] and out[3..4] are in[0..1].
        std::copy (past + m - d, past + m - d + fromPast, out[c]);
        if (numSamples > d)
            std::copy (in[c], in[c] + numSamples - d, out[c] + d);

        // Sample i of this block, delayed by `by`: from the input or, before
        // the block's start, from the history (which is not yet moved on).
        const auto tap = [&] (int i, int by) { return i >= by ? in[c][i - by] : past[m - by + i]; };
        const auto fading = juce::jmin (numSamples, crossfadeLength - crossfadeDone);
        for (int i = 0; i < fading; ++i)
        {
            // t runs from 1/(L+1) to L/(L+1) and never reaches 0 or 1: with L = 3 it is 0.25, 0.5
            // and 0.75, and the next sample is the new tap alone.
            const auto t = (float) (crossfadeDone + i + 1) / (float) (crossfadeLength + 1);
            out[c][i] = tap (i, previousDelay) + t * (out[c][i] - tap (i, previousDelay));
        }

        if (numSamples >= m)
        {
            // A block at least as long as the history replaces it with the block's last m samples.
            std::copy (in[c] + numSamples - m, in[c] + numSamples, past);
        }
        else
        {
            // Otherwise the history shifts left by the block length and the block is appended.
            std::copy (past + numSamples, past + m, past);
            std::copy (in[c], in[c] + numSamples, past + m - numSamples);
        }
    }

    for (int c = delayed; c < numChannels; ++c)
        std::copy (in[c], in[c] + numSamples, out[c]);

    // Advanced once, after every channel, because each channel's fade must start from the same
    // point.
    if (crossfadeDone < crossfadeLength)
        crossfadeDone = juce::jmin (crossfadeLength, crossfadeDone + numSamples);
}
} // namespace skarn
