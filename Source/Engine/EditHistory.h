#pragma once

#include "Engine/Setting.h"

#include <deque>
#include <functional>

class MorkhaalAudioProcessor;

namespace skarn
{
/** Undo and redo of what the user does in the editor.

    A step is opened and closed by whoever makes the edit: the page marks a
    whole drag or a typed value with beginStep / endStep, and the native
    operations that are edits by themselves (a chain, a preset load) mark
    their own, which nest inside an open one. Opening takes a snapshot of the
    complete setting; closing takes another and keeps what differs as one
    step. Changes made while no step is open (host automation, a control
    surface) are not the user's edits in the editor and are never recorded;
    a step keeps only the parameters it moved, so taking it back leaves what
    automation did to the others alone.

    A/B switches and copies are steps too, with their own actions.

    Message thread, except clear(), which a host's state restore may call on
    its own thread. The audio thread never touches any of this. */
class EditHistory
{
public:
    static constexpr int maxSteps = 100;

    struct Step
    {
        std::function<void()> undo, redo;
    };

    explicit EditHistory (MorkhaalAudioProcessor& p) : processor (p) {}

    void beginStep();
    /** Closes the step opened last; when it was the outermost, keeps what it
        changed as one step (nothing when nothing changed). */
    void endStep();

    /** Closes every open step, keeping what they changed: the page that
        opened them has gone (the editor closed mid-drag). */
    void closeAllSteps();

    /** A step made of its own actions (the caller has already done it). */
    void push (Step step);

    /** Take back the last step, or do again the last one taken back. A step
        still open is closed first. Each answers whether there was one. */
    bool undo();
    bool redo();

    /** Forgets every step, and an open one. */
    void clear();

    /** Held by undo and redo for as long as they run. A host's state restore
        holds it too, so that no step from before the restore can come back
        after it. Taken before the processor's state lock, never after it. */
    juce::CriticalSection& getActionLock() noexcept { return actionLock; }

    int numUndoSteps() const;
    int numRedoSteps() const;
    bool isStepOpen() const;

    /** Marks one step for the life of the object. */
    class Scope
    {
    public:
        explicit Scope (EditHistory& h) : history (h) { history.beginStep(); }
        ~Scope() { history.endStep(); }

    private:
        EditHistory& history;
        JUCE_DECLARE_NON_COPYABLE (Scope)
    };

    /** A whole-setting change (an A/B switch or copy, a preset load, a
        program chosen by the host) is a step of its own, never part of an
        edit the page still holds open (a wheel turn ends 400 ms after its
        last notch, a drag on release). For the life of the object the open
        steps are closed, keeping what they changed; afterwards as many are
        opened again, so the rest of a drag is a step of the new setting and
        the page's closing mark still has a step to close. */
    class WholeSettingChange
    {
    public:
        explicit WholeSettingChange (EditHistory& h);
        ~WholeSettingChange();

    private:
        EditHistory& history;
        int reopen = 0;
        JUCE_DECLARE_NON_COPYABLE (WholeSettingChange)
    };

private:
    void closeOpenStep();
    int closeAllStepsCounting();

    MorkhaalAudioProcessor& processor;

    // Never held while a step's actions run: those set parameters and the
    // chain, which take locks of their own.
    mutable juce::CriticalSection lock;
    juce::CriticalSection actionLock;
    std::deque<Step> done, undone;
    int depth = 0;
    Setting before;
    int generation = 0; // moved on by clear(), so a step opened before it is dropped
    int openedIn = 0;
};
} // namespace skarn
