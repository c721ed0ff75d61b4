/*
 * Checks that applyMacros turns the four macro knobs into the 17 stage targets. Each case stores
 * raw knob values, runs applyMacros with a host listener attached, then compares every target with
 * a table row and checks that the host heard of the targets in targetIds order. Per the cases, a
 * knob past either end gives the same targets as 0 or 100, and a knob that is not a number gives
 * the defaults row. Every other parameter must keep its value, while hand edits on targets are
 * overwritten.
 */
#include "Engine/Macros.h"
#include "Parameters/ParameterLayout.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <tuple>

using namespace morkhaal::test;

namespace
{
struct Knobs { float crunch, body, punch, space; };

// The 17 targets in the order they are written.
const char* const targetIds[skarn::numMacroTargets] = {
    "ds1_drive", "ds2_drive", "ws1_amount", "eq1_b1_freq", "eq1_b1_gain", "eq2_b1_type", "eq2_b1_freq",
    "eq2_b1_gain", "eq3_b4_freq", "eq3_b4_gain", "eq3_b4_q", "ws1_harmonics", "ds1_tone", "ds2_tone",
    "reverb1On", "rv1_mix", "rv1_decay",
};

using Values = std::array<float, skarn::numMacroTargets>;

// Stores straight into the atomics, past the parameter's range and without notifying the host, so
// applyMacros sees the values unclamped.
void setKnobs (MorkhaalAudioProcessor& p, Knobs k)
{
    // Stored raw, as a damaged session could leave them: out of range or not
    // a number at all.
    p.parameters.getRawParameterValue (skarn::pid::macroCrunch)->store (k.crunch);
    p.parameters.getRawParameterValue (skarn::pid::macroBody)->store (k.body);
    p.parameters.getRawParameterValue (skarn::pid::macroPunch)->store (k.punch);
    p.parameters.getRawParameterValue (skarn::pid::macroSpace)->store (k.space);
}

// Target i is checked against targetIds[i], so every Values row must follow that order. The
// tolerance grows with the value: 1e-4 of it above 1, so ±0.32 at 3200.
void expectTargets (MorkhaalAudioProcessor& p, const Values& expected)
{
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR (getParam (p, targetIds[i]), expected[i], 1.0e-4f * juce::jmax (1.0f, std::abs (expected[i]))) << targetIds[i];
}

/** Records which parameters the host hears about, in order. */
struct HostLog : juce::AudioProcessorListener
{
    juce::StringArray ids;
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float) override
    {
        ids.add (dynamic_cast<juce::RangedAudioParameter*> (p->getParameters()[index])->getParameterID());
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST (Macros, WriteEveryTargetInOrderFromAllFourKnobs)
{
    constexpr auto nan = std::numeric_limits<float>::quiet_NaN();
    constexpr auto inf = std::numeric_limits<float>::infinity();

    const Values atDefaults { 43.2f, 26.3f, 29.7f, 58, 1, 1, 110, 0.5f, 3200, 2.5f, 1.1f, 55, 5, 5, 0, 0, 0.35f };
    const Values atZero { 18, 6, 8, 58, -7, 1, 110, -5, 3200, -6, 1.1f, 20, -20, -10, 0, 0, 0.35f };
    const Values atFull { 90, 64, 70, 58, 9, 1, 110, 6, 3200, 11, 1.1f, 90, 30, 20, 1, 40, 1.95f };

    // The knob defaults are 35, 50, 50, 0, which is why the "defaults" and "not numbers" cases
    // share the atDefaults row.
    const struct { const char* what; Knobs knobs; Values expected; } cases[] {
        { "defaults", { 35, 50, 50, 0 }, atDefaults },
        { "all at 0", { 0, 0, 0, 0 }, atZero },
        { "all at 100", { 100, 100, 100, 100 }, atFull },
        { "beyond the ends", { 250, 200, -50, 1.0e9f }, { 90, 64, 70, 58, 9, 1, 110, 6, 3200, -6, 1.1f, 20, -20, -10, 1, 40, 1.95f } },
        { "not numbers", { nan, inf, -inf, nan }, atDefaults },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MorkhaalAudioProcessor p;
        setKnobs (p, c.knobs);
        HostLog log;
        p.addListener (&log);

        EXPECT_TRUE ((bool) skarn::applyMacros (p));

        p.removeListener (&log);
        expectTargets (p, c.expected);
        // Each target is reported once, in write order, and nothing else is reported.
        EXPECT_EQ (log.ids, juce::StringArray (targetIds, skarn::numMacroTargets));
    }
}

TEST (Macros, SpaceSwitchesTheReverbOnOnlyPastATenthOfAPercent)
{
    // The reverb mix is 0.4 × space (0.1 → 0.04, 0.2 → 0.08, 100 → 40), while the on switch flips
    // between 0.1 and 0.2.
    for (const auto& [space, on, mix] : { std::tuple { 0.1f, 0.0f, 0.04f }, { 0.2f, 1.0f, 0.08f } })
    {
        MorkhaalAudioProcessor p;
        setParam (p, skarn::pid::macroSpace, space);
        skarn::applyMacros (p);
        EXPECT_EQ (getParam (p, "reverb1On"), on) << space;
        EXPECT_NEAR (getParam (p, "rv1_mix"), mix, 1.0e-5f) << space;
    }
}

TEST (Macros, LeaveEverythingElseAloneAndOverwriteHandEdits)
{
    MorkhaalAudioProcessor p;
    // Hand edits in the full view, some on targets, some next to them.
    setParam (p, "ds1_drive", 99.0f);
    setParam (p, "eq1_b1_type", 3.0f);
    setParam (p, "eq2_b1_on", 0.0f);
    setParam (p, "ws1_mix", 40.0f);
    setParam (p, skarn::pid::macroSpace, 60.0f);

    // A snapshot of the whole layout, so any parameter outside the targets can be checked for an
    // exact match afterwards.
    std::map<juce::String, float> before;
    for (const auto& id : skarn::pid::layoutIds())
        before[id] = getParam (p, id);

    skarn::applyMacros (p);

    const juce::StringArray targets (targetIds, skarn::numMacroTargets);
    for (const auto& [id, value] : before)
    {
        if (! targets.contains (id))
        {
            EXPECT_EQ (getParam (p, id), value) << id;
        }
    }

    // The hand-set 99 is replaced by the defaults row's ds1_drive, because crunch, body and punch
    // are still at their defaults.
    EXPECT_NEAR (getParam (p, "ds1_drive"), 43.2f, 1.0e-4f);
}
