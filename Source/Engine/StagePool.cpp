#include "Engine/StagePool.h"

#include "DSP/ClipTransferCurve.h"
#include "DSP/TransferCurve.h"
#include "Engine/ChainFade.h"

namespace skarn
{
using pid::Kind;

namespace
{
template <typename Parameters, size_t N>
void bindEach (std::array<Parameters, N>& parameters, const dsp::ParameterLookup& lookup)
{
    for (size_t i = 0; i < N; ++i)
        parameters[i].bind (lookup, (int) i + 1);
}
} // namespace

void StagePool::bind (const dsp::ParameterLookup& lookup)
{
    bindEach (eqParameters, lookup);
    bindEach (distortionParameters, lookup);
    bindEach (shaperParameters, lookup);
    bindEach (clipParameters, lookup);
    bindEach (filterParameters, lookup);
    bindEach (phaserParameters, lookup);
    bindEach (flangerParameters, lookup);
    bindEach (reverbParameters, lookup);
}

void StagePool::prepare (double sampleRate, int numChannels, int maximumBlockSize)
{
    for (auto& s : eqs) s.prepare (sampleRate, numChannels);
    for (auto& s : distortions) s.prepare (sampleRate, numChannels);
    for (auto& s : shapers) s.prepare (sampleRate, numChannels);
    for (auto& s : clips) s.prepare (sampleRate, numChannels);
    for (auto& s : filters) s.prepare (sampleRate, numChannels);
    for (auto& s : phasers) s.prepare (sampleRate, numChannels);
    for (auto& s : flangers) s.prepare (sampleRate, numChannels);
    for (auto& s : reverbs) s.prepare (sampleRate, numChannels, maximumBlockSize);

    constexpr int largestFactor = 8;
    fadeInput.setSize (juce::jmax (1, numChannels), juce::jmax (1, maximumBlockSize) * largestFactor);
    settleFades();
}

void StagePool::settleFades() noexcept
{
    for (auto& fade : fades)
        fade.settle();
    eqHandover.started = distortionHandover.started = shaperHandover.started = clipHandover.started = false;
    filterHandover.started = phaserHandover.started = flangerHandover.started = reverbHandover.started = false;
}

void StagePool::reset() noexcept
{
    for (auto& s : eqs) s.reset();
    for (auto& s : distortions) s.reset();
    for (auto& s : shapers) s.reset();
    for (auto& s : clips) s.reset();
    for (auto& s : filters) s.reset();
    for (auto& s : phasers) s.reset();
    for (auto& s : flangers) s.reset();
    for (auto& s : reverbs) s.reset();
    settleFades();
}

void StagePool::setProcessingRate (double rate) noexcept
{
    for (auto& s : eqs) s.setProcessingRate (rate);
    for (auto& s : distortions) s.setProcessingRate (rate);
    for (auto& s : shapers) s.setProcessingRate (rate);
    for (auto& s : reverbs) s.setProcessingRate (rate);
    for (auto& s : phasers) s.setProcessingRate (rate);
    for (auto& s : flangers) s.setProcessingRate (rate);
    for (auto& s : filters) s.setProcessingRate (rate);
    for (auto& s : clips) s.setProcessingRate (rate);

    processingRate = rate;
    for (auto& fade : fades)
        fade.setLength ((int) (ChainFade::fadeSeconds * rate + 0.5));
    settleFades();
}

void StagePool::alignLfos (double seconds) noexcept
{
    for (auto& s : phasers) s.alignLfo (seconds);
    for (auto& s : flangers) s.alignLfo (seconds);
    for (auto& s : filters) s.alignLfo (seconds);
}

void StagePool::readSettings (bool autoGain) noexcept
{
    for (size_t i = 0; i < eqs.size(); ++i) eqHandover.read[i] = eqParameters[i].read();
    for (size_t i = 0; i < distortions.size(); ++i) distortionHandover.read[i] = distortionParameters[i].read (autoGain);
    for (size_t i = 0; i < shapers.size(); ++i) shaperHandover.read[i] = shaperParameters[i].read();
    for (size_t i = 0; i < reverbs.size(); ++i) reverbHandover.read[i] = reverbParameters[i].read();
    for (size_t i = 0; i < phasers.size(); ++i) phaserHandover.read[i] = phaserParameters[i].read();
    for (size_t i = 0; i < flangers.size(); ++i) flangerHandover.read[i] = flangerParameters[i].read();
    for (size_t i = 0; i < clips.size(); ++i) clipHandover.read[i] = clipParameters[i].read (autoGain);
    for (size_t i = 0; i < filters.size(); ++i) filterHandover.read[i] = filterParameters[i].read();
}

template <pid::Kind kind, typename Stage, typename Settings>
void StagePool::commitKind (std::array<Stage, (size_t) pid::instanceCount (kind)>& kindStages,
                            Handover<kind, Settings>& handover, std::uint32_t heard, bool atSilence) noexcept
{
    const auto changesAtOnce = atSilence || ! handover.started;
    handover.started = true;

    for (size_t i = 0; i < kindStages.size(); ++i)
    {
        auto& fade = fades[(size_t) pid::positionOf (kind, (int) i + 1)];
        const auto& next = handover.read[i];
        auto& applied = handover.applied[i];
        const auto isHeard = (heard >> (unsigned) pid::positionOf (kind, (int) i + 1)) & 1u;

        if (changesAtOnce || ! isHeard)
        {
            fade.settle();
        }
        else if (fade.isFadingOut())
        {
            continue; // under the settings it has until only its input is left
        }
        else if (fade.isWaiting())
        {
            if (next.on)
                fade.fadeIn (primeSamples (next));
            else
                fade.settle();
        }
        else if (stagefade::discreteKey (next) != stagefade::discreteKey (applied))
        {
            if (applied.on)
            {
                fade.fadeOut();
                continue;
            }
            if (next.on)
                fade.fadeIn (primeSamples (next));
        }

        applied = next;
        kindStages[i].update (applied);
    }
}

void StagePool::commitSettings (std::uint32_t heard, bool atSilence) noexcept
{
    commitKind (eqs, eqHandover, heard, atSilence);
    commitKind (distortions, distortionHandover, heard, atSilence);
    commitKind (shapers, shaperHandover, heard, atSilence);
    commitKind (reverbs, reverbHandover, heard, atSilence);
    commitKind (phasers, phaserHandover, heard, atSilence);
    commitKind (flangers, flangerHandover, heard, atSilence);
    commitKind (clips, clipHandover, heard, atSilence);
    commitKind (filters, filterHandover, heard, atSilence);
}

void StagePool::setAntiAliasing (bool enabled) noexcept
{
    for (auto& s : distortions) s.setAntiAliasing (enabled);
    for (auto& s : shapers) s.setAntiAliasing (enabled);
    for (auto& s : clips) s.setAntiAliasing (enabled);
}

void StagePool::run (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    if (! pid::inCatalogue (stage) || ! fades[(size_t) stage].isActive())
    {
        process (stage, channels, numChannels, numSamples);
        return;
    }

    // The stage's input is kept to fade its output against.
    auto& fade = fades[(size_t) stage];
    const auto channelsKept = juce::jmin (numChannels, fadeInput.getNumChannels(), 8);
    const auto room = fadeInput.getNumSamples();
    for (int start = 0; start < numSamples; start += room)
    {
        const auto n = juce::jmin (room, numSamples - start);
        float* piece[8] {};
        for (int c = 0; c < channelsKept; ++c)
        {
            piece[c] = channels[c] + start;
            fadeInput.copyFrom (c, 0, piece[c], n);
        }
        fade.shapeInput (piece, channelsKept, n);
        process (stage, piece, channelsKept, n);
        fade.apply (fadeInput.getArrayOfReadPointers(), piece, channelsKept, n);
    }
}

void StagePool::process (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto index = (size_t) (pid::instanceOf (stage) - 1);

    switch (pid::kindOf (stage))
    {
        case Kind::eq:         eqs[index].process (channels, numChannels, numSamples); break;
        case Kind::distortion: distortions[index].process (channels, numChannels, numSamples); break;
        case Kind::shaper:     shapers[index].process (channels, numChannels, numSamples); break;
        case Kind::reverb:     reverbs[index].process (channels, numChannels, numSamples); break;
        case Kind::phaser:     phasers[index].process (channels, numChannels, numSamples); break;
        case Kind::flanger:    flangers[index].process (channels, numChannels, numSamples); break;
        case Kind::filter:     filters[index].process (channels, numChannels, numSamples); break;
        case Kind::clip:       clips[index].process (channels, numChannels, numSamples); break;
        case Kind::none:       break;
    }
}

void StagePool::resetStage (int stage) noexcept
{
    const auto index = (size_t) (pid::instanceOf (stage) - 1);

    switch (pid::kindOf (stage))
    {
        case Kind::eq:         eqs[index].reset(); break;
        case Kind::distortion: distortions[index].reset(); break;
        case Kind::shaper:     shapers[index].reset(); break;
        case Kind::reverb:     reverbs[index].reset(); break;
        case Kind::phaser:     phasers[index].reset(); break;
        case Kind::flanger:    flangers[index].reset(); break;
        case Kind::filter:     filters[index].reset(); break;
        case Kind::clip:       clips[index].reset(); break;
        case Kind::none:       break;
    }
}

void StagePool::readTransferCurve (int stage, std::vector<float>& out) const
{
    const auto index = (size_t) (pid::instanceOf (stage) - 1);

    switch (pid::kindOf (stage))
    {
        case Kind::distortion: dsp::distortionTransferCurve (distortions[index], out); break;
        case Kind::shaper:     dsp::shaperTransferCurve (shapers[index], out); break;
        case Kind::clip:       dsp::clipTransferCurve (clips[index], out); break;
        case Kind::eq:
        case Kind::reverb:
        case Kind::phaser:
        case Kind::flanger:
        case Kind::filter:
        case Kind::none:       dsp::identityTransferCurve (out); break;
    }
}
} // namespace skarn
