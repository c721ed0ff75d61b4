#pragma once

#include "DSP/SweepGroups.h"

#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"

#include <atomic>
#include <vector>

namespace skarn::dsp
{
/** What the user sets on a flanger; filled from the parameters once per block. */
struct FlangerSettings
{
    bool on = true;
    float rate = 0.3f;          // LFO, Hz
    float depth = 0.6f;         // 0..1
    float delayMs = 3.0f;       // set delay, 0.1..24 ms
    float feedback = 0.475f;    // -0.95..0.95
    float spread = 0.5f;        // 0..1 = up to half a cycle between channels
    float mix = 0.5f;           // 0..1
};

/** Flanger: a short delay line per channel, read back at a delay swept by a
    sine LFO with linear interpolation, fed back into its own input and mixed
    with the dry signal. The sweep is lopsided, from 10 % to 131.5 % of the set
    delay at full depth, so the comb teeth spend longer at the wide end.

    The lines are sized once in prepare() for eight times the host rate, so a
    change of oversampling never allocates.

    Threads: prepare() on the message thread with the audio stopped; everything
    else on the audio thread. Nothing is read for display.
*/
class FlangerStage
{
public:
    struct Channel
    {
        std::vector<float> delayLine;   // bufferLength samples
        int writePos = 0;
        float lastOutput = 0.0f;        // delayed sample fed back into the line
        double lfoPhase = 0.0;          // cycles, 0..1
        double lfoIncrement = 0.0;      // cycles per sample
    };

    FlangerStage() noexcept;

    /** sampleRate is the host rate; allocates the lines for 8x that rate. */
    void prepare (double sampleRate, int numChannels);

    /** Clears every line, write position, feedback sample and LFO phase. */
    void reset() noexcept;

    /** Clears the lines and restarts the LFOs when the rate actually changes. */
    void setProcessingRate (double rate) noexcept;

    /** The host's timeline is at `seconds` from its start: the LFO moves to
        where it would be had it run from position zero at its current rate.
        Called when playback starts or jumps, so an export sounds the same
        whatever the pre-roll before it. Audio thread. */
    void alignLfo (double seconds) noexcept { alignLfoPhases (channels, (double) rate, seconds); }

    /** New settings, once per block. A new delay or depth moves the sweep's
        ends in straight lines over a few milliseconds: the read head slides
        (the pitch bends) instead of jumping to another point of the line. */
    void update (const FlangerSettings& settings) noexcept;

    /** Longer than a gain's glide: the read head slides through the line at
        (change / glide) samples per sample, so a full-range move over 5 ms
        would play the line back at up to five times its speed; over 50 ms
        the pitch bends by well under an octave. */
    static constexpr double delayGlideSeconds = 0.05;

    void process (float* const* audio, int numChannels, int numSamples) noexcept;

    // Audio-thread data.
    double sampleRate = 44100.0;
    double maxRate = 8.0 * 44100.0;
    int bufferLength = 8476;
    std::vector<Channel> channels;

    bool on = true;
    float rate = 0.3f;
    float depth = 0.6f;
    float delayMs = 3.0f;
    float feedback = 0.475f;
    float spread = 0.5f;
    float mix = 0.5f;

    // Derived from the fields above by update() and setProcessingRate().
    double minDelay = 1.0, maxDelay = 1.0;     // samples

private:
    // minDelay and maxDelay on their way, in samples.
    LinearRamps<2, double> delayGlide;

    void computeDelays() noexcept;
    void updateIncrements() noexcept;
    void clearChannels() noexcept;
    double lfoOffset (int channel) const noexcept;
    void runLine (Channel& ch, float* data, const double* delays, int numSamples) const noexcept;
};

/** Raw parameter values of one flanger instance, resolved once. */
struct FlangerParameters
{
    BoundParameter on;
    BoundParameter rate;
    BoundParameter depth;
    BoundParameter delay;
    BoundParameter feedback;
    BoundParameter spread;
    BoundParameter mix;

    /** instance is 1 or 2. */
    void bind (const ParameterLookup& lookup, int instance);

    /** Missing or non-finite values take the built-in defaults. */
    FlangerSettings read() const noexcept;
};
} // namespace skarn::dsp
