#pragma once

#include "DSP/Biquad.h"
#include "DSP/EqDesign.h"
#include "DSP/EqSettings.h"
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
    static constexpr int curvePoints = 160;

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
        the filter states so that a moving control does not click. */
    void update (const EqSettings& settings) noexcept;

    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    BiquadCoeffs coeffsForBand (const EqBandSettings& band) const noexcept;

    /** The stage's response in dB on the display grid, at the processing
        rate, floored at -60 dB. Safe on any thread while the audio runs. */
    std::array<float, curvePoints> readResponseCurve() const noexcept;

    /** Display grid frequency of curve point i (20.4 Hz .. 19.6 kHz). */
    static double curveFrequency (int index) noexcept { return dsp::curveFrequency (index, curvePoints); }

    // Audio-thread views, for the processor and tests.
    double getSampleRate() const noexcept { return sampleRate; }
    const EqSettings& getAppliedSettings() const noexcept { return applied; }
    const EqDesign& getDesign() const noexcept { return design; }
    int getNumChannels() const noexcept { return (int) channels.size(); }
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) index]; }

private:
    /** What the display needs to redraw the curve: the settings last designed
        from and the rate they were designed at. */
    struct DisplayRecord
    {
        EqSettings applied;
        double sampleRate = 44100.0;
        bool designed = false;
    };

    static EqSettings staleSettings() noexcept;
    void markStale() noexcept;
    void clearStates() noexcept;

    template <typename Lanes>
    void processGroup (Channel* group, float* const* io, int numSamples) noexcept;

    double sampleRate = 44100.0;
    std::vector<Channel> channels;
    EqSettings applied;
    bool stale = true;
    EqDesign design;

    SeqLockSnapshot<DisplayRecord> display;
};
} // namespace skarn::dsp
