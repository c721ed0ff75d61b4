#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class MorkhaalAudioProcessor;

namespace skarn
{
/** The factory library as the host's programs: the list a host shows in its
    own preset menu, and what happens when the user picks from it.

    Picking a program loads that factory preset exactly as the page's list
    does (parameters, chain and name) and tells whoever listens (the editor)
    so the page can follow. The saved state never holds a program index: the
    current program is worked out from the current preset's name.

    Hosts also call setCurrentProgram for their own bookkeeping, typically
    with 0, while a plug-in is being created or a session restored. Obeyed,
    such a call would throw away the sound the session just restored. No
    user can pick from a menu before a plug-in's audio runs, so program
    changes are ignored from construction, and again from every state
    restore, until the next audio block.

    Hosts call programs on the message thread (an LV2 host may restore a
    preset on another thread that is not the audio thread); listeners are
    told asynchronously, on the message thread. The hold is atomic. */
class HostPrograms : public juce::ChangeBroadcaster
{
public:
    explicit HostPrograms (MorkhaalAudioProcessor& processor);

    static int count();
    static juce::String name (int index);

    /** The factory preset the current preset name names, or 0 ("Init") when
        it names none (a user preset). */
    int current() const;

    /** Loads program `index` unless program changes are held or the index
        is out of range; answers whether it did. */
    bool choose (int index);

    /** From now until the next audio block, program changes are ignored. */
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
    std::atomic<bool> held { true };

    JUCE_DECLARE_NON_COPYABLE (HostPrograms)
};
} // namespace skarn
