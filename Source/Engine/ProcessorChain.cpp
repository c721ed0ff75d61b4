// The chain order's hand-over between the message thread and the audio
// thread, and the dispatch of one chain entry to its stage.

#include "Engine/PluginProcessor.h"

#include "Parameters/Params.h"

void MorkhaalAudioProcessor::setChainOrder (const juce::String& text)
{
    const auto chain = skarn::parseChainOrder (text);

    // Held for the whole publication so that two writers (a host restoring
    // state while the page sends a chain) cannot interleave their slot writes
    // or leave the tree's text disagreeing with what the audio thread runs.
    // The audio thread never takes this lock.
    const juce::ScopedLock sl (chainLock);
    chainCopy = chain;
    chainSlots[(size_t) nextSlot].write (chain);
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
