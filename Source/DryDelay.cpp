/*
 * Delays audio by a whole number of samples through a per-channel ring whose size is a power of
 * two, so positions wrap with a mask instead of a modulo. prepare sizes the ring and must come
 * before process; setDelay only moves the read distance.
 */
#include "DryDelay.h"

namespace skarn
{
void DryDelay::prepare (int numChannels, int newMaxDelay)
{
    maxDelay = juce::jmax (0, newMaxDelay);
    // Example: maxDelay 100 gives 128 slots and mask 127.
    const auto size = juce::nextPowerOfTwo (maxDelay + 1);
    ring.setSize (juce::jmax (1, numChannels), size);
    mask = size - 1;
    delay = juce::jlimit (0, maxDelay, delay);
    reset();
}

void DryDelay::reset() noexcept
{
    ring.clear();
    writePosition = 0;
}

void DryDelay::setDelay (int samples) noexcept
{
    delay = juce::jlimit (0, maxDelay, samples);
}

void DryDelay::process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept
{
    const auto delayed = juce::jmin (numChannels, ring.getNumChannels());

    for (int c = 0; c < delayed; ++c)
    {
        auto* line = ring.getWritePointer (c);
        auto w = writePosition;
        for (int i = 0; i < numSamples; ++i)
        {
            line[w] = in[c][i];
            // Writing before reading lets a delay of 0 pass input straight through; a negative w -
            // delay wraps correctly under the mask.
            out[c][i] = line[(w - delay) & mask];
            w = (w + 1) & mask;
        }
    }

    for (int c = delayed; c < numChannels; ++c)
        juce::FloatVectorOperations::copy (out[c], in[c], numSamples);

    writePosition = (writePosition + numSamples) & mask;
}
} // namespace skarn
