#include "DSP/ReverbStage.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
namespace
{
constexpr int rateFactors[ReverbStage::numRates] = { 1, 2, 4, 8 };

// Diffuser delays in ms, spread so that their echoes never line up.
constexpr double diffuserMs[ReverbStage::numDiffusers] = { 4.7, 8.3, 13.9, 21.1 };

// Non-finite values settle at 0 rather than reaching the room.
float clampUnit (float x) noexcept
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Audio EQ Cookbook sections with alpha = sin(w0)/1.4142 (Q about 0.7071).
// Corners below 1 Hz or above 0.49 of the rate would make the design degenerate.
BiquadCoeffs designCut (double freqHz, double rate, bool highPass) noexcept
{
    const auto f = freqHz >= 1.0 ? std::min (freqHz, 0.49 * rate) : 1.0;
    const auto w0 = juce::MathConstants<double>::twoPi * f / rate;
    const auto cs = std::cos (w0);
    const auto alpha = std::sin (w0) / 1.4142;
    const auto a0 = 1.0 + alpha;

    BiquadCoeffs c;
    const auto b = highPass ? 1.0 + cs : 1.0 - cs;
    c.b0 = 0.5 * b / a0;
    c.b1 = (highPass ? -b : b) / a0;
    c.b2 = c.b0;
    c.a1 = -2.0 * cs / a0;
    c.a2 = (1.0 - alpha) / a0;
    return c;
}
} // namespace

float ReverbStage::roomSizeFor (float decaySeconds, float size) noexcept
{
    // 1.3222193 = log10 (21): t reaches 1 at a 10 s decay.
    auto t = std::log10 (2.0 * (double) decaySeconds + 1.0) / 1.3222193;
    t = t > 0.0 ? std::min (t, 1.0) : 0.0;
    return clampUnit ((float) (0.25 + 0.7 * t * (0.55 + 0.45 * (double) size)));
}

juce::dsp::Reverb::Parameters ReverbStage::roomParameters (const ReverbSettings& s) noexcept
{
    juce::dsp::Reverb::Parameters room;
    room.roomSize = roomSizeFor (s.decay, s.size);
    room.damping = clampUnit (s.damp);
    room.wetLevel = 1.0f;
    room.dryLevel = 0.0f;
    room.width = clampUnit (s.width);
    room.freezeMode = 0.0f;
    return room;
}

void ReverbStage::prepare (double newSampleRate, int newNumChannels, int maxBlockSize)
{
    sampleRate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 44100.0;
    processingRate = sampleRate;
    numChannels = std::max (0, newNumChannels);
    const auto blockSize = std::max (1, maxBlockSize);

    for (int k = 0; k < numRates; ++k)
    {
        // The room ramps its gains towards new values but snaps them when its
        // rate is set. Giving it wet-only values first means it starts wet-only,
        // instead of gliding from its built-in dry mix and leaking the front
        // end's signal for the first 10 ms.
        auto& room = rateReverbs[(size_t) k];
        room.setParameters (roomParameters (settings));
        room.prepare ({ std::min (maxRate, rateFactors[k] * sampleRate), (juce::uint32) (blockSize * rateFactors[k]), 2 });
        room.reset();
    }
    rateIndex = 0;

    // 200 ms of pre-delay and 60 ms per diffuser at the fastest rate the chain can run.
    const auto topRate = std::min (maxRate, 8.0 * sampleRate);
    predelayLength = (int) std::ceil (0.2 * topRate) + 8;
    diffuserLineSize = (int) std::ceil (0.06 * topRate);
    predelaySamples = 2.0;
    modDepthSamples = 0.0;

    channels.clear();
    channels.resize ((size_t) numChannels);
    for (auto& ch : channels)
    {
        ch.predelayLine.assign ((size_t) predelayLength, 0.0f);
        for (auto& d : ch.diffusers)
        {
            d.line.assign ((size_t) diffuserLineSize, 0.0f);
            d.length = 2;
        }
    }

    const auto capacity = 8 * blockSize;
    if (scratch.getNumChannels() != numChannels || scratch.getNumSamples() != capacity)
        scratch.setSize (numChannels, capacity);

    cutApplied = { -1.0f, -1.0f };
    mixRamp.setLength (rampLengthAt (processingRate));
    mixRamp.primeNext();
    reset();
}

