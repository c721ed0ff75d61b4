#include "Engine/StagePool.h"

#include "DSP/ClipTransferCurve.h"
#include "DSP/TransferCurve.h"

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
}

void StagePool::applySettings (bool autoGain) noexcept
{
    for (size_t i = 0; i < eqs.size(); ++i) eqs[i].update (eqParameters[i].read());
    for (size_t i = 0; i < distortions.size(); ++i) distortions[i].update (distortionParameters[i].read (autoGain));
    for (size_t i = 0; i < shapers.size(); ++i) shapers[i].update (shaperParameters[i].read());
    for (size_t i = 0; i < reverbs.size(); ++i) reverbs[i].update (reverbParameters[i].read());
    for (size_t i = 0; i < phasers.size(); ++i) phasers[i].update (phaserParameters[i].read());
    for (size_t i = 0; i < flangers.size(); ++i) flangers[i].update (flangerParameters[i].read());
    for (size_t i = 0; i < clips.size(); ++i) clips[i].update (clipParameters[i].read (autoGain));
    for (size_t i = 0; i < filters.size(); ++i) filters[i].update (filterParameters[i].read());
}

void StagePool::setAntiAliasing (bool enabled) noexcept
{
    for (auto& s : distortions) s.setAntiAliasing (enabled);
    for (auto& s : shapers) s.setAntiAliasing (enabled);
    for (auto& s : clips) s.setAntiAliasing (enabled);
}

void StagePool::run (int stage, float* const* channels, int numChannels, int numSamples) noexcept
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
