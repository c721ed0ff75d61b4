/*
 * Settings travel in two steps: readSettings fills each slot's `read` array from its parameters,
 * and commitSettings (through commitKind) compares them with `applied` to update each stage at
 * once or steer the StageFade at its catalogue position. run processes one position, sending it
 * through `fadeInput` while its fade is active so that its output can be mixed against the kept
 * input. The fades and each slot's `started` flag are reset together by settleFades after prepare,
 * reset and a rate change.
 */
#include "Engine/StagePool.h"

#include "Engine/ChainFade.h"

namespace skarn
{
void StagePool::bind (const dsp::ParameterLookup& lookup)
{
    forEachSlot ([&] (auto& slot)
    {
        // Instances are numbered from 1, so the array index is shifted by one.
        for (size_t i = 0; i < slot.parameters.size(); ++i)
            slot.parameters[i].bind (lookup, (int) i + 1);
    });
}

void StagePool::prepare (double sampleRate, int numChannels, int maximumBlockSize)
{
    forEachSlot ([&] (auto& slot)
    {
        using Stage = typename std::decay_t<decltype (slot)>::Traits::Stage;
        for (auto& s : slot.stages)
        {
            if constexpr (kindtraits::PreparesForBlockSize<Stage>::value)
                s.prepare (sampleRate, numChannels, maximumBlockSize);
            else
                s.prepare (sampleRate, numChannels);
        }
    });

    // The buffer is sized for the longest oversampled piece: a 512-sample block gives 512 * 8 =
    // 4096 samples, with at least one channel and one sample.
    constexpr int largestFactor = 8;
    fadeInput.setSize (juce::jmax (1, numChannels), juce::jmax (1, maximumBlockSize) * largestFactor);
    settleFades();
}

void StagePool::settleFades() noexcept
{
    for (auto& fade : fades)
        fade.settle();
    // With `started` cleared, the next commit applies every setting at once instead of fading from
    // stale `applied` values.
    forEachSlot ([] (auto& slot) { slot.started = false; });
}

void StagePool::reset() noexcept
{
    forEachSlot ([] (auto& slot)
    {
        for (auto& s : slot.stages)
            s.reset();
    });
    settleFades();
}

void StagePool::setProcessingRate (double rate) noexcept
{
    forEachSlot ([rate] (auto& slot)
    {
        for (auto& s : slot.stages)
            s.setProcessingRate (rate);
    });

    processingRate = rate;
    for (auto& fade : fades)
        fade.setLength ((int) (ChainFade::fadeSeconds * rate + 0.5));
    // setLength already settles each fade; this call also clears the `started` flags.
    settleFades();
}

void StagePool::alignLfos (double seconds) noexcept
{
    forEachSlot ([seconds] (auto& slot)
    {
        using Stage = typename std::decay_t<decltype (slot)>::Traits::Stage;
        if constexpr (kindtraits::HasLfo<Stage>::value)
            for (auto& s : slot.stages)
                s.alignLfo (seconds);
    });
}

void StagePool::readSettings (bool autoGain) noexcept
{
    forEachSlot ([autoGain] (auto& slot)
    {
        using Parameters = typename std::decay_t<decltype (slot)>::Traits::Parameters;
        for (size_t i = 0; i < slot.parameters.size(); ++i)
        {
            if constexpr (kindtraits::ReadsAutoGain<Parameters>::value)
                slot.read[i] = slot.parameters[i].read (autoGain);
            else
                slot.read[i] = slot.parameters[i].read();
        }
    });
}

template <typename SlotType>
void StagePool::commitKind (SlotType& slot, std::uint32_t heard, bool atSilence) noexcept
{
    // When the chain is silent, or on the first commit since settling, nothing is faded.
    const auto changesAtOnce = atSilence || ! slot.started;
    slot.started = true;

    for (size_t i = 0; i < slot.stages.size(); ++i)
    {
        const auto position = pid::positionOf (SlotType::kind, (int) i + 1);
        auto& fade = fades[(size_t) position];
        const auto& next = slot.read[i];
        auto& applied = slot.applied[i];
        // Bit `position` of `heard` says whether this catalogue position is currently audible.
        const auto isHeard = (heard >> (unsigned) position) & 1u;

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
            // The fade-out has ended, so the new settings are taken now: the stage fades back in
            // if it is on, and otherwise settles into bypass.
            if (next.on)
                fade.fadeIn (primeSamples (next));
            else
                fade.settle();
        }
        else if (stagefade::discreteKey (next) != stagefade::discreteKey (applied))
        {
            // A stage that is on first fades out under its old settings; `applied` stays
            // unchanged, so the next commits skip it while fading and take the new settings once
            // it waits.
            if (applied.on)
            {
                fade.fadeOut();
                continue;
            }
            // A stage switched on from off takes its new settings now and fades in from its input.
            if (next.on)
                fade.fadeIn (primeSamples (next));
        }

        applied = next;
        slot.stages[i].update (applied);
    }
}

