// The chain order's hand-over between the message thread and the audio
// thread, and the dispatch of one chain entry to its stage.

#include "PluginProcessor.h"

#include "DSP/Params.h"

void MorkhaalAudioProcessor::setChainOrder (const juce::String& text)
{
    const auto chain = skarn::parseChainOrder (text);

    // Held for the whole publication so that two writers (a host restoring
    // state while the page sends a chain) cannot interleave their slot writes
    // or leave the tree's text disagreeing with what the audio thread runs.
    // The audio thread never takes this lock.
    const juce::ScopedLock sl (chainLock);
    chainCopy = chain;
    chainSlots[(size_t) nextSlot] = chain;
    publishedSlot.store (nextSlot, std::memory_order_release);
    nextSlot = (nextSlot + 1) % (int) chainSlots.size();

    parameters.state.setProperty ("chain", skarn::chainOrderToText (chain), nullptr);
}

juce::String MorkhaalAudioProcessor::getChainOrder() const
{
    const juce::ScopedLock sl (chainLock);
    return skarn::chainOrderToText (chainCopy);
}

void MorkhaalAudioProcessor::resetChainOrder()
{
    setChainOrder (skarn::chainOrderToText (skarn::defaultChainOrder()));
}

//==============================================================================
void MorkhaalAudioProcessor::runStage (int stage, float* const* channels, int numChannels, int numSamples) noexcept
{
    juce::ignoreUnused (channels, numChannels, numSamples);

    switch (skarn::pid::kindOf (stage))
    {
        // Stage kinds are dispatched here as they are built; until then an
        // entry passes its audio through untouched.
        case skarn::pid::Kind::eq:
        case skarn::pid::Kind::distortion:
        case skarn::pid::Kind::shaper:
        case skarn::pid::Kind::reverb:
        case skarn::pid::Kind::phaser:
        case skarn::pid::Kind::flanger:
        case skarn::pid::Kind::filter:
        case skarn::pid::Kind::clip:
        case skarn::pid::Kind::none:
            break;
    }
}

