#include "Engine/DryDelay.h"

#include <algorithm>

namespace skarn
{
void DryDelay::prepare (int numChannels, int newMaxDelay)
{
    maxDelay = juce::jmax (0, newMaxDelay);
    history.setSize (juce::jmax (1, numChannels), juce::jmax (1, maxDelay));
    delay = juce::jlimit (0, maxDelay, delay);
    reset();
}

void DryDelay::reset() noexcept
{
    history.clear();
}

void DryDelay::setDelay (int samples) noexcept
{
    delay = juce::jlimit (0, maxDelay, samples);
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
        std::copy (past + m - d, past + m - d + fromPast, out[c]);
        if (numSamples > d)
            std::copy (in[c], in[c] + numSamples - d, out[c] + d);

        if (numSamples >= m)
        {
            std::copy (in[c] + numSamples - m, in[c] + numSamples, past);
        }
        else
        {
            std::copy (past + numSamples, past + m, past);
            std::copy (in[c], in[c] + numSamples, past + m - numSamples);
        }
    }

    for (int c = delayed; c < numChannels; ++c)
        std::copy (in[c], in[c] + numSamples, out[c]);
}
} // namespace skarn