void ReverbStage::reset() noexcept
{
    for (auto& r : rateReverbs)
        r.reset();

    for (auto& ch : channels)
    {
        std::fill (ch.predelayLine.begin(), ch.predelayLine.end(), 0.0f);
        ch.predelayWrite = 0;
        for (auto& d : ch.diffusers)
        {
            std::fill (d.line.begin(), d.line.end(), 0.0f);
            d.position = 0;
        }
        ch.lowCutState.reset();
        ch.highCutState.reset();
        ch.lfoPhase = 0.0;
    }
}

void ReverbStage::setProcessingRate (double rate) noexcept
{
    if (! (std::isfinite (rate) && rate > 0.0))
        return;

    processingRate = rate;
    rateIndex = juce::exactlyEqual (rate, 8.0 * sampleRate) ? 3
              : juce::exactlyEqual (rate, 4.0 * sampleRate) ? 2
              : juce::exactlyEqual (rate, 2.0 * sampleRate) ? 1
                                                             : 0;
    cutApplied = { -1.0f, -1.0f };
    reset();
    const auto current = settings;
    update (current);

    // The tail is gone: the next mix applies at once.
    mixRamp.setLength (rampLengthAt (processingRate));
    mixRamp.primeNext();
}

void ReverbStage::update (const ReverbSettings& s) noexcept
{
    settings = s;
    const auto rate = processingRate;
    mixRamp.setTargets ({ s.mix > 0.0f ? std::min (s.mix, 1.0f) : 0.0f });

    rateReverbs[(size_t) rateIndex].setParameters (roomParameters (s));

    if (! juce::exactlyEqual (s.lowCut, cutApplied[0]) || ! juce::exactlyEqual (s.highCut, cutApplied[1]))
    {
        cutApplied = { s.lowCut, s.highCut };
        designCuts (s.lowCut, s.highCut);
    }

    const auto rawDelay = (double) s.predelayMs / 1000.0 * rate;
    predelaySamples = rawDelay >= 2.0 ? std::min (rawDelay, (double) (predelayLength - 4)) : 2.0;

    // Up to 5 ms of swing, never past the write position, and never so far
    // back that the read wraps round the line onto recent samples.
    const auto rawDepth = (double) s.modDepth * 0.005 * rate;
    modDepthSamples = std::min ({ rawDepth > 0.0 ? rawDepth : 0.0,
                                  predelaySamples - 1.0,
                                  (double) (predelayLength - 2) - predelaySamples });

    const auto increment = (double) s.modRate / rate;
    int lengths[numDiffusers];
    for (int k = 0; k < numDiffusers; ++k)
    {
        const auto d = std::round (diffuserMs[k] * rate / 1000.0);
        lengths[k] = d >= 2.0 ? (int) std::min (d, (double) (diffuserLineSize - 1)) : 2;
    }

    for (auto& ch : channels)
    {
        ch.lfoIncrement = increment > 0.0 && std::isfinite (increment) ? increment : 0.0;
        for (int k = 0; k < numDiffusers; ++k)
            ch.diffusers[(size_t) k].length = lengths[k];
    }

    // std::max keeps its first argument for NaN, so a bad value means no diffusion.
    diffusionGain = std::min (0.78f, std::max (0.0f, 0.78f * s.diffusion));
}

void ReverbStage::designCuts (float lowCutHz, float highCutHz) noexcept
{
    const auto low = designCut ((double) lowCutHz, processingRate, true);
    const auto high = designCut ((double) highCutHz, processingRate, false);
    for (auto& ch : channels)
    {
        ch.lowCutCoeffs = low;
        ch.highCutCoeffs = high;
    }
}
} // namespace skarn::dsp
