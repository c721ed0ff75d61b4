#pragma once

#include "Engine/StageFade.h"
#include "Engine/StageKinds.h"
#include "Parameters/ParameterReader.h"
#include "Parameters/Params.h"

#include <array>
#include <tuple>
#include <vector>

namespace skarn
{
/** The 32 stages of the catalogue and the parameters each one reads: one
    slot per registered kind (StageKinds), holding an array as long as the
    catalogue has instances of it. Instance k of a kind (from 1) sits at
    index k - 1. Every loop over the kinds is unrolled at compile time, so a
    stage is called directly, never through a virtual function.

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

    /** The longest tail of the stages switched on, in seconds, from their
        parameters as they stand. Any thread. */
    double tailSeconds() const noexcept;

    /** Which pictures the display draws for a position; only the
        transfer line outside the catalogue. */
    StageDisplay displayOf (int stage) const noexcept;

    /** The frequency response of an EQ, filter or clip stage, in dB at the
        display's grid; false (and `out` untouched) for any other position. */
    bool readResponseCurve (int stage, std::vector<float>& out) const;

    /** Instance `index` (from 0) of kind K, for the display and for tests. */
    template <pid::Kind K>
    const typename StageKind<K>::Stage& stage (int index) const noexcept
    {
        return std::get<Slot<K>> (slots).stages[(size_t) index];
    }

private:
    template <pid::Kind kind, typename T>
    using PerInstance = std::array<T, (size_t) pid::instanceCount (kind)>;

    /** Every instance of one kind, its parameters, and what the stages last
        read and what they run with. */
    template <pid::Kind K>
    struct Slot
    {
        using Traits = StageKind<K>;
        static constexpr pid::Kind kind = K;

        PerInstance<K, typename Traits::Stage> stages;
        PerInstance<K, typename Traits::Parameters> parameters;
        PerInstance<K, typename Traits::Settings> read {}, applied {};
        bool started = false; // applied holds something: changes may fade
    };

    template <typename Kinds>
    struct SlotsOf;
    template <pid::Kind... Kinds>
    struct SlotsOf<KindList<Kinds...>>
    {
        using type = std::tuple<Slot<Kinds>...>;
    };

    template <typename F>
    void forEachSlot (F&& f)
    {
        std::apply ([&] (auto&... slot) { (f (slot), ...); }, slots);
    }

    template <typename F>
    void forEachSlot (F&& f) const
    {
        std::apply ([&] (const auto&... slot) { (f (slot), ...); }, slots);
    }

    /** Calls f (stage, kind) with the stage at a catalogue position and its
        kind as a compile-time constant; nothing outside the catalogue. */
    template <typename Pool, typename F>
    static void withStageAt (Pool& pool, int position, F&& f)
    {
        const auto index = (size_t) (pid::instanceOf (position) - 1);
        withKind (pid::kindOf (position), [&] (auto kind)
        {
            f (std::get<Slot<decltype (kind)::value>> (pool.slots).stages[index], kind);
        });
    }

    template <typename SlotType>
    void commitKind (SlotType& slot, std::uint32_t heard, bool atSilence) noexcept;

    void process (int stage, float* const* channels, int numChannels, int numSamples) noexcept;
    void settleFades() noexcept;

    template <typename Settings>
    int primeSamples (const Settings& s) const noexcept
    {
        return (int) (stagefade::primeSeconds (s) * processingRate + 0.5);
    }

    typename SlotsOf<StageKinds>::type slots;

    // One fade per catalogue position, and room for a stage's input while
    // one runs (the longest oversampled piece, on every channel).
    std::array<StageFade, (size_t) pid::numStages> fades;
    juce::AudioBuffer<float> fadeInput;
    double processingRate = 44100.0;
};
} // namespace skarn
