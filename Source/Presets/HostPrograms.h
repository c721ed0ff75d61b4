#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class MorkhaalAudioProcessor;

namespace skarn
{
/** The factory library as the host's programs: the list a host shows in its
    own preset menu, and what happens when the user picks from it.

    Picking a program loads that factory preset exactly as the page's list
    does (parameters, chain and name), as one undo step of its own, and
    tells whoever listens (the editor) so the page can follow. The saved
    state never holds a program index: the current program is worked out
    from the current preset's name.

    Hosts also call setCurrentProgram for their own bookkeeping right after
    restoring a session, typically with 0. Obeyed, such a call would throw
    away the sound the session just restored, and no user can pick from a
    menu between a restore and the next audio block; so from every state
    restore until the next audio block, program changes are ignored. A
    program chosen before the first audio block of a new instance (an LV2
    host applying a preset right after creating it) is the user's and loads.

    A host may choose a program on any thread but the audio thread (an LV2
    host restores a preset on its own thread). The load runs on that thread,
    serialised with state restores, undo and redo; listeners are told
    asynchronously, on the message thread. */
class HostPrograms : public juce::ChangeBroadcaster
{
public:
    /** What current() answers while the sound is not a factory preset. */
    static constexpr int none = -1;

    explicit HostPrograms (MorkhaalAudioProcessor& processor);

    static int count();
    static juce::String name (int index);

    /** The factory preset the current preset name names, or `none` (a user
        preset): a host compares a choice with this before passing it on, so
        answering a real program there would make that one impossible to
        pick while a user preset is loaded. */
    int current() const;

    /** Loads program `index` unless program changes are held or the index
        is out of range; answers whether it did. */
    bool choose (int index);

    /** A state restore: from now until the next audio block, program
        changes are ignored. */
    void holdUntilAudioRuns() noexcept { held.store (true, std::memory_order_relaxed); }

    /** Audio thread, once per block: lifts the hold. */
    void audioRan() noexcept
    {
        if (held.load (std::memory_order_relaxed))
            held.store (false, std::memory_order_relaxed);
    }

    bool isHeld() const noexcept { return held.load (std::memory_order_relaxed); }

private:
    MorkhaalAudioProcessor& processor;
    std::atomic<bool> held { false };

    JUCE_DECLARE_NON_COPYABLE (HostPrograms)
};
} // namespace skarn
