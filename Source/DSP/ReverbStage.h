#pragma once

#include "DSP/Biquad.h"
#include "DSP/LinearRamps.h"
#include "Parameters/ParameterReader.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

namespace skarn::dsp
{
/** One reverb's settings for a block, in the units the algorithm works in. */
struct ReverbSettings
{
    bool on = false;
    float size = 0.35f;        // 0..1
    float decay = 1.0f;        // seconds
    float damp = 0.6f;         // 0..1
    float diffusion = 0.5f;    // 0..1
    float predelayMs = 6.0f;   // milliseconds
    float modRate = 0.5f;      // Hz
    float modDepth = 0.0f;     // 0..1 of a 5 ms swing
    float width = 0.65f;       // 0..1
    float lowCut = 200.0f;     // Hz
    float highCut = 6000.0f;   // Hz
    float mix = 0.12f;         // 0..1
};

/** Raw parameter values of one reverb instance, resolved once at construction. */
struct ReverbParameters
{
    BoundParameter on;
    BoundParameter size;
    BoundParameter decay;
    BoundParameter damp;
    BoundParameter diffusion;
    BoundParameter predelay;
    BoundParameter modRate;
    BoundParameter modDepth;
    BoundParameter width;
    BoundParameter lowCut;
    BoundParameter highCut;
    BoundParameter mix;

    /** instance counts from 1 (REVERB 1, REVERB 2). */
    void bind (const ParameterLookup& lookup, int instance);

    /** Missing or non-finite values take the built-in defaults. */
    ReverbSettings read() const noexcept;
};

/** A room after (or between) the distortions: a modulated pre-delay and four
    series allpass diffusers per channel feed JUCE's comb-and-allpass reverb,
    whose output is band-limited and blended with the input.

    Everything is sized in prepare() for the highest oversampling factor, so a
    change of processing rate only switches to the JUCE reverb prepared for
    that rate and clears the tail. All functions but prepare() belong to the
    audio thread; nothing here is read for display (the page draws the tail
    from parameter values). */
class ReverbStage
{
public:
    static constexpr int numDiffusers = 4;
    static constexpr int numRates = 4;            // factors 1, 2, 4, 8
    static constexpr double maxRate = 1.0e6;      // the chain never runs faster

    struct Diffuser
    {
        std::vector<float> line;   // sized for 60 ms at the highest rate
        int position = 0;
        int length = 2;            // active length, at least 2
    };

    struct Channel
    {
        std::vector<float> predelayLine;
        std::array<Diffuser, numDiffusers> diffusers;
        int predelayWrite = 0;
        BiquadCoeffs lowCutCoeffs;   // high-pass
        BiquadState lowCutState;
        BiquadCoeffs highCutCoeffs;  // low-pass
        BiquadState highCutState;
        double lfoPhase = 0.0;       // 0..1
        double lfoIncrement = 0.0;   // cycles per sample
    };

    ReverbStage() = default;

    /** Message thread, never concurrently with processing. maxBlockSize is the
        host's; the scratch holds eight times that for the oversampled chain. */
    void prepare (double sampleRate, int numChannels, int maxBlockSize);
    void reset() noexcept;
    void setProcessingRate (double rate) noexcept;
    void update (const ReverbSettings& newSettings) noexcept;

    /** In place at the processing rate. Blocks longer than the scratch pass
        through untouched; channels beyond the first two are left alone, as
        the room has only a stereo pair of tanks. A new mix is reached over a
        few milliseconds. */
    void process (float* const* channelData, int numChannelsIn, int numSamples) noexcept;

    /** t maps 0.1..10 s of decay onto the room's 0..1 scale logarithmically. */
    static float roomSizeFor (float decaySeconds, float size) noexcept;

    // Read-backs of the audio-thread state, for tests and the processor itself
    // (same thread only).
    double getSampleRate() const noexcept { return sampleRate; }
    double getProcessingRate() const noexcept { return processingRate; }
    int getNumChannels() const noexcept { return numChannels; }
    int getRateIndex() const noexcept { return rateIndex; }
    int getPredelayLength() const noexcept { return predelayLength; }
    int getDiffuserLineSize() const noexcept { return diffuserLineSize; }
    double getPredelaySamples() const noexcept { return predelaySamples; }
    double getModDepthSamples() const noexcept { return modDepthSamples; }
    float getDiffusionGain() const noexcept { return diffusionGain; }
    int getScratchCapacity() const noexcept { return scratch.getNumSamples(); }
    const ReverbSettings& getSettings() const noexcept { return settings; }
    const Channel& getChannel (int index) const noexcept { return channels[(size_t) index]; }
    const juce::dsp::Reverb::Parameters& getReverbParameters (int index) const noexcept
    {
        return rateReverbs[(size_t) index].getParameters();
    }

private:
    static juce::dsp::Reverb::Parameters roomParameters (const ReverbSettings& s) noexcept;
    void designCuts (float lowCutHz, float highCutHz) noexcept;
    void runFrontEnd (Channel& ch, const float* in, float* out, int numSamples, double lfoOffset) noexcept;
    void runOutput (Channel& ch, float* io, const float* wet, int numSamples) const noexcept;

    double sampleRate = 44100.0;
    double processingRate = 44100.0;
    int numChannels = 2;
    int rateIndex = 0;
    std::array<juce::dsp::Reverb, numRates> rateReverbs;
    juce::AudioBuffer<float> scratch;
    std::vector<Channel> channels;
    int predelayLength = 70568;
    int diffuserLineSize = 21168;
    double predelaySamples = 2.0;
    double modDepthSamples = 0.0;
    std::array<float, 2> cutApplied { -1.0f, -1.0f };
    float diffusionGain = 0.0f;
    ReverbSettings settings;

    // The blend glides, so a jump of the mix fades the room in or out.
    LinearRamps<1> mixRamp;
};
} // namespace skarn::dsp