void StagePool::commitSettings (std::uint32_t heard, bool atSilence) noexcept
{
    forEachSlot ([&] (auto& slot) { commitKind (slot, heard, atSilence); });
}

void StagePool::setAntiAliasing (bool enabled) noexcept
{
    forEachSlot ([enabled] (auto& slot)
    {
        using Stage = typename std::decay_t<decltype (slot)>::Traits::Stage;
        if constexpr (kindtraits::AntiAliases<Stage>::value)
            for (auto& s : slot.stages)
                s.setAntiAliasing (enabled);
    });
}

void StagePool::run (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    // Positions outside the catalogue, and stages with no fade running, process directly in place.
    if (! pid::inCatalogue (stage) || ! fades[(size_t) stage].isActive())
    {
        process (stage, channels, numChannels, numSamples);
        return;
    }

    // The stage's input is kept to fade its output against.
    auto& fade = fades[(size_t) stage];
    // At most eight channels are kept, the size of `piece`.
    const auto channelsKept = juce::jmin (numChannels, fadeInput.getNumChannels(), 8);
    const auto room = fadeInput.getNumSamples();
    // Long blocks are split to fit `fadeInput`: with room 4096 and 5000 samples, the pieces are
    // 4096 and 904 samples.
    for (int start = 0; start < numSamples; start += room)
    {
        const auto n = juce::jmin (room, numSamples - start);
        float* piece[8] {};
        for (int c = 0; c < channelsKept; ++c)
        {
            piece[c] = channels[c] + start;
            fadeInput.copyFrom (c, 0, piece[c], n);
        }
        // Shaping happens after the copy, so `fadeInput` holds the unshaped input as the dry side.
        fade.shapeInput (piece, channelsKept, n);
        process (stage, piece, channelsKept, n);
        fade.apply (fadeInput.getArrayOfReadPointers(), piece, channelsKept, n);
    }
}

void StagePool::process (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    withStageAt (*this, stage, [&] (auto& s, auto) { s.process (channels, numChannels, numSamples); });
}

void StagePool::resetStage (int stage) noexcept
{
    withStageAt (*this, stage, [] (auto& s, auto) { s.reset(); });
}

double StagePool::tailSeconds() const noexcept
{
    double tail = 0.0;
    // The result is the maximum over every instance of each kind with a tail, read from the
    // current parameter values rather than from `applied`.
    forEachSlot ([&tail] (const auto& slot)
    {
        using Traits = typename std::decay_t<decltype (slot)>::Traits;
        if constexpr (kindtraits::HasTail<Traits>::value)
            for (const auto& parameters : slot.parameters)
                tail = juce::jmax (tail, Traits::tailSeconds (parameters.read()));
    });
    return tail;
}

StageDisplay StagePool::displayOf (int stage) const noexcept
{
    // Outside the catalogue only the transfer line is drawn.
    StageDisplay display { false, false, true };
    withKind (pid::kindOf (stage), [&] (auto kind) { display = displayOfKind<decltype (kind)::value>(); });
    return display;
}

bool StagePool::readResponseCurve (int stage, std::vector<float>& out) const
{
    bool found = false;
    withStageAt (*this, stage, [&] (const auto& s, auto kind)
    {
        using Traits = StageKind<decltype (kind)::value>;
        if constexpr (kindtraits::HasResponseCurve<Traits>::value)
        {
            Traits::responseCurve (s, out);
            found = true;
        }
    });
    return found;
}

void StagePool::readTransferCurve (int stage, std::vector<float>& out) const
{
    bool found = false;
    withStageAt (*this, stage, [&] (const auto& s, auto kind)
    {
        using Traits = StageKind<decltype (kind)::value>;
        if constexpr (kindtraits::HasTransferCurve<Traits>::value)
        {
            Traits::transferCurve (s, out);
            found = true;
        }
    });
    // Kinds without a transfer curve, and positions outside the catalogue, get the identity line.
    if (! found)
        dsp::identityTransferCurve (out);
}
} // namespace skarn
