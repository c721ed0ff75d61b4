#pragma once

#include "DSP/SweepGroups.h"

#include "Parameters/ParameterReader.h"

#include <array>
#include <atomic>
#include <vector>

namespace skarn::dsp
{
/** What the user sets on a phaser; filled from the parameters once per block. */
struct PhaserSettings
{
    bool on = true;
    float rate = 0.4f;          // LFO, Hz
    float depth = 0.6f;         // 0..1 = up to +/-1.6 octaves around the centre
    float feedback = 0.38f;     // -0.95..0.95
    int stagesIndex = 0;        // 0..4 = 2, 4, 6, 8, 12 allpass sections
    float centre = 600.0f;      // Hz
    float spread = 0.5f;        // 0..1 = up to half a cycle between channels
    float mix = 0.7f;           // 0..1
};

/** Classic allpass phaser: 2 to 12 first-order allpass sections sharing one
    corner frequency, swept exponentially by a sine LFO, with feedback around
    the chain and a dry/wet mix. Each section turns the phase by 180 degrees
    across its corner, so every pair adds one notch against the dry signal.

    Threads: prepare() on the message thread with the audio stopped; everything
    else on the audio thread. Nothing is read for display.
*/
class PhaserStage
{
public:
    static constexpr int maxSections = 12;

    struct Channel
    {
        std::array<float, (size_t) maxSections> states {};
        float lastOutput = 0.0f;        // chain output fed back into the next sample
        double lfoPhase = 0.0;          // cycles, 0..1
        double lfoIncrement = 0.0;      // cycles per sample
    };

    PhaserStage() noexcept;

    /** Section count for a stages index; out-of-range indices are clamped. */
    static int stagesFor (int index) noexcept;

    /** sampleRate is the host rate; allocates the channels. */
    void prepare (double sampleRate, int numChannels);

    /** Clears every allpass state, feedback sample and LFO phase. */
    void reset() noexcept;

    /** Clears the states and restarts the LFOs when the rate actually changes. */
    void setProcessingRate (double rate) noexcept;

    /** The host's timeline is at `seconds` from its start: the LFO moves to
        where it would be had it run from position zero at its current rate.
        Called when playback starts or jumps, so an export sounds the same
        whatever the pre-roll before it. Audio thread. */
    void alignLfo (double seconds) noexcept { alignLfoPhases (channels, (double) rate, seconds); }

    void update (const PhaserSettings& settings) noexcept;

    void process (float* const* audio, int numChannels, int numSamples) noexcept;

    // Audio-thread data.
    double sampleRate = 44100.0;
    std::vector<Channel> channels;

    bool on = true;
    float rate = 0.4f;
    float depth = 0.6f;
    float feedback = 0.38f;
    int stagesIndex = 0;
    float centre = 600.0f;
    float spread = 0.5f;
    float mix = 0.7f;

    // Derived from the fields above by update() and setProcessingRate().
    int stageCount = 0;
    double sweepMin = 0.0, sweepMax = 0.0;     // Hz

private:
    void computeSweep() noexcept;
    void updateIncrements() noexcept;
    void clearChannels() noexcept;
    double lfoOffset (int channel) const noexcept;
    float coefficientAt (double phase, double offset, double ratio) const noexcept;

    template <int Sections>
    void runSections (Channel& ch, float* data, const float* coeffs, int numSamples) const noexcept;
    void runSections (Channel& ch, float* data, const float* coeffs, int numSamples) const noexcept;
};

/** Raw parameter values of one phaser instance, resolved once. */
struct PhaserParameters
{
    BoundParameter on;
    BoundParameter rate;
    BoundParameter depth;
    BoundParameter feedback;
    BoundParameter stages;
    BoundParameter centre;
    BoundParameter spread;
    BoundParameter mix;

    /** instance is 1 or 2. */
    void bind (const ParameterLookup& lookup, int instance);

    /** Missing or non-finite values take the built-in defaults. */
    PhaserSettings read() const noexcept;
};
} // namespace skarn::dsp
