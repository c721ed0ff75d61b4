/*
 * Checks the id builders and the stage catalogue. Each builder joins a short prefix, the instance
 * number and a suffix, and the catalogue fixes 32 positions whose names, switch ids, kinds and
 * instance numbers must agree with each other and round-trip through positionOf. Positions outside
 * the catalogue give empty names, Kind::none and instance 0, and positionOf returns -1 for any
 * kind and instance the catalogue does not hold.
 */
#include "Parameters/Params.h"

#include <gtest/gtest.h>

#include <map>

namespace pid = skarn::pid;

TEST (ParamsTest, BuildersJoinPrefixInstanceAndSuffix)
{
    // eqBand inserts "_b" and the band number between the EQ's prefix and the suffix, as in
    // eq1_b2_freq.
    const std::pair<juce::String, const char*> cases[] = {
        { pid::eq (3, "hp_freq"),        "eq3_hp_freq" },
        { pid::eqBand (1, 2, "freq"),    "eq1_b2_freq" },
        { pid::eqBand (8, 6, "q"),       "eq8_b6_q" },
        { pid::dist (1, "drive"),        "ds1_drive" },
        { pid::dist (8, "out"),          "ds8_out" },
        { pid::shaper (2, "amount"),     "ws2_amount" },
        { pid::reverb (1, "decay"),      "rv1_decay" },
        { pid::phaser (1, "rate"),       "ph1_rate" },
        { pid::flanger (2, "delay"),     "fl2_delay" },
        { pid::filter (1, "cutoff"),     "ft1_cutoff" },
        { pid::clip (4, "output"),       "cl4_output" },
    };

    for (const auto& [actual, expected] : cases)
        EXPECT_EQ (actual, juce::String (expected));
}

// Saved chains store positions, so this order is part of the state format.
TEST (ParamsTest, CatalogueOrderIsFrozen)
{
    // The array is sized by numStages, so these 32 names fail to compile if the catalogue ever
    // holds fewer stages.
    const char* const expected[pid::numStages] = {
        "eq1",     "dist1",   "eq2",     "dist2",   "eq3",     "shaper1",  "eq4",      "eq5",
        "eq6",     "eq7",     "eq8",     "dist3",   "dist4",   "dist5",    "dist6",    "dist7",
        "dist8",   "shaper2", "shaper3", "shaper4", "reverb1", "reverb2",  "phaser1",  "phaser2",
        "flanger1", "flanger2", "filter1", "filter2", "clip1", "clip2",    "clip3",    "clip4",
    };

    for (int position = 0; position < pid::numStages; ++position)
    {
        EXPECT_EQ (pid::stageName (position), juce::String (expected[position])) << position;
        EXPECT_EQ (pid::switchId (position), juce::String (expected[position]) + "On") << position;
    }

    // The named position constants must agree with the table; for example, shaper1 is position 5
    // in the array above.
    EXPECT_EQ (pid::stageName (pid::shaper1), "shaper1");
    EXPECT_EQ (pid::stageName (pid::reverb1), "reverb1");
    EXPECT_EQ (pid::stageName (pid::clip4), "clip4");
}

TEST (ParamsTest, PositionsOutsideTheCatalogueHaveNoStage)
{
    // -1 and numStages are the first positions past either end of the catalogue, and 1000 is far
    // beyond them.
    for (int position : { -1, pid::numStages, 1000 })
    {
        EXPECT_TRUE (pid::stageName (position).isEmpty()) << position;
        EXPECT_TRUE (pid::switchId (position).isEmpty()) << position;
        EXPECT_EQ (pid::kindOf (position), pid::Kind::none) << position;
        EXPECT_EQ (pid::instanceOf (position), 0) << position;
    }

    // Instances count from 1, so 0 is never valid, and 9 is past the eight EQs.
    EXPECT_EQ (pid::positionOf (pid::Kind::eq, 0), -1);
    EXPECT_EQ (pid::positionOf (pid::Kind::eq, 9), -1);
    EXPECT_EQ (pid::positionOf (pid::Kind::reverb, 3), -1);
    EXPECT_EQ (pid::positionOf (pid::Kind::none, 1), -1);
}

// kindOf / instanceOf must agree with the names, and positionOf must invert them.
TEST (ParamsTest, KindAndInstanceMatchTheStageName)
{
    const std::map<pid::Kind, juce::String> words = {
        { pid::Kind::eq, "eq" },           { pid::Kind::distortion, "dist" }, { pid::Kind::shaper, "shaper" },
        { pid::Kind::reverb, "reverb" },   { pid::Kind::phaser, "phaser" },   { pid::Kind::flanger, "flanger" },
        { pid::Kind::filter, "filter" },   { pid::Kind::clip, "clip" },
    };
    std::map<pid::Kind, int> counts;

    for (int position = 0; position < pid::numStages; ++position)
    {
        const auto kind = pid::kindOf (position);
        const int instance = pid::instanceOf (position);

        // Asserted first because words.at throws for Kind::none, which has no entry in the map.
        ASSERT_NE (kind, pid::Kind::none) << position;
        EXPECT_EQ (words.at (kind) + juce::String (instance), pid::stageName (position));
        EXPECT_EQ (pid::positionOf (kind, instance), position);
        ++counts[kind];
    }

    const std::map<pid::Kind, int> expectedCounts = {
        { pid::Kind::eq, 8 },     { pid::Kind::distortion, 8 }, { pid::Kind::shaper, 4 }, { pid::Kind::reverb, 2 },
        { pid::Kind::phaser, 2 }, { pid::Kind::flanger, 2 },    { pid::Kind::filter, 2 }, { pid::Kind::clip, 4 },
    };
    // The expected counts sum to 32, so every catalogue position is one of these eight kinds.
    EXPECT_EQ (counts, expectedCounts);

    for (const auto& [kind, count] : expectedCounts)
        EXPECT_EQ (pid::instanceCount (kind), count);

    EXPECT_EQ (pid::instanceCount (pid::Kind::none), 0);
}
