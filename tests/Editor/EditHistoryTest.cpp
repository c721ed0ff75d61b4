// Undo and redo of the user's edits: each kind of edit is one step that
// takes the whole setting back and brings it again; the history is bounded,
// a new edit forgets what was taken back, and a restored session starts a
// history of its own.

#include "SettingAssertions.h"

#include "Presets/FactoryPresets.h"
#include "MessageLoop.h"
#include "Editor/NativeFunctions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace morkhaal::test;

namespace
{
using skarn::EditHistory;

struct StepCase
{
    const char* what;
    std::function<void (MorkhaalAudioProcessor&)> edit;
    int parametersMoved = 1;                                  // at least
    std::function<void (MorkhaalAudioProcessor&)> setUp = {}; // before the history starts
};

// Each edit the way the editor makes it: the page marks its own steps around
// relay messages; the native operations that are edits mark theirs.
const StepCase stepCases[] {
    { "a drag is many moves",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          for (float drive = 40.0f; drive <= 80.0f; drive += 2.5f)
              setParam (p, "ds1_drive", drive);
      } },
    { "a typed value",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          setParam (p, "ds1_mix", 20.0f);
      } },
    { "a switch and a choice",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          setParam (p, "dist2On", 0.0f);
          setParam (p, "ds1_type", 5.0f);
      } },
    { "a chain edit", [] (MorkhaalAudioProcessor& p) { skarn::native::setChain (p, { "0,3,26,1" }); }, 0 },
    { "a band added",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          setParam (p, "eq2_b5_on", 1.0f);
          setParam (p, "eq2_b5_freq", 900.0f);
          setParam (p, "eq2_b5_gain", 6.0f);
      } },
    { "a band removed",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          setParam (p, "eq1_b2_on", 0.0f);
      } },
    { "a preset load",
      [] (MorkhaalAudioProcessor& p)
      {
          const auto& presets = skarn::factoryPresets();
          skarn::native::loadPreset (p, { presets[presets.size() / 2].name });
      } },
    { "a macro move writes its stages in the same step",
      [] (MorkhaalAudioProcessor& p)
      {
          const EditHistory::Scope step (p.getEditHistory());
          for (float crunch = 40.0f; crunch <= 90.0f; crunch += 10.0f)
              setParam (p, "macroCrunch", crunch);
      },
      4 },
    { "an A/B switch", [] (MorkhaalAudioProcessor& p) { skarn::native::showSlot (p, { "B" }); }, 2,
      [] (MorkhaalAudioProcessor& p)
      {
          p.getAbSlots().show (skarn::AbSlots::b);
          setParam (p, "ds1_drive", 90.0f);
          setParam (p, "dist1On", 0.0f);
          p.setChainOrder ("0,1,26");
          p.getAbSlots().show (skarn::AbSlots::a);
          p.getEditHistory().clear();
      } },
};
} // namespace

TEST (EditHistory, EachKindOfEditIsOneStepThatUndoesAndRedoesTheWholeSetting)
{
    for (const auto& c : stepCases)
    {
        MorkhaalAudioProcessor p;
        auto& history = p.getEditHistory();
        if (c.setUp)
            c.setUp (p);
        const auto before = skarn::captureSetting (p);

        c.edit (p);
        turnMessageLoop (30);   // a macro knob's own writes must not arrive afterwards as a second change
        const auto after = skarn::captureSetting (p);
        EXPECT_GE ((int) skarn::changeBetween (before, after).values.size(), c.parametersMoved) << c.what;

        EXPECT_EQ (history.numUndoSteps(), 1) << c.what;
        EXPECT_FALSE (history.isStepOpen()) << c.what;

        ASSERT_TRUE (history.undo()) << c.what;
        turnMessageLoop (30);
        expectSameSetting (skarn::captureSetting (p), before, juce::String (c.what) + ", undone");
        EXPECT_EQ (history.numUndoSteps(), 0) << c.what;
        EXPECT_EQ (history.numRedoSteps(), 1) << c.what;

        ASSERT_TRUE (history.redo()) << c.what;
        turnMessageLoop (30);
        expectSameSetting (skarn::captureSetting (p), after, juce::String (c.what) + ", redone");
    }
}

