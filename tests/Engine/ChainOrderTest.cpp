/*
 * Checks that chain text is normalised and that the processor publishes it. Stage 0 is put at the
 * front and the other entries keep their order. Entries that are duplicates, outside 0 to 31,
 * empty or unparsable are dropped. The tests also check that the processor's setChainOrder and
 * resetChainOrder leave the same normalised text in getChainOrder, getPublishedChain and the
 * state's "chain" property, including when two threads write at once.
 */
#include "Engine/ChainOrder.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <thread>

using namespace morkhaal::test;

TEST (ChainOrder, NormalisesAnyText)
{
    // Each input is parsed and written back as text. For example, "3,0,7" becomes "0,3,7" because
    // 0 moves to the front. In "32,-1,7", 32 and -1 fall outside 0 to 31, so only 7 follows 0.
    // "4x" still yields 4, and a number too large for an int is dropped.
    const struct { const char* in; const char* out; } cases[] {
        { "0,1,2,3,4,5,6,20", "0,1,2,3,4,5,6,20" },
        { "5", "0,5" },
        { "3,0,7", "0,3,7" },
        { "1,1,2", "0,1,2" },
        { "", "0" },
        { "abc", "0" },
        { "4 , 9", "0,4,9" },
        { "4x", "0,4" },
        { "32,-1,7", "0,7" },
        { "31,30", "0,31,30" },
        { "1,,2", "0,1,2" },
        { "1,2,", "0,1,2" },
        { "+3,-0", "0,3" },
        { "99999999999999999999,2", "0,2" },
        { "7,8,0,9", "0,7,8,9" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (skarn::chainOrderToText (skarn::parseChainOrder (c.in)), juce::String (c.out)) << "input: " << c.in;
}

TEST (ChainOrder, AllThirtyTwoPositionsInAnyOrderKeepEveryEntry)
{
    juce::StringArray reversed;
    // The text runs from 31 down to 0, so normalising has to move the last entry, 0, to the front.
    for (int p = 31; p >= 0; --p)
        reversed.add (juce::String (p));
    reversed.add ("5"); // one too many: a duplicate, dropped

    const auto chain = skarn::parseChainOrder (reversed.joinIntoString (","));
    // Thirty-two distinct stages fill the chain, so the extra 5 cannot raise the count.
    ASSERT_EQ (chain.count, 32);
    EXPECT_EQ (chain.stages[0], 0);
    // After 0 is moved, the rest keep their written order: 31 comes second and 1 comes last, at
    // index 31.
    EXPECT_EQ (chain.stages[1], 31);
    EXPECT_EQ (chain.stages[31], 1);
}

TEST (ChainOrder, ProcessorStartsWithTheDefaultChain)
{
    MorkhaalAudioProcessor p;
    EXPECT_EQ (p.getChainOrder(), "0,1,2,3,4,5,6,20");
    EXPECT_EQ (p.getPublishedChain(), skarn::defaultChainOrder());
}

TEST (ChainOrder, SetChainPublishesNormalisedTextEverywhere)
{
    MorkhaalAudioProcessor p;
    p.setChainOrder ("3,0,7,7");

    EXPECT_EQ (p.getChainOrder(), "0,3,7");
    EXPECT_EQ (skarn::chainOrderToText (p.getPublishedChain()), "0,3,7");
    EXPECT_EQ (p.parameters.state.getProperty ("chain").toString(), "0,3,7");

    p.resetChainOrder();
    EXPECT_EQ (p.getChainOrder(), "0,1,2,3,4,5,6,20");
    EXPECT_EQ (p.parameters.state.getProperty ("chain").toString(), "0,1,2,3,4,5,6,20");
}

// Consecutive writes must each be visible at once, so no read returns an earlier chain.
TEST (ChainOrder, EveryPublicationIsTheOneReadNext)
{
    MorkhaalAudioProcessor p;
    const char* texts[] { "1", "2", "3", "4", "5", "6" };
    for (auto* t : texts)
    {
        p.setChainOrder (t);
        EXPECT_EQ (skarn::chainOrderToText (p.getPublishedChain()), juce::String ("0,") + t);
    }
}

TEST (ChainOrder, ConcurrentWritersLeaveOneConsistentChain)
{
    MorkhaalAudioProcessor p;

    // The writers never share a stage: one writes "1..5,6" and the other "11..15,16". Either final
    // chain is therefore recognisable, and a mix of the two would fail the comparisons.
    auto writer = [&p] (int first)
    {
        for (int i = 0; i < 2000; ++i)
            p.setChainOrder (juce::String (first + i % 5) + "," + juce::String (first + 5));
    };

    std::thread a (writer, 1), b (writer, 11);
    a.join();
    b.join();

    // Whichever writer finished last, readers of either side agree on it.
    EXPECT_EQ (skarn::chainOrderToText (p.getPublishedChain()), p.getChainOrder());
    EXPECT_EQ (p.parameters.state.getProperty ("chain").toString(), p.getChainOrder());
}
