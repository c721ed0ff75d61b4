#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace skarn
{
/** The dry copy of the signal, held back by the wet path's latency so that a
    blend of the two lines up instead of comb-filtering.

    The oversamplers' latency is fractional; the delay here is the whole
    number of samples the processor reports to the host, so that a fully dry
    mix is the input delayed by exactly that latency.

    prepare() on the message thread; everything else on the audio thread,
    without allocating. */
class DryDelay
{
public:
    /** Room for delays up to maxDelay samples on numChannels channels. */
    void prepare (int numChannels, int maxDelay);

    /** Clears the remembered signal; the delay stays. */
    void reset() noexcept;

    /** Clamped to what prepare() made room for; takes effect at once. */
    void setDelay (int samples) noexcept;

    /** The same while audio runs: glides from the old tap to the new one
        over the crossfade length, rather than skipping or repeating samples
        of the dry signal. */
    void glideToDelay (int samples) noexcept;

    /** How long a change of delay takes, in samples (0: at once). */
    void setCrossfadeLength (int samples) noexcept { crossfadeLength = juce::jmax (0, samples); }
    int getDelay() const noexcept { return delay; }

    /** Feeds numSamples of each input channel in and writes the same
        channels, delayed, to out. in and out may not overlap. Channels beyond
        the prepared ones are copied undelayed. */
    void process (const float* const* in, float* const* out, int numChannels, int numSamples) noexcept;

private:
    juce::AudioBuffer<float> history;   // the last maxDelay input samples per channel
    int maxDelay = 0;
    int delay = 0;
    int previousDelay = 0;
    int crossfadeLength = 0, crossfadeDone = 0;
};
} // namespace skarn
