#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/Biquad.h"
#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"
#include "DSP/SeqLockSnapshot.h"

#include <atomic>
#include <vector>

namespace skarn::dsp
{
struct DistortionSettings
{
    bool on = true;
    int type = 0;          // transfer function 0..9; anything else is the soft clip
    float drive = 0.4f;    // 0..1, 0 to +34 dB
    float bias = 0.0f;     // -1..1, added after the drive gain
    float tone = 0.0f;     // -1..1, tilt of the pre-emphasis
    float mix = 1.0f;      // 0..1, share of the processed signal
    float outDb = 0.0f;
    bool autoGain = true;
};

/** The main waveshaper: a tilt pre-emphasis (two shelves pivoting at 700 Hz),
    drive gain, bias, one of ten transfer functions, an 8 Hz DC blocker, level
    compensation, dry/wet mix and output gain.

    Threads: prepare and reset outside the audio callback; update,
    setProcessingRate and process on the audio thread; displayState (and the
    transfer curve built from it) on any other thread at any time, without the
    audio thread ever waiting for it. */
class DistortionStage
{
public:
    struct Channel
    {
        BiquadCoeffs lowShelf;        // pass-through until designed
        BiquadState lowShelfState;
        BiquadCoeffs highShelf;
        BiquadState highShelfState;
        float dcX1 = 0.0f;            // previous transfer-function output
        float dcY1 = 0.0f;            // previous DC-blocker output
        adaa::FirstOrderMemory curve1;  // anti-aliased curves of first order
        adaa::SecondOrderMemory curve2; // and of second order
    };

    /** What the transfer curve needs, published by every update as one record. */
    struct DisplayState
    {
        int type = 0;
        float drive = 0.4f;
        float bias = 0.0f;
        float mix = 1.0f;
        float driveGain = 1.0f;
        float compensation = 1.0f;
    };

    DistortionStage();

    /** Host rate; replaces the channels and clears every state. */
    void prepare (double newSampleRate, int numChannels);

    /** Clears filter and DC states; the designs stay. */
    void reset() noexcept;

    /** Host rate times the oversampling factor. A different rate clears every
        state and redesigns the shelves. */
    void setProcessingRate (double rate) noexcept;

    /** New settings; called once per block. Never touches filter states.
        Drive, bias, mix and output glide to their new values over a few
        milliseconds of processed audio instead of jumping; so does the tone,
        its shelves redesigned every few samples on the way. */
    void update (const DistortionSettings& s) noexcept;

    /** Antiderivative anti-aliasing of the transfer function, off until
        switched on (the processor switches it every block). Delays the
        curve's output by half a sample at the processing rate (one sample
        for Hard Clip and Rectify). Audio thread. */
    void setAntiAliasing (bool enabled) noexcept { antiAliasing = enabled; }
    bool getAntiAliasing() const noexcept { return antiAliasing; }

    /** In place, on the first min(numChannels, prepared channels) channels. */
    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** The latest published display record. Any thread. */
    DisplayState displayState() const noexcept { return display.read(); }

    // Read-only views for the owner and for tests; audio-thread data.
    const DistortionSettings& getSettings() const noexcept { return settings; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return (int) channels.size(); }
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) index]; }
    float getDriveGain() const noexcept { return driveGain; }
    float getCompensation() const noexcept { return compensation; }
    float getOutGain() const noexcept { return outGain; }
    float getDcCoeff() const noexcept { return dcCoeff; }
    float getToneApplied() const noexcept { return toneApplied; }
    bool isToneGliding() const noexcept { return toneGlide.isRamping(); }

private:
    static constexpr float staleTone = -999.0f;

    double sampleRate = 44100.0;
    std::vector<Channel> channels;
    DistortionSettings settings;
    float driveGain = 1.0f;
    float compensation = 1.0f;
    float outGain = 1.0f;
    float dcCoeff = 0.0f;
    float toneApplied = staleTone;

    // True while both shelf designs pass their input through unchanged
    // (tone 0 or never designed): with zero state they can then be skipped
    // without altering a single output value.
    bool shelvesTransparent = true;

    bool antiAliasing = false;

    // Set whenever the states are cleared: the next block first settles them
    // on silence (see settleOnSilence).
    bool unsettled = true;

    SeqLockSnapshot<DisplayState> display;

    // The tone on its way to toneApplied while the shelves are redesigned
    // every toneGlideStep samples; at rest the shelves hold toneApplied's design.
    LinearRamps<1> toneGlide;
    int toneGlideStep = 1;

    // The values the sample loop uses that follow the knobs, gliding.
    enum Ramped { rampDrive, rampBias, rampLevels, rampCompensation, rampMix, rampOut, numRamped };
    LinearRamps<numRamped> ramps;

    struct BlockConstants;

    void clearStates() noexcept;
    void settleOnSilence (const BlockConstants& k) noexcept;
    void computeDerived() noexcept;
    void designShelves (float tone) noexcept;
    void publishDisplay() noexcept;
    bool canSkipShelves (float* const* channelData, int count, int numSamples) const noexcept;

    void processToneGlide (float* const* channelData, int count, int numSamples, const BlockConstants& k) noexcept;

    /** processAll with the curves as the anti-aliasing setting says. */
    template <bool Ramp>
    void processPart (float* const* channelData, int count, int offset, int numSamples, bool shelves, const BlockConstants& k) noexcept;

    template <bool Ramp, bool Smooth>
    void processAll (float* const* channelData, int count, int offset, int numSamples, bool shelves, const BlockConstants& k) noexcept;

    template <bool Ramp, bool Smooth, bool Shelves, int N>
    void dispatch (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept;

    template <int Type, bool Ramp, bool Smooth, bool Shelves, int N>
    static void run (float* const* io, Channel* ch, int numSamples, const BlockConstants& k) noexcept;
};

/** Binds one distortion instance's parameters once, then turns them into
    settings every block. Missing or non-finite values take the defaults. */
struct DistortionParameters
{
    BoundParameter on;
    BoundParameter type;
    BoundParameter drive;
    BoundParameter bias;
    BoundParameter tone;
    BoundParameter mix;
    BoundParameter out;

    /** instance 1..8 */
    void bind (const ParameterLookup& lookup, int instance);

    /** autoGain is the processor's global flag, passed through into the settings. */
    DistortionSettings read (bool autoGain) const noexcept;
};
} // namespace skarn::dsp
