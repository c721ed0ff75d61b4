#pragma once

#include "DSP/Designs.h"
#include "DSP/SweepGroups.h"

#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"
#include "DSP/SeqLockSnapshot.h"

#include <array>
#include <atomic>
#include <vector>

namespace skarn::dsp
{
/** What the user sets on a filter; filled from the parameters once per block. */
struct FilterSettings
{
    bool on = true;
    int type = 0;               // 0 low-pass, 1 high-pass, 2 band-pass, 3 notch; anything else low-pass
    float cutoff = 1200.0f;     // Hz, before modulation
    float resonance = 0.15f;    // 0..1
    int slope = 1;              // 0..4 = 12, 24, 30, 36, 48 dB/oct
    float drive = 0.0f;         // 0..1 = 0..+24 dB into the filter
    float envAmount = 0.0f;     // -1..1 = up to -/+3 octaves
    float envAttackMs = 5.0f;
    float envReleaseMs = 120.0f;
    float lfoRate = 0.5f;       // Hz
    float lfoDepth = 0.0f;      // 0..1 = up to +/-2 octaves
    float mix = 1.0f;           // 0..1
};

/** Resonant multimode filter: a two-pole state-variable filter in trapezoidal
    (zero-delay feedback) form whose first integrator saturates like an
    overdriven OTA, steepened by up to six one-poles, with a drive in front, and
    its cutoff moved by an envelope follower and a sine LFO.

    Threads: prepare() on the message thread with the audio stopped; update(),
    setProcessingRate(), process() and reset() on the audio thread;
    readResponseCurve() on any other thread at any time.
*/
class FilterStage
{
public:
    struct Channel
    {
        float ic1 = 0.0f, ic2 = 0.0f;       // trapezoidal integrator states
        std::array<float, 6> poles {};      // one-pole states after the two-pole core
        float env = 0.0f;                   // envelope follower, linear amplitude
        double lfoPhase = 0.0;              // cycles, 0..1
        double lfoIncrement = 0.0;          // cycles per sample
    };

    static constexpr int numCurvePoints = curvePoints;
    using Curve = std::array<float, (size_t) numCurvePoints>;

    FilterStage() noexcept;

    /** Extra one-poles for a slope index: 12 dB/oct is the bare core, each
        one-pole adds 6 dB/oct. Out-of-range indices are clamped. */
    static int extraPolesFor (int slope) noexcept;

    /** sampleRate is the host rate; allocates the channels. */
    void prepare (double sampleRate, int numChannels);

    /** Clears every filter state, envelope and LFO phase. */
    void reset() noexcept;

    /** Clears the states and restarts the LFOs when the rate actually changes. */
    void setProcessingRate (double rate) noexcept;

    /** The host's timeline is at `seconds` from its start: the LFO moves to
        where it would be had it run from position zero at its current rate.
        Called when playback starts or jumps, so an export sounds the same
        whatever the pre-roll before it. Audio thread. */
    void alignLfo (double seconds) noexcept { alignLfoPhases (channels, (double) lfoRate, seconds); }

    /** New settings, once per block. A new cutoff is reached by a glide of a
        few milliseconds, even in pitch, redesigning the filter every sample
        on the way, so a jump of the knob sweeps instead of clicking. Drive,
        resonance and mix glide in straight lines over the same time. */
    void update (const FilterSettings& settings) noexcept;

    void process (float* const* audio, int numChannels, int numSamples) noexcept;

    /** Static magnitude response in dB (floored at -60) at the display grid
        20 * 1000^((i + 0.5) / 160) Hz, at the current processing rate. Drive,
        saturation, modulation and mix are left out. Safe on any thread. */
    Curve readResponseCurve() const noexcept;

    // Audio-thread data. Other threads must not read these; the display goes
    // through readResponseCurve().
    double sampleRate = 44100.0;
    std::vector<Channel> channels;

    bool on = true;
    int type = 0;
    float cutoff = 1200.0f;
    float resonance = 0.15f;
    int slope = 1;
    float drive = 0.0f;
    float envAmount = 0.0f;
    float envAttackMs = 5.0f;
    float envReleaseMs = 120.0f;
    float lfoRate = 0.5f;
    float lfoDepth = 0.0f;
    float mix = 1.0f;

    // Derived from the fields above by update() and setProcessingRate().
    int extraPoles = 0;
    float damping = 2.0f;          // k = 1/Q of the two-pole core
    float driveGain = 1.0f;
    float makeup = 1.0f;           // keeps the loudness roughly level as the drive rises
    float attackCoeff = 0.0f, releaseCoeff = 0.0f;

private:
    /** The few values the display curve needs, handed over whole. */
    struct CurveRecord
    {
        double sampleRate;
        float cutoff;
        float damping;
        int type;
        int extraPoles;
        bool on;
    };

    /** Where the cutoff is on its way to `cutoff`, shared by the channels. */
    struct Glide
    {
        double from = 1200.0;      // Hz, before this block
        double to = 1200.0;        // Hz
        double ratio = 1.0;        // per sample
        int remaining = 0;
        int length = 1;
        bool primed = false;
    };

    void computeDerived() noexcept;
    void publishCurveRecord() noexcept;
    void clearChannels() noexcept;
    void glideTo (double hz) noexcept;
    void advanceGlide (int numSamples) noexcept;

    template <int Mode, bool Swept>
    void processChannel (Channel& ch, float* data, int numSamples, double phaseOffset) const noexcept;

    template <int Mode>
    void processAll (float* const* audio, int numChannels, int numSamples) noexcept;

    SeqLockSnapshot<CurveRecord> curveRecord;
    Glide glide;

    // The per-sample values behind drive, resonance and mix; the resonance
    // glides as the core's damping, which the design reads directly.
    enum Ramped { rampDriveGain, rampMakeup, rampMix, rampDamping, numRamped };
    LinearRamps<numRamped> ramps;
};

/** Raw parameter values of one filter instance, resolved once. */
struct FilterParameters
{
    BoundParameter on;
    BoundParameter type;
    BoundParameter cutoff;
    BoundParameter resonance;
    BoundParameter slope;
    BoundParameter drive;
    BoundParameter envAmount;
    BoundParameter envAttack;
    BoundParameter envRelease;
    BoundParameter lfoRate;
    BoundParameter lfoDepth;
    BoundParameter mix;

    /** instance is 1 or 2. */
    void bind (const ParameterLookup& lookup, int instance);

    /** Missing or non-finite values take the built-in defaults. */
    FilterSettings read() const noexcept;
};
} // namespace skarn::dsp
