#pragma once

#include "Engine/Setting.h"

#include <atomic>

class MorkhaalAudioProcessor;

namespace skarn
{
class EditHistory;

/** Two complete settings to compare by ear. The slot on show is the live
    setting itself; the processor keeps the other one aside. Showing the
    other slot puts the live setting aside and applies the kept one; copying
    puts the live setting into the other slot. A slot never shown starts as
    a copy of the first.

    Both are undo steps: a switch is taken back by switching back, a copy by
    putting the overwritten slot back, so the history stays one line however
    often the user compares.

    Message thread, except the state functions, which a host may call on
    any thread. */
class AbSlots
{
public:
    static constexpr int a = 0, b = 1;

    AbSlots (MorkhaalAudioProcessor&, EditHistory&);

    int getShown() const noexcept { return shown.load(); }
    static juce::String nameOf (int slot) { return slot == b ? "B" : "A"; }

    /** Shows slot a or b (anything else is ignored), as one undo step. */
    void show (int slot);

    /** Puts the live setting into the slot not shown, as one undo step. */
    void copyToOther();

    /** Which slot is on show and the one kept aside, as the host state
        carries them; null while A is on show and B was never filled, so an
        instance that never compared saves what it always saved. Any thread. */
    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Takes what toXml wrote, or, for null (a state without slots), starts
        again from A with an empty B. Any thread. */
    void restore (const juce::XmlElement* xml);

    /** The setting kept aside for the slot not shown (empty if none). */
    Setting getOther() const;

private:
    void flipTo (int slot);

    MorkhaalAudioProcessor& processor;
    EditHistory& history;

    mutable juce::CriticalSection lock;
    Setting other;
    std::atomic<int> shown { a };
};
} // namespace skarn
