#pragma once

#include "DSP/Biquad.h"
#include "DSP/EqDesign.h"
#include "DSP/EqSettings.h"
#include "DSP/LinearRamps.h"
#include "DSP/SeqLockSnapshot.h"

#include <array>
#include <cstddef>
#include <vector>

namespace skarn::dsp
{
/** The equaliser stage: a high-pass and a low-pass cut (one-pole at 6 dB/oct,
    Butterworth cascades of one, two or four sections above that, with a
    resonance that sharpens the last section), six cookbook bands and an
    output gain.

    Sections run in transposed direct form II with double-precision state; the
    signal between two sections is single precision, as it is everywhere else
    in the chain.

    Threads: prepare and reset while the audio callback is stopped;
    setProcessingRate, update and process on the audio thread;
    readResponseCurve on any thread, at any time.
*/
class ParametricEQ
{
public:
    static constexpr int numSections = 14; // 0..3 high-pass, 4..7 low-pass, 8..13 bands
    static constexpr int firstLowPassSection = 4;
    static constexpr int firstBandSection = 8;
    static constexpr int curvePoints = dsp::curvePoints;

    struct Section
    {
        BiquadCoeffs coeffs;
        double z1 = 0.0, z2 = 0.0;
    };

    /** First-order RC low-pass; mode 1 outputs the input minus the low-pass,
        which is the matching first-order high-pass. */
    struct OnePole
    {
        int mode = 0;
        double coeff = 0.0;
        double state = 0.0;
    };

    struct Channel
    {
        std::array<Section, numSections> sections {};
        OnePole highPass, lowPass;
    };

    ParametricEQ();

    void prepare (double newSampleRate, int numChannels);
    void reset() noexcept;

    /** Redesigns for a new oversampling rate and clears every filter: old
        state means nothing at another rate. */
    void setProcessingRate (double rate) noexcept;

    /** Cheap when nothing changed; otherwise redesigns everything, keeping
        the filter states so that a moving control does not click. Gains,
        frequencies, Qs and the resonance glide over a few milliseconds
        (frequencies and Qs evenly in octaves), the stage redesigned every
        few samples on the way; switches, types and slopes apply at
        once. The first settings after prepare() or a rate change, and any
        with a non-finite value, apply at once as well. */
    void update (const EqSettings& settings) noexcept;

    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    BiquadCoeffs coeffsForBand (const EqBandSettings& band) const noexcept;

    /** The stage's response in dB on the display grid, at the processing
        rate, floored at -60 dB. Safe on any thread while the audio runs. */
    std::array<float, curvePoints> readResponseCurve() const noexcept;

    /** Display grid frequency of curve point i (20.4 Hz .. 19.6 kHz). */
    static double curveFrequency (int index) noexcept { return dsp::curveFrequency (index, curvePoints); }

    // Audio-thread views, for the processor and tests. The applied settings
    // are the ones designed; while a glide runs they lag the target.
    double getSampleRate() const noexcept { return sampleRate; }
    const EqSettings& getAppliedSettings() const noexcept { return applied; }
    const EqSettings& getTargetSettings() const noexcept { return target; }
    bool isGliding() const noexcept { return glide.isRamping(); }
    const EqDesign& getDesign() const noexcept { return design; }
    int getNumChannels() const noexcept { return (int) channels.size(); }
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) index]; }

private:
    /** What the display needs to redraw the curve: the settings last given
        (a glide's target) and the rate they are designed at. */
    struct DisplayRecord
    {
        EqSettings applied;
        double sampleRate = 44100.0;
        bool designed = false;
    };

    // The continuous settings in the form they glide in: log2 of every
    // frequency and Q, decibels and the resonance as they are.
    enum Glided { glideHpFreq, glideLpFreq, glideRes, glideOut, firstBandGlide };
    static constexpr int glidedPerBand = 3; // log2 freq, gain dB, log2 Q
    static constexpr std::size_t numGlided = firstBandGlide + glidedPerBand * EqSettings::numBands;
    using GlideValues = LinearRamps<numGlided>::Values;

    static GlideValues glidedValues (const EqSettings& s) noexcept;
    EqSettings settingsAfter (int samples) const noexcept;
    void apply (const EqSettings& settings) noexcept;

    static EqSettings staleSettings() noexcept;
    void markStale() noexcept;
    void clearStates() noexcept;
    void runGroups (float* const* channelData, int count, int offset, int numSamples, float outGain) noexcept;

    template <typename Lanes>
    void processGroup (Channel* group, float* const* io, int numSamples, float outGain) noexcept;

    double sampleRate = 44100.0;
    std::vector<Channel> channels;
    EqSettings applied, target;
    bool stale = true;
    EqDesign design;
    LinearRamps<numGlided> glide;
    int glideStep = 1;

    SeqLockSnapshot<DisplayRecord> display;
};
} // namespace skarn::dsp
