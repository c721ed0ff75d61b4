// Two settings to compare: each slot comes back whole after switching, after
// a copy, and after the host has saved and restored the session; a session
// written before the slots existed loads exactly as it always did, and one
// written now still loads in a build that knows nothing of them. Switching
// must not click, whatever differs between the two.

#include "ClickMeter.h"
#include "SettingAssertions.h"

#include "MessageLoop.h"
#include "Engine/StateKeys.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <iostream>

using namespace morkhaal::test;
using skarn::AbSlots;

namespace
{
juce::File goldenSession()
{
    return juce::File (MORKHAAL_GOLDEN_DIR).getChildFile ("session.state");
}

juce::MemoryBlock stateOf (MorkhaalAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (MorkhaalAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

/** A with a soft distortion; B with another type, another chain, a stage
    switched off and the output lower. Leaves B on show. */
void makeTwoSettings (MorkhaalAudioProcessor& p)
{
    auto& slots = p.getAbSlots();
    setParam (p, "ds1_drive", 30.0f);
    slots.show (AbSlots::b);
    setParam (p, "ds1_drive", 85.0f);
    setParam (p, "ds1_type", 1.0f);
    setParam (p, "dist2On", 0.0f);
    setParam (p, "outputGain", -4.0f);
    p.setChainOrder ("0,26,1,3");
}
} // namespace

TEST (AbSlots, EachSlotComesBackWholeThroughSwitchesCopiesAndTheHostState)
{
    MorkhaalAudioProcessor p;
    auto& slots = p.getAbSlots();
    const auto fresh = skarn::captureSetting (p);

    // Never shown, B starts as a copy of A: switching changes nothing heard.
    slots.show (AbSlots::b);
    expectSameSetting (skarn::captureSetting (p), fresh, "B shown the first time");
    slots.show (AbSlots::a);

    makeTwoSettings (p);
    const auto b = skarn::captureSetting (p);
    slots.show (AbSlots::a);
    const auto a = skarn::captureSetting (p);
    EXPECT_NEAR (getParam (p, "ds1_drive"), 30.0f, 1.0e-4f);
    EXPECT_EQ (a.chain, fresh.chain);
    slots.show (AbSlots::b);
    expectSameSetting (skarn::captureSetting (p), b, "B again");

    // Through the host state, with B on show.
    const auto saved = stateOf (p);
    MorkhaalAudioProcessor q;
    restore (q, saved);
    EXPECT_EQ (q.getAbSlots().getShown(), AbSlots::b);
    expectSameSetting (skarn::captureSetting (q), b, "B restored");
    q.getAbSlots().show (AbSlots::a);
    expectSameSetting (skarn::captureSetting (q), a, "A restored");
    EXPECT_EQ (q.getEditHistory().numUndoSteps(), 1) << "the switch after the restore, nothing before it";

    // Copying A over B, then taking the copy back.
    q.getAbSlots().copyToOther();
    expectSameSetting (q.getAbSlots().getOther(), a, "B after the copy");
    q.getEditHistory().undo();
    expectSameSetting (q.getAbSlots().getOther(), b, "B after the copy was undone");
    q.getEditHistory().undo();
    EXPECT_EQ (q.getAbSlots().getShown(), AbSlots::b) << "undoing a switch switches back";
    expectSameSetting (skarn::captureSetting (q), b, "B after the switch was undone");
}

TEST (AbSlots, StatesWithoutSlotsLoadAsBeforeAndOlderReadersPassTheSlotsOver)
{
    // A session saved before the slots existed, over an instance that had
    // two settings of its own: exactly the session, A on show, B empty.
    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenSession().loadFileAsData (golden));
    const auto goldenXml = juce::AudioProcessor::getXmlFromBinary (golden.getData(), (int) golden.getSize());
    ASSERT_NE (goldenXml, nullptr);
    EXPECT_EQ (goldenXml->getChildByName (skarn::state::abSlots), nullptr);

    MorkhaalAudioProcessor fresh;
    restore (fresh, golden);
    turnMessageLoop (30);

    MorkhaalAudioProcessor p;
    makeTwoSettings (p);
    restore (p, golden);
    turnMessageLoop (30);
    EXPECT_EQ (p.getAbSlots().getShown(), AbSlots::a);
    EXPECT_TRUE (p.getAbSlots().getOther().isEmpty());
    expectSameSetting (skarn::captureSetting (p), skarn::captureSetting (fresh), "golden session over two settings");
    for (const auto* record : goldenXml->getChildWithTagNameIterator ("PARAM"))
        EXPECT_NEAR (getParam (p, record->getStringAttribute ("id")), (float) record->getDoubleAttribute ("value"),
                     1.0e-4f * juce::jmax (1.0f, std::abs ((float) record->getDoubleAttribute ("value"))))
            << record->getStringAttribute ("id");

    // A state written now, read the way a build without slots reads one:
    // the tree replaced by the document, parameter records looked up among
    // its children by id. The slots' element must leave every value alone.
    makeTwoSettings (p);
    const auto saved = stateOf (p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    ASSERT_NE (xml->getChildByName (skarn::state::abSlots), nullptr);

    MorkhaalAudioProcessor older;
    older.parameters.replaceState (juce::ValueTree::fromXml (*xml));
    for (auto* parameter : p.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_NEAR (getParam (older, id), getParam (p, id), 1.0e-4f * juce::jmax (1.0f, std::abs (getParam (p, id)))) << id;
    }

    // And a state whose slots' element is damaged loads its parameters and
    // leaves B empty rather than half-filled with nonsense.
    auto damaged = *xml;
    damaged.getChildByName (skarn::state::abSlots)->setAttribute ("shown", "Q");
    damaged.getChildByName (skarn::state::abSlots)->deleteAllChildElements();
    juce::MemoryBlock damagedBlock;
    juce::AudioProcessor::copyXmlToBinary (damaged, damagedBlock);
    MorkhaalAudioProcessor r;
    restore (r, damagedBlock);
    EXPECT_EQ (r.getAbSlots().getShown(), AbSlots::a);
    EXPECT_TRUE (r.getAbSlots().getOther().isEmpty());
    EXPECT_NEAR (getParam (r, "ds1_drive"), getParam (p, "ds1_drive"), 1.0e-4f);
}

namespace
{
struct SwitchCase
{
    const char* what;
    std::initializer_list<std::pair<const char*, float>> a, b;
    const char* chainA;
    const char* chainB;
};

// What a switch can change that has no glide of its own: a stage's type or
// switch, a band's type, the chain; and what has one: drive, gains.
const SwitchCase switchCases[] {
    { "distortion type and drive", { { "ds1_drive", 20.0f }, { "ds1_type", 0.0f } }, { { "ds1_drive", 95.0f }, { "ds1_type", 5.0f } }, "0,1", "0,1" },
    { "a stage switched off", { { "ds1_drive", 90.0f } }, { { "ds1_drive", 90.0f }, { "dist1On", 0.0f } }, "0,1", "0,1" },
    { "another chain", { { "ds1_drive", 90.0f } }, { { "ft1_cutoff", 300.0f }, { "ft1_resonance", 60.0f } }, "0,1", "0,26,3" },
    { "EQ band type and gain", { { "eq1On", 1.0f }, { "eq1_b2_gain", 12.0f } }, { { "eq1On", 1.0f }, { "eq1_b2_gain", -12.0f }, { "eq1_b2_type", 4.0f } }, "0", "0" },
};

void apply (MorkhaalAudioProcessor& p, std::initializer_list<std::pair<const char*, float>> values, const char* chain)
{
    for (const auto& [id, value] : values)
        setParam (p, id, value);
    p.setChainOrder (chain);
}
} // namespace

// MORKHAAL_PRINT_CLICKS=1 prints every measurement.
TEST (AbSlots, SwitchingDoesNotClick)
{
    const bool printing = std::getenv ("MORKHAAL_PRINT_CLICKS") != nullptr;
    constexpr float largestStepBeyond = largestClickBeyond;   // as for every other change

    for (const auto& c : switchCases)
    {
        for (const int oversampling : { 0, 2 })
        {
            ClickRun run;
            run.oversampling = oversampling;
            run.setUp = [&c] (MorkhaalAudioProcessor& p)
            {
                setParam (p, skarn::pid::switchId (skarn::pid::Stage::eq1), 0.0f);
                p.getAbSlots().show (AbSlots::b);
                apply (p, c.b, c.chainB);
                p.getAbSlots().show (AbSlots::a);
                apply (p, c.a, c.chainA);
            };
            run.change = [] (MorkhaalAudioProcessor& p) { p.getAbSlots().show (AbSlots::b); };

            const auto r = run.measure();
            if (printing)
                std::cout << std::left << std::setw (28) << c.what << " os " << oversampling << std::right << std::fixed
                          << std::setprecision (4) << "  jump " << r.jump << "  own " << r.own << "  beyond " << r.excess() << '\n';
            EXPECT_LE (r.excess(), largestStepBeyond) << c.what << " at oversampling " << oversampling << ": jump " << r.jump
                                                      << ", the signal's own " << r.own;
        }
    }
}
