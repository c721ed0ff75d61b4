#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "Engine/Macros.h"

#include <array>
#include <atomic>

class MorkhaalAudioProcessor;

namespace skarn
{
/** Makes the four macro knobs act when anything but the page moves them:
    host automation, a control surface, a host's generic editor.

    The sound follows at the next audio block: the audio thread writes the
    macros' targets into the values the stages read, the same values the
    host-visible writes will leave there, so an automated macro renders the
    same offline as in realtime and the same every time. The host-visible
    target parameters are kept in step on the message thread: a change of a
    knob raises a flag, on whatever thread it arrives, and there the flag is
    picked up and the macros' writes are made, the same as the page's
    applyMacros, once however many changes came in between.

    A preset or a restored state sets the macro knobs and the stage
    parameters together, and the knobs must not then overwrite what it set:
    those run under a Hold. */
class MacroAutomation final : private juce::AudioProcessorParameter::Listener,
                              private juce::Timer
{
public:
    explicit MacroAutomation (MorkhaalAudioProcessor& processor);
    ~MacroAutomation() override;

    /** Applies the macros now if a knob moved since they were last applied.
        Message thread; the timer calls it about 50 times a second. */
    void applyPending();

    /** Audio thread, before the stages read their settings: if a knob moved
        since the last call (outside a Hold), writes the targets into the
        stages' values. No allocation, no lock. */
    void applyOnAudioThread() noexcept;

    /** While one exists, changes of the knobs are not applied, and a change
        still waiting is dropped when it ends. Any thread; may nest. */
    class Hold
    {
    public:
        explicit Hold (MacroAutomation& m) noexcept : owner (m) { owner.holds.fetch_add (1); }
        ~Hold()
        {
            owner.pending.store (false);
            owner.cancelledUpTo.store (owner.changes.load());
            owner.holds.fetch_sub (1);
        }

    private:
        MacroAutomation& owner;
        JUCE_DECLARE_NON_COPYABLE (Hold)
    };

private:
    // The parameters' own listeners: called after the value is stored, with
    // no allocation, on the thread that moved the knob.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override { applyPending(); }

    MorkhaalAudioProcessor& processor;
    std::array<juce::RangedAudioParameter*, 4> knobs {};   // Crunch, Body, Punch, Space; null if missing
    std::atomic<bool> pending { false };
    std::atomic<int> holds { 0 };

    // For the audio thread: the knobs' values, each target's parameter and
    // the value its stage reads, found once; how many knob changes there
    // were, how many a Hold dropped, how many the audio thread has seen.
    struct Target
    {
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* value = nullptr;
    };
    std::array<std::atomic<float>*, 4> knobValues {};
    std::array<Target, numMacroTargets> targets {};
    std::atomic<unsigned> changes { 0 }, cancelledUpTo { 0 };
    unsigned changesSeen = 0;

    JUCE_DECLARE_NON_COPYABLE (MacroAutomation)
};
} // namespace skarn
