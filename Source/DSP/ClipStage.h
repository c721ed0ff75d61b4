#pragma once

#include "DSP/AntiAliasing.h"
#include "DSP/Biquad.h"
#include "DSP/Designs.h"
#include "DSP/CurveIntegralTable.h"
#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"
#include "DSP/SeqLockSnapshot.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace skarn::dsp
{
namespace shape
{
/** The clip stage's clipper: linear up to 0.7, then a tanh knee that bends
    towards (and never reaches) full scale, like a pair of diodes whose
    conduction starts gently. */
inline float clip (float v) noexcept
{
    const auto a = std::fabs (v);
    if (a <= 0.7f)
        return v;
    const auto bent = 0.7f + 0.3f * tanhf ((a - 0.7f) / 0.3f);
    return v < 0.0f ? -bent : bent;
}

/** An antiderivative of clip: v^2/2 up to the knee, then the line's area
    plus 0.09 ln cosh((|v| - 0.7) / 0.3) for the tanh's. */
inline double clipIntegral (double v) noexcept
{
    const double a = std::fabs (v);
    if (a <= 0.7)
        return 0.5 * v * v;
    return 0.245 + 0.7 * (a - 0.7) + 0.09 * logCoshTable() ((a - 0.7) / 0.3);
}
} // namespace shape

struct ClipSettings
{
    bool on = true;
    float inputDb = 0.0f;
    float driveDb = 12.0f;
    float toneHz = 120.0f;
    float symmetry = 0.0f;         // -1..1
    float clipFilterHz = 8000.0f;
    float mix = 1.0f;              // 0..1, share of the clipped signal
    float shelfFreq = 12000.0f;
    float shelfGainDb = 0.0f;
    float lpFilterHz = 20000.0f;
    float outputDb = 0.0f;
    bool autoGain = true;
};

/** A pedal-style clipping circuit: gain and drive, a bass-cutting tone
    high-pass ahead of the clipper, an offset for asymmetric clipping, the
    soft-knee clipper with a DC blocker behind it, a clip low-pass, the dry/wet
    mix, then a high shelf, a low-pass and the output gain on the mix.

    Threads: prepare and reset outside the audio callback; update,
    setProcessingRate and process on the audio thread; the display reads
    (displayState, readResponseCurve, responseDbAt, clipTransferCurve) on any
    other thread, at any time, without ever making the audio thread wait. */
class ClipStage
{
public:
    struct OnePole
    {
        int mode = 0;          // 1: high-pass output (input minus low-pass), 0: low-pass output
        double coeff = 0.0;    // pole p
        double state = 0.0;
    };

    struct Channel
    {
        OnePole tone, clipFilter, lowPass;
        BiquadCoeffs shelf;    // pass-through until designed
        BiquadState shelfState;
        float dcX1 = 0.0f, dcY1 = 0.0f;
        adaa::FirstOrderMemory curve;   // the anti-aliased clipper's memory
    };

    /** What the display needs, published by every update as one consistent record. */
    struct DisplayState
    {
        double sampleRate = 44100.0;
        OnePole tone, clipFilter, lowPass;   // channel 0's designs (state unused)
        BiquadCoeffs shelf;
        float mix = 1.0f;
        float inGain = 1.0f;
        float driveGain = 1.0f;
        float bias = 0.0f;
        float compensation = 1.0f;
        bool hasChannels = false;
    };

    static constexpr int numCurvePoints = curvePoints;

    ClipStage() noexcept;

    void prepare (double newSampleRate, int numChannels);
    void reset() noexcept;
    void setProcessingRate (double rate) noexcept;
    void update (const ClipSettings& s) noexcept;
    void process (float* const* channelData, int numChannels, int numSamples) noexcept;

    /** Antiderivative anti-aliasing of the clipper (first order), off until
        switched on; the processor switches it every block. Delays the
        clipper's output by half a sample at the processing rate. */
    void setAntiAliasing (bool enabled) noexcept { antiAliasing = enabled; }
    bool getAntiAliasing() const noexcept { return antiAliasing; }

    /** The latest published display record. Any thread. */
    DisplayState displayState() const noexcept { return display.read(); }

    /** 160 values in dB (floored at -60) of the stage's filters at
        20 x 1000^((i + 0.5)/160) Hz. Any thread but the audio thread
        (it sizes the vector). */
    void readResponseCurve (std::vector<float>& out) const;

    /** The same response at one frequency. Any thread. */
    float responseDbAt (double freqHz) const noexcept;
    static float responseDbAt (const DisplayState& d, double freqHz) noexcept;

    // Read-only views for the owner and for tests; audio-thread data.
    const ClipSettings& getSettings() const noexcept { return settings; }
    double getSampleRate() const noexcept { return sampleRate; }
    int getNumChannels() const noexcept { return (int) channels.size(); }

private:
    double sampleRate = 44100.0;
    std::vector<Channel> channels;
    ClipSettings settings;
    float inGain = 1.0f;
    float driveGain = 1.0f;
    float bias = 0.0f;
    float compensation = 1.0f;
    float outGain = 1.0f;
    float dcCoeff = 0.0f;
    float filtersApplied[3] { -1.0f, -1.0f, -1.0f };
    float shelfApplied[2] { -1.0e9f, -1.0e9f };
    bool antiAliasing = false;

    // The gains, the offset and the mix glide; while they do, the block is
    // taken in short pieces, each under the values the glide has reached.
    enum Ramped { rampIn, rampDrive, rampBias, rampCompensation, rampMix, rampOut, numRamped };
    LinearRamps<numRamped> ramps;
    int glideStep = 1;

    // Set whenever the states are cleared: the next block first settles them
    // on silence (see settleOnSilence).
    bool unsettled = true;

    SeqLockSnapshot<DisplayState> display;

    void markDesignsStale() noexcept;
    void clearStates() noexcept;
    void settleOnSilence() noexcept;
    void restartGlides() noexcept;
    void publishDisplay() noexcept;
    double guardedFrequency (float hz) const noexcept;
    double onePoleCoeff (float hz) const noexcept;
    BiquadCoeffs designShelf (float freqHz, float gainDb) const noexcept;
};

/** Binds one clip instance's parameters once, then turns them into settings
    every block. Missing or non-finite values fall back to the defaults. */
struct ClipParameters
{
    BoundParameter on;
    BoundParameter input;
    BoundParameter drive;
    BoundParameter tone;
    BoundParameter symmetry;
    BoundParameter clipFilter;
    BoundParameter mix;
    BoundParameter shelfFreq;
    BoundParameter shelfGain;
    BoundParameter lpFilter;
    BoundParameter output;

    void bind (const ParameterLookup& lookup, int instance);
    ClipSettings read (bool autoGain) const noexcept;
};
} // namespace skarn::dsp
