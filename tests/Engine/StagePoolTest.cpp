// The stage pool binds every parameter the table declares for a stage, and
// asks for nothing the table does not declare.

#include "Engine/StagePool.h"
#include "Parameters/ParameterLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>

TEST (StagePool, BindsEveryStageParameterOfTheLayoutAndNothingElse)
{
    std::map<juce::String, std::atomic<float>> tree;
    for (const auto& id : skarn::pid::layoutIds())
        tree[id].store (0.0f);

    std::multiset<juce::String> asked;
    const skarn::dsp::ParameterLookup recording = [&] (const juce::String& id) -> std::atomic<float>*
    {
        asked.insert (id);
        const auto it = tree.find (id);
        return it == tree.end() ? nullptr : &it->second;
    };

    skarn::StagePool pool;
    pool.bind (recording);

    for (const auto& id : asked)
    {
        EXPECT_EQ (tree.count (id), 1u) << id << " is bound but not declared";
        EXPECT_EQ (asked.count (id), 1u) << id << " is bound twice";
    }

    // What no stage reads: the signal path's globals, which the processor
    // binds, and the macros, which move other parameters.
    const std::set<juce::String> globals {
        skarn::pid::inputGain, skarn::pid::outputGain, skarn::pid::dryWet, skarn::pid::oversample,
        skarn::pid::autoGain, skarn::pid::ceiling, skarn::pid::macroCrunch, skarn::pid::macroBody,
        skarn::pid::macroPunch, skarn::pid::macroSpace,
    };
    for (const auto& [id, value] : tree)
        EXPECT_NE (asked.count (id) + globals.count (id), 0u) << id << " is declared but no stage binds it";
}

TEST (StagePool, ParametersThatAreMissingOrDamagedReadAsTheTablesDefaults)
{
    // Distortion 1 and the spares differ in type and drive; EQ 2 and EQ 5 in
    // their filters. A reader falls back to its own instance's defaults.
    const struct { const char* id; float expected; } cases[] = {
        { "ds1_type", 2.0f }, { "ds1_drive", 38.0f }, { "ds4_drive", 15.0f }, { "ws1_amount", 25.0f },
        { "ws3_amount", 15.0f }, { "eq2_lp_on", 1.0f }, { "eq5_lp_on", 0.0f }, { "eq2_lp_freq", 16000.0f },
        { "eq1_b5_on", 0.0f }, { "eq1_b6_freq", 8000.0f }, { "reverb1On", 0.0f }, { "rv2_predelay", 6.0f },
    };

    std::atomic<float> damaged { std::numeric_limits<float>::quiet_NaN() };
    const skarn::dsp::ParameterLookup toNaN = [&] (const juce::String&) { return &damaged; };
    const skarn::dsp::ParameterLookup toNothing = [] (const juce::String&) -> std::atomic<float>* { return nullptr; };

    for (const auto& c : cases)
        for (const auto* lookup : { &toNaN, &toNothing })
            EXPECT_EQ (skarn::dsp::readParameter ((*lookup) (c.id)), c.expected) << c.id;
}
