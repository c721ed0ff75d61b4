#pragma once

#include "DSP/ClipStage.h"
#include "DSP/DistortionStage.h"
#include "DSP/EqParameters.h"
#include "DSP/FilterStage.h"
#include "DSP/FlangerStage.h"
#include "DSP/ParametricEQ.h"
#include "DSP/PhaserStage.h"
#include "DSP/ReverbStage.h"
#include "DSP/WaveShaperStage.h"
#include "Engine/StageFade.h"
#include "Parameters/ParameterReader.h"
#include "Parameters/Params.h"

#include <array>
#include <vector>

namespace skarn
{
/** The 32 stages of the catalogue and the parameters each one reads: one
    array per kind, as long as the catalogue has instances of it. Instance k
    of a kind (from 1) sits at index k - 1.

    Threads: bind and prepare on the message thread while no audio runs;
    everything that processes on the audio thread, without locking or
    allocating; the const getters and readTransferCurve serve the display
    from any other thread. */
class StagePool
{
public:
    /** Finds every stage's parameters, once. */
    void bind (const dsp::ParameterLookup& lookup);

    /** Host rate and channel count; the reverbs also size for the block. */
    void prepare (double sampleRate, int numChannels, int maximumBlockSize);

    /** Clears every stage's processing state. */
    void reset() noexcept;

    /** Tells every stage the processing rate, in catalogue kind order. */
    void setProcessingRate (double rate) noexcept;

    /** Every stage reads its parameters, in the chain or not, so that one put
        into the chain later starts with current settings. The distortions and
        the clip stages also take the global autoGain flag. Nothing reaches
        the stages until commitSettings. */
    void readSettings (bool autoGain) noexcept;

    /** Hands what readSettings read to the stages. A stage that is heard
        (its bit set in `heard`, by catalogue position) and is switched or
        given another type fades that change against its input (StageFade);
        everything else, and everything when the whole chain is silent,
        changes at once. */
    void commitSettings (std::uint32_t heard, bool atSilence) noexcept;

    /** readSettings and commitSettings with every change at once. */
    void applySettings (bool autoGain) noexcept
    {
        readSettings (autoGain);
        commitSettings (0, true);
    }

    /** Antiderivative anti-aliasing of every distortion, shaper and clip
        curve, on or off. Audio thread, before processing. */
    void setAntiAliasing (bool enabled) noexcept;

    /** Every LFO (phasers, flangers, filters) to where the host's timeline,
        at `seconds`, puts it. */
    void alignLfos (double seconds) noexcept;

    /** Processes one chain entry in place; nothing for a position outside
        the catalogue. */
    void run (int stage, float* const* channels, int numChannels, int numSamples) noexcept;

    /** Clears one stage's processing state. */
    void resetStage (int stage) noexcept;

    /** The transfer curve of a distortion, shaper or clip stage; a straight
        line for any other position. */
    void readTransferCurve (int stage, std::vector<float>& out) const;

    const dsp::ParametricEQ& eq (int index) const noexcept { return eqs[(size_t) index]; }
    const dsp::DistortionStage& distortion (int index) const noexcept { return distortions[(size_t) index]; }
    const dsp::WaveShaperStage& shaper (int index) const noexcept { return shapers[(size_t) index]; }
    const dsp::ClipStage& clip (int index) const noexcept { return clips[(size_t) index]; }
    const dsp::FilterStage& filter (int index) const noexcept { return filters[(size_t) index]; }
    const dsp::ReverbStage& reverb (int index) const noexcept { return reverbs[(size_t) index]; }

private:
    template <pid::Kind kind, typename T>
    using PerInstance = std::array<T, (size_t) pid::instanceCount (kind)>;

    /** What the stages of one kind last read, and what they run with. */
    template <pid::Kind kind, typename Settings>
    struct Handover
    {
        PerInstance<kind, Settings> read {}, applied {};
        bool started = false; // applied holds something: changes may fade
    };

    template <pid::Kind kind, typename Stage, typename Settings>
    void commitKind (std::array<Stage, (size_t) pid::instanceCount (kind)>& kindStages,
                     Handover<kind, Settings>& handover, std::uint32_t heard, bool atSilence) noexcept;

    void process (int stage, float* const* channels, int numChannels, int numSamples) noexcept;
    void settleFades() noexcept;

    template <typename Settings>
    int primeSamples (const Settings& s) const noexcept
    {
        return (int) (stagefade::primeSeconds (s) * processingRate + 0.5);
    }

    PerInstance<pid::Kind::eq, dsp::ParametricEQ> eqs;
    PerInstance<pid::Kind::distortion, dsp::DistortionStage> distortions;
    PerInstance<pid::Kind::shaper, dsp::WaveShaperStage> shapers;
    PerInstance<pid::Kind::clip, dsp::ClipStage> clips;
    PerInstance<pid::Kind::filter, dsp::FilterStage> filters;
    PerInstance<pid::Kind::phaser, dsp::PhaserStage> phasers;
    PerInstance<pid::Kind::flanger, dsp::FlangerStage> flangers;
    PerInstance<pid::Kind::reverb, dsp::ReverbStage> reverbs;

    PerInstance<pid::Kind::eq, dsp::EqParameters> eqParameters;
    PerInstance<pid::Kind::distortion, dsp::DistortionParameters> distortionParameters;
    PerInstance<pid::Kind::shaper, dsp::WaveShaperParameters> shaperParameters;
    PerInstance<pid::Kind::clip, dsp::ClipParameters> clipParameters;
    PerInstance<pid::Kind::filter, dsp::FilterParameters> filterParameters;
    PerInstance<pid::Kind::phaser, dsp::PhaserParameters> phaserParameters;
    PerInstance<pid::Kind::flanger, dsp::FlangerParameters> flangerParameters;
    PerInstance<pid::Kind::reverb, dsp::ReverbParameters> reverbParameters;

    Handover<pid::Kind::eq, dsp::EqSettings> eqHandover;
    Handover<pid::Kind::distortion, dsp::DistortionSettings> distortionHandover;
    Handover<pid::Kind::shaper, dsp::WaveShaperSettings> shaperHandover;
    Handover<pid::Kind::clip, dsp::ClipSettings> clipHandover;
    Handover<pid::Kind::filter, dsp::FilterSettings> filterHandover;
    Handover<pid::Kind::phaser, dsp::PhaserSettings> phaserHandover;
    Handover<pid::Kind::flanger, dsp::FlangerSettings> flangerHandover;
    Handover<pid::Kind::reverb, dsp::ReverbSettings> reverbHandover;

    // One fade per catalogue position, and room for a stage's input while
    // one runs (the longest oversampled piece, on every channel).
    std::array<StageFade, (size_t) pid::numStages> fades;
    juce::AudioBuffer<float> fadeInput;
    double processingRate = 44100.0;
};
} // namespace skarn