TEST (EditHistory, BoundNewEditsAndRestoresShapeWhatCanBeTakenBack)
{
    // Bound: the oldest steps go.
    {
        MorkhaalAudioProcessor p;
        auto& history = p.getEditHistory();
        for (int i = 1; i <= EditHistory::maxSteps + 20; ++i)
        {
            const EditHistory::Scope step (history);
            setParam (p, "outputGain", (float) i * 0.1f);
        }
        EXPECT_EQ (history.numUndoSteps(), EditHistory::maxSteps);

        while (history.undo()) {}
        EXPECT_NEAR (getParam (p, "outputGain"), 2.0f, 1.0e-4f) << "the 20 oldest steps are kept no longer";
        EXPECT_EQ (history.numRedoSteps(), EditHistory::maxSteps);
    }

    // A new edit forgets what was taken back; an edit that changes nothing
    // is no step and forgets nothing.
    {
        MorkhaalAudioProcessor p;
        auto& history = p.getEditHistory();
        for (const auto drive : { 30.0f, 60.0f })
        {
            const EditHistory::Scope step (history);
            setParam (p, "ds1_drive", drive);
        }
        history.undo();
        { const EditHistory::Scope nothing (history); }
        EXPECT_EQ (history.numRedoSteps(), 1);

        {
            const EditHistory::Scope step (history);
            setParam (p, "ds1_bias", 10.0f);
        }
        EXPECT_EQ (history.numRedoSteps(), 0);
        EXPECT_FALSE (history.redo());
        EXPECT_EQ (history.numUndoSteps(), 2);
    }

    // A restored session cannot be undone into, nor can a step that was
    // open when it arrived be closed into the new history.
    {
        MorkhaalAudioProcessor source;
        setParam (source, "ds1_drive", 77.0f);
        juce::MemoryBlock state;
        source.getStateInformation (state);

        MorkhaalAudioProcessor p;
        auto& history = p.getEditHistory();
        {
            const EditHistory::Scope step (history);
            setParam (p, "ds1_drive", 10.0f);
        }
        history.beginStep();
        setParam (p, "ds1_mix", 50.0f);
        history.undo();
        history.beginStep();
        setParam (p, "ds1_tone", 20.0f);

        p.setStateInformation (state.getData(), (int) state.getSize());
        history.endStep();

        EXPECT_EQ (history.numUndoSteps(), 0);
        EXPECT_EQ (history.numRedoSteps(), 0);
        EXPECT_FALSE (history.isStepOpen());
        EXPECT_FALSE (history.undo());
        EXPECT_NEAR (getParam (p, "ds1_drive"), 77.0f, 1.0e-4f);
    }
}

TEST (EditHistory, AutomationBetweenStepsIsNeitherRecordedNorTakenBack)
{
    MorkhaalAudioProcessor p;
    auto& history = p.getEditHistory();
    const auto driveBefore = getParam (p, "ds1_drive");
    const auto reverbMixBefore = getParam (p, "rv1_mix");

    {
        const EditHistory::Scope step (history);
        setParam (p, "ds1_drive", 70.0f);
    }
    setParam (p, "ds1_mix", 35.0f);   // the host's automation lane
    setParam (p, "macroSpace", 80.0f);
    turnMessageLoop (60);             // whose macro writes its stages by itself

    EXPECT_EQ (history.numUndoSteps(), 1);
    ASSERT_TRUE (history.undo());
    EXPECT_NEAR (getParam (p, "ds1_drive"), driveBefore, 1.0e-3f);
    EXPECT_NEAR (getParam (p, "ds1_mix"), 35.0f, 1.0e-4f) << "automation's value stays";
    EXPECT_NEAR (getParam (p, "macroSpace"), 80.0f, 1.0e-4f);
    EXPECT_GT (getParam (p, "rv1_mix"), reverbMixBefore + 5.0f) << "and so do the macro's writes";

    // A chain edit inside a drag's step (the page's marks around the
    // native one's) is still one step.
    history.beginStep();
    setParam (p, "ds1_drive", 50.0f);
    skarn::native::setChain (p, { "0,1" });
    history.endStep();
    EXPECT_EQ (history.numUndoSteps(), 1);
    history.undo();
    EXPECT_EQ (p.getChainOrder(), "0,1,2,3,4,5,6,20");
}

