#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"
#include "DSP/SeqLockSnapshot.h"
#include "DSP/ShaperIntegrals.h"
#include "DSP/WaveShapes.h"

#include <atomic>
#include <vector>

namespace skarn::dsp
{
struct WaveShaperSettings
{
    bool on = true;
    int type = 0;            // function 0..6; anything else is the sine fold
    float amount = 0.25f;    // 0..1
    float harmonics = 0.5f;  // 0..1
    float symmetry = 0.0f;   // -1..1, shifts the shaping input by up to +-0.6
    float mix = 1.0f;        // 0..1, share of the processed signal
    float outDb = 0.0f;
};

/** The harmonic shaper: a symmetry offset, one of seven folding, wrapping,
    quantising or Chebyshev functions, the function's own output at silence
    subtracted, an 8 Hz DC blocker, dry/wet mix and an output gain on both.

    Threads: prepare and reset outside the audio callback; update,
    setProcessingRate and process on the audio thread; displayState (and the
    transfer curve built from it) on any other thread at any time, without the
    audio thread ever waiting for it. */
class WaveShaperStage
{
public:
    struct Channel
    {
        float dcX1 = 0.0f;   // previous offset-corrected function output
        float dcY1 = 0.0f;   // previous DC-blocker output
        adaa::FirstOrderMemory curve;   // the anti-aliased function's memory, first order
        adaa::SecondOrderMemory curve2; // and second order
    };

    /** What the transfer curve needs, published by every update as one record. */
    struct DisplayState
    {
        int type = 0;
        float amount = 0.25f;
        float harmonics = 0.5f;
        float symmetry = 0.0f;
        float mix = 1.0f;
        float dcOffset = 0.0f;
    };

    WaveShaperStage();

    /** Host rate; replaces the channels with cleared ones. */
    void prepare (double newSampleRate, int numChannels);

    /** Clears the DC blockers. */
    void reset() noexcept;

    /** Host rate times the oversampling factor. A different rate clears the
        DC blockers and recomputes the derived values. */
    void setProcessingRate (double rate) noexcept;

    /** New settings; called once per block. Never clears the DC blockers.
        Amount, harmonics, symmetry, mix and output glide to theirs. */
    void update (const WaveShaperSettings& s) noexcept;

    /** Antiderivative anti-aliasing of the shaping function (first order),
        off until switched on; the processor switches it every block. Delays
        the function's output by half a sample at the processing rate.
        Audio thread. */
    void setAntiAliasing (bool enabled) noexcept { antiAliasing = enabled; }
    bool getAntiAliasing() const noexcept { return antiAliasing; }

    /** In place, on the first min(numChannels, prepared channels) channels. */
    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** The latest published display record. Any thread. */
    DisplayState displayState() const noexcept { return display.read(); }

    // Read-only views for the owner and for tests; audio-thread data.
    WaveShaperSettings getSettings() const noexcept { return { on, type, amount, harmonics, symmetry, mix, outDb }; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return (int) channels.size(); }
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) index]; }
    float getOutGain() const noexcept { return outGain; }
    float getDcOffset() const noexcept { return dcOffset; }
    float getDcCoeff() const noexcept { return dcCoeff; }

private:
    double sampleRate = 44100.0;
    std::vector<Channel> channels;

    bool on = true;
    int type = 0;
    float amount = 0.25f;
    float harmonics = 0.5f;
    float symmetry = 0.0f;
    float mix = 1.0f;
    float outDb = 0.0f;

    float outGain = 1.0f;
    float dcOffset = 0.0f;
    float dcCoeff = 0.0f;

    shape::ReshapeCoeffs coeffs;
    bool antiAliasing = false;

    // The continuous settings glide; while they do, the block is taken in
    // short pieces, each under the function the glide has reached.
    enum Ramped { rampAmount, rampHarmonics, rampShift, rampMix, rampOut, numRamped };
    LinearRamps<numRamped> ramps;
    int glideStep = 1;

    SeqLockSnapshot<DisplayState> display;

    struct BlockConstants;

    void clearStates() noexcept;
    void computeDerived() noexcept;
    void publishDisplay() noexcept;
    void restartGlides() noexcept;
    BlockConstants glidingConstants (int samples) const noexcept;
    void processRun (float* const* channelData, int count, int offset, int numSamples, const BlockConstants& k) noexcept;

    template <bool Smooth, int N>
    void dispatch (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept;

    template <int Type, bool Smooth, int N, int Order = shape::shaperAntiAliasingOrder<Type>>
    static void run (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept;
};

/** Binds one shaper instance's parameters once, then turns them into
    settings every block. Missing or non-finite values take the defaults. */
struct WaveShaperParameters
{
    BoundParameter on;
    BoundParameter type;
    BoundParameter amount;
    BoundParameter harmonics;
    BoundParameter symmetry;
    BoundParameter mix;
    BoundParameter out;

    /** instance 1..4 */
    void bind (const ParameterLookup& lookup, int instance);

    WaveShaperSettings read() const noexcept;
};
} // namespace skarn::dsp
