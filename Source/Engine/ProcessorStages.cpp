// The processor's stage pool: binding, preparation, per-block settings,
// processing-rate changes, dispatch of chain entries and transfer curves.

#include "Engine/PluginProcessor.h"

#include "DSP/ClipTransferCurve.h"
#include "Parameters/Params.h"
#include "DSP/TransferCurve.h"

using skarn::pid::Kind;

// Binds each reader to the tree's raw values for its instance. Instance numbers start at 1 while
// the arrays start at 0, hence i + 1: eqParameters[0] reads the parameters of EQ 1. The counts
// written here (8, 8, 4, 4 and 2 for each of the last four kinds) are used with [] and no size
// check, so they must change together with the sizes of the parameter arrays.
void MorkhaalAudioProcessor::bindStageParameters()
{
    // Resolves a parameter ID to the tree's raw value; each reader's bind builds its own IDs from
    // the instance number it is given.
    const skarn::dsp::ParameterLookup lookup = [this] (const juce::String& id) { return parameters.getRawParameterValue (id); };

    for (int i = 0; i < 8; ++i) eqParameters[(size_t) i].bind (lookup, i + 1);
    for (int i = 0; i < 8; ++i) distortionParameters[(size_t) i].bind (lookup, i + 1);
    for (int i = 0; i < 4; ++i) shaperParameters[(size_t) i].bind (lookup, i + 1);
    for (int i = 0; i < 4; ++i) clipParameters[(size_t) i].bind (lookup, i + 1);
    for (int i = 0; i < 2; ++i)
    {
        filterParameters[(size_t) i].bind (lookup, i + 1);
        phaserParameters[(size_t) i].bind (lookup, i + 1);
        flangerParameters[(size_t) i].bind (lookup, i + 1);
        reverbParameters[(size_t) i].bind (lookup, i + 1);
    }
}

// Every stage in the pool is prepared, in the chain or not, so a stage can be put into the chain
// later without preparing it then. Only the reverbs also take the maximum block size.
void MorkhaalAudioProcessor::prepareStages (double sampleRate, int numChannels, int maximumBlockSize)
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

// Clears the running state of every stage in the pool, not just those in the chain.
void MorkhaalAudioProcessor::resetStages() noexcept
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

// Gives every stage kind the rate it will run at. This is passed apart from the sample rate given
// to prepare, so the two can differ.
void MorkhaalAudioProcessor::applyProcessingRate (double rate) noexcept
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

void MorkhaalAudioProcessor::applyStageSettings() noexcept
{
    // Every stage refreshes its settings each block, in the chain or not, so a
    // stage put into the chain later starts with current settings.
    for (size_t i = 0; i < eqs.size(); ++i) eqs[i].update (eqParameters[i].read());
    // Distortion and clip readers also take autoGainEnabled. applySettings sets that field only
    // after it has checked that no whole-setting change began, so these readers get the switch
    // from the last accepted read.
    for (size_t i = 0; i < distortions.size(); ++i) distortions[i].update (distortionParameters[i].read (autoGainEnabled));
    for (size_t i = 0; i < shapers.size(); ++i) shapers[i].update (shaperParameters[i].read());
    for (size_t i = 0; i < reverbs.size(); ++i) reverbs[i].update (reverbParameters[i].read());
    for (size_t i = 0; i < phasers.size(); ++i) phasers[i].update (phaserParameters[i].read());
    for (size_t i = 0; i < flangers.size(); ++i) flangers[i].update (flangerParameters[i].read());
    for (size_t i = 0; i < clips.size(); ++i) clips[i].update (clipParameters[i].read (autoGainEnabled));
    for (size_t i = 0; i < filters.size(); ++i) filters[i].update (filterParameters[i].read());
}

// A stage number encodes both a kind and a 1-based instance. The index is the instance minus one,
// so a stage whose instance is 3 runs element 2 of its kind's array. Each stage processes the
// channel buffers in place. For Kind::none the index is computed but never used.
void MorkhaalAudioProcessor::runStage (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto index = (size_t) (skarn::pid::instanceOf (stage) - 1);

    switch (skarn::pid::kindOf (stage))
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

// Decodes the stage number the same way as runStage and clears only that one stage.
void MorkhaalAudioProcessor::resetStage (int stage) noexcept
{
    const auto index = (size_t) (skarn::pid::instanceOf (stage) - 1);

    switch (skarn::pid::kindOf (stage))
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

// Fills out with the stage's input-to-output curve. Only distortion, shaper and clip stages shape
// the level, so each of them builds its curve from its own current state. Every other kind, and
// Kind::none, gets the identity curve.
void MorkhaalAudioProcessor::readTransferCurve (int stage, std::vector<float>& out) const
{
    const auto index = (size_t) (skarn::pid::instanceOf (stage) - 1);

    switch (skarn::pid::kindOf (stage))
    {
        case Kind::distortion: skarn::dsp::distortionTransferCurve (distortions[index], out); break;
        case Kind::shaper:     skarn::dsp::shaperTransferCurve (shapers[index], out); break;
        case Kind::clip:       skarn::dsp::clipTransferCurve (clips[index], out); break;
        case Kind::eq:
        case Kind::reverb:
        case Kind::phaser:
        case Kind::flanger:
        case Kind::filter:
        case Kind::none:       skarn::dsp::identityTransferCurve (out); break;
    }
}