TEST (EditHistory, WholeSettingChangesCloseTheOpenStepAndKeepBothSlots)
{
    // The page keeps a wheel turn's step open for 400 ms after its last
    // notch: the user turns a knob on A, then within that time makes a
    // whole-setting change. The edit is a step of its own before it, and
    // undo and redo walk back and forth through both without losing either
    // slot.
    struct Case
    {
        const char* what;
        std::function<void (MorkhaalAudioProcessor&)> change;
        bool showsB;
    };
    const auto& presets = skarn::factoryPresets();
    const Case cases[] = {
        { "an A/B switch", [] (MorkhaalAudioProcessor& p) { skarn::native::showSlot (p, { "B" }); }, true },
        { "a copy into the other slot", [] (MorkhaalAudioProcessor& p) { skarn::native::copySlot (p, {}); }, false },
        { "a preset from the page", [&] (MorkhaalAudioProcessor& p) { skarn::native::loadPreset (p, { presets[7].name }); }, false },
        { "a program from the host", [] (MorkhaalAudioProcessor& p) { p.setCurrentProgram (12); }, false },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor p;
        auto& history = p.getEditHistory();
        auto& slots = p.getAbSlots();
        slots.show (skarn::AbSlots::b);
        setParam (p, "ds1_drive", 90.0f);
        setParam (p, "dist1On", 0.0f);
        p.setChainOrder ("0,1,26");
        slots.show (skarn::AbSlots::a);
        history.clear();

        const auto a0 = skarn::captureSetting (p);
        const auto otherBefore = slots.getOther();

        history.beginStep();
        setParam (p, "ds1_mix", 35.0f);
        const auto a1 = skarn::captureSetting (p);
        c.change (p);
        const auto changed = skarn::captureSetting (p);
        const auto otherChanged = slots.getOther();
        history.endStep();   // the wheel's pause ends, after the change
        turnMessageLoop (30);

        const juce::String what (c.what);
        EXPECT_EQ (history.numUndoSteps(), 2) << c.what;
        EXPECT_FALSE (history.isStepOpen()) << c.what;
        expectSameSetting (skarn::captureSetting (p), changed, what + ", after the step closed");

        ASSERT_TRUE (history.undo()) << c.what;
        expectSameSetting (skarn::captureSetting (p), a1, what + ", undone once");
        expectSameSetting (slots.getOther(), otherBefore, what + ", the other slot undone once");
        EXPECT_EQ (slots.getShown(), skarn::AbSlots::a) << c.what;

        ASSERT_TRUE (history.undo()) << c.what;
        expectSameSetting (skarn::captureSetting (p), a0, what + ", undone twice");
        EXPECT_FALSE (history.undo()) << c.what;

        ASSERT_TRUE (history.redo()) << c.what;
        expectSameSetting (skarn::captureSetting (p), a1, what + ", redone once");
        ASSERT_TRUE (history.redo()) << c.what;
        expectSameSetting (skarn::captureSetting (p), changed, what + ", redone twice");
        expectSameSetting (slots.getOther(), otherChanged, what + ", the other slot redone");
        EXPECT_EQ (slots.getShown(), c.showsB ? skarn::AbSlots::b : skarn::AbSlots::a) << c.what;

        // And back to A after the switch: A is the edited A.
        if (c.showsB)
        {
            slots.show (skarn::AbSlots::a);
            expectSameSetting (skarn::captureSetting (p), a1, what + ", A shown again");
        }
    }
}

TEST (EditHistory, AStepBeingTakenBackDoesNotOutliveARestore)
{
    // A host restores a session on its own thread while the user's undo runs
    // on the message thread. Whichever comes second, nothing from before the
    // restore may be left to undo or redo.
    MorkhaalAudioProcessor source;
    juce::MemoryBlock session;
    source.getStateInformation (session);

    MorkhaalAudioProcessor p;
    auto& history = p.getEditHistory();
    std::atomic<bool> undoStarted { false };
    history.push ({ [&]
                    {
                        undoStarted = true;
                        juce::Thread::sleep (150);
                    },
                    [] {} });

    std::thread host ([&]
                      {
                          while (! undoStarted)
                              std::this_thread::yield();
                          p.setStateInformation (session.getData(), (int) session.getSize());
                      });
    EXPECT_TRUE (history.undo());
    host.join();

    EXPECT_EQ (history.numUndoSteps(), 0);
    EXPECT_EQ (history.numRedoSteps(), 0);
}
