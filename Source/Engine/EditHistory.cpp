/*
 * Records editor edits as undo steps. beginStep and endStep count nesting, and only the outermost
 * pair snapshots the setting before and after and keeps the difference. Undo and redo move steps
 * between the done and undone lists under the action lock, closing any open step first. The inner
 * lock guards the lists and counters but is released before a step's actions run.
 */
#include "Engine/EditHistory.h"

#include "Engine/PluginProcessor.h"

namespace skarn
{
void EditHistory::beginStep()
{
    const juce::ScopedLock sl (lock);
    // Only the outermost opening takes a snapshot; nested ones just deepen the count.
    if (depth++ > 0)
        return;
    openedIn = generation;
    before = captureSetting (processor);
}

void EditHistory::endStep()
{
    {
        const juce::ScopedLock sl (lock);
        // An unmatched endStep does nothing, so depth never drops below zero.
        if (depth == 0 || --depth > 0)
            return;
    }
    closeOpenStep();
}

void EditHistory::closeOpenStep()
{
    // Macro knobs moved during the step write their targets on the message
    // thread's next turn; they belong to this step, so they are written now.
    processor.getMacroAutomation().applyPending();
    const auto after = captureSetting (processor);

    Setting start;
    {
        const juce::ScopedLock sl (lock);
        // clear() ran since the step opened and emptied the snapshot, so the step is dropped.
        if (openedIn != generation)
            return;
        start = std::move (before);
        before = {};
    }

    // Shared so that both actions hold the same change.
    auto change = std::make_shared<SettingChange> (changeBetween (start, after));
    if (change->isEmpty())
        return;

    auto& p = processor;
    push ({ [&p, change] { applyChange (p, *change, true); },
            [&p, change] { applyChange (p, *change, false); } });
}

void EditHistory::push (Step step)
{
    const juce::ScopedLock sl (lock);
    done.push_back (std::move (step));
    // The 101st step pushes out the oldest.
    while ((int) done.size() > maxSteps)
        done.pop_front();
    // A new step ends the redo line.
    undone.clear();
}

void EditHistory::closeAllSteps()
{
    closeAllStepsCounting();
}

int EditHistory::closeAllStepsCounting()
{
    int closed = 0;
    {
        const juce::ScopedLock sl (lock);
        if (depth == 0)
            return 0;
        closed = depth;
        // Collapsing to one lets the single endStep close the outermost step and keep everything
        // as one step; with depth 2 it returns 2.
        depth = 1;
    }
    endStep();
    return closed;
}

EditHistory::WholeSettingChange::WholeSettingChange (EditHistory& h)
    : history (h), reopen (h.closeAllStepsCounting())
{
}

EditHistory::WholeSettingChange::~WholeSettingChange()
{
    // Each reopening takes a fresh snapshot, so the rest of a drag becomes a step of its own.
    for (int i = 0; i < reopen; ++i)
        history.beginStep();
}

bool EditHistory::undo()
{
    const juce::ScopedLock exclusive (actionLock);
    closeAllSteps();

    Step step;
    {
        const juce::ScopedLock sl (lock);
        if (done.empty())
            return false;
        step = std::move (done.back());
        done.pop_back();
    }

    // Run outside the inner lock, because the actions take locks of their own.
    step.undo();

    const juce::ScopedLock sl (lock);
    undone.push_back (std::move (step));
    return true;
}

bool EditHistory::redo()
{
    const juce::ScopedLock exclusive (actionLock);
    closeAllSteps();

    Step step;
    {
        const juce::ScopedLock sl (lock);
        if (undone.empty())
            return false;
        step = std::move (undone.back());
        undone.pop_back();
    }

    step.redo();

    const juce::ScopedLock sl (lock);
    done.push_back (std::move (step));
    return true;
}

void EditHistory::clear()
{
    const juce::ScopedLock sl (lock);
    done.clear();
    undone.clear();
    depth = 0;
    before = {};
    ++generation;
}

int EditHistory::numUndoSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) done.size();
}

int EditHistory::numRedoSteps() const
{
    const juce::ScopedLock sl (lock);
    return (int) undone.size();
}

bool EditHistory::isStepOpen() const
{
    const juce::ScopedLock sl (lock);
    return depth > 0;
}
} // namespace skarn
