// The hand-over between chain orders, sample by sample: which order runs
// and at what level, however the changes arrive.

#include "Engine/ChainFade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// One block of the script that play runs: what arrives before the block, then how many samples it
// lasts.
struct Step
{
    const char* offered;   // a chain published before the block, or nullptr
    int samples;
    bool dip = false;      // a whole setting changes before the block
};

// Since every input sample is one, the value that comes back is exactly the level the fade applied
// to that sample.
struct Heard
{
    std::string chain;
    float gain;
};

/** Plays blocks of ones through a fade four samples long, and a new order's
    priming `prime` samples long; each sample comes back as the chain that
    processed it and the level it left at. */
std::vector<Heard> play (const std::vector<Step>& steps, int prime = 0)
{
    skarn::ChainFade fade;
    // At 1000 Hz the fade spans four samples, so each sample's level moves by 0.25: a fade-out
    // from full reads 0.75, 0.5, 0.25, 0.
    fade.setProcessingRate (1000.0);   // 4 ms = 4 samples
    fade.setPrimeLength (prime);
    // jumpTo installs the starting order with no fade, which is why the "unchanged" case hears 1
    // from the first sample.
    fade.jumpTo (skarn::parseChainOrder ("0,1"));

    std::vector<Heard> heard;
    for (const auto& step : steps)
    {
        // A step that carries both has its dip applied before its offer.
        if (step.dip)
            fade.dip();
        if (step.offered != nullptr)
            fade.offer (skarn::parseChainOrder (step.offered));

        std::vector<float> samples ((size_t) step.samples, 1.0f);
        std::vector<std::string> ranBy ((size_t) step.samples);
        float* channels[] = { samples.data() };
        int offset = 0;
        // The callback gets the order that ran a piece and where that piece starts; the offset it
        // keeps relies on pieces arriving in order, back to back, which the next line checks.
        fade.process (channels, 1, step.samples, [&] (const skarn::ChainOrder& chain, float* const* piece, int, int n)
                      {
                          EXPECT_EQ (piece[0], samples.data() + offset);
                          for (int i = 0; i < n; ++i)
                              ranBy[(size_t) (offset + i)] = skarn::chainOrderToText (chain).toStdString();
                          offset += n;
                      });
        // The pieces must cover the block exactly once; a gap or an overlap would leave ranBy
        // entries empty or overwritten.
        EXPECT_EQ (offset, step.samples);

        for (size_t i = 0; i < samples.size(); ++i)
            heard.push_back ({ ranBy[i], samples[i] });
    }
    return heard;
}
} // namespace

TEST (ChainFade, OrdersHandOverThroughSilenceAndTurnRoundMidFade)
{
    // Each case is a script of steps and the chain and level expected for every sample across all
    // its blocks.
    const struct
    {
        const char* what;
        std::vector<Step> steps;
        std::vector<Heard> expected;
    } cases[] {
        { "unchanged", { { "0,1", 3 } }, { { "0,1", 1 }, { "0,1", 1 }, { "0,1", 1 } } },
        { "a new order, across blocks",
          { { "0,2", 3 }, { nullptr, 3 }, { nullptr, 2 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 },
            { "0,2", 0.25f }, { "0,2", 0.5f }, { "0,2", 0.75f }, { "0,2", 1 } } },
        { "taken back while fading out: the old order never stops",
          { { "0,2", 2 }, { "0,1", 4 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.75f }, { "0,1", 1 }, { "0,1", 1 }, { "0,1", 1 } } },
        { "a third order while fading out takes the second's place",
          { { "0,2", 2 }, { "0,3", 4 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 }, { "0,3", 0.25f }, { "0,3", 0.5f } } },
        { "a third order while fading in turns the fade round",
          { { "0,2", 5 }, { "0,3", 5 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 }, { "0,2", 0.25f },
            { "0,2", 0 }, { "0,3", 0.25f }, { "0,3", 0.5f }, { "0,3", 0.75f }, { "0,3", 1 } } },
        { "a dip with the order unchanged: out, silent to the end of the block, in with the next",
          { { nullptr, 6, true }, { nullptr, 4 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 }, { "0,1", 0 }, { "0,1", 0 },
            { "0,1", 0.25f }, { "0,1", 0.5f }, { "0,1", 0.75f }, { "0,1", 1 } } },
        { "during a dip the running order is not faded back in; the latest order is",
          { { nullptr, 2, true }, { "0,1", 1 }, { "0,2", 1 }, { nullptr, 4 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 },
            { "0,2", 0.25f }, { "0,2", 0.5f }, { "0,2", 0.75f }, { "0,2", 1 } } },
        { "a dip while fading in turns the fade round",
          { { "0,2", 5 }, { nullptr, 3, true }, { nullptr, 2 } },
          { { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 }, { "0,2", 0.25f },
            { "0,2", 0 }, { "0,2", 0 }, { "0,2", 0 }, { "0,2", 0.25f }, { "0,2", 0.5f } } },
    };

    for (const auto& c : cases)
    {
        const auto heard = play (c.steps);
        // An assert rather than an expect, so a wrong length stops before indexing past the
        // expected list; it also ends the remaining cases.
        ASSERT_EQ (heard.size(), c.expected.size()) << c.what;
        for (size_t i = 0; i < heard.size(); ++i)
        {
            EXPECT_EQ (heard[i].chain, c.expected[i].chain) << c.what << ", sample " << i;
            EXPECT_FLOAT_EQ (heard[i].gain, c.expected[i].gain) << c.what << ", sample " << i;
        }
    }
}

// With a priming length of 3, the old order fades out over samples 0 to 3, the new one runs silent
// over samples 4 to 6, and it fades in from sample 7, 12 samples in all.
TEST (ChainFade, ANewOrderRunsUnheardBeforeItFadesIn)
{
    // Three samples of priming: the new order already runs, at silence, so
    // a stage that moved settles on its new input before it is heard.
    const std::vector<Heard> expected {
        { "0,1", 0.75f }, { "0,1", 0.5f }, { "0,1", 0.25f }, { "0,1", 0 },
        { "0,2", 0 }, { "0,2", 0 }, { "0,2", 0 },
        { "0,2", 0.25f }, { "0,2", 0.5f }, { "0,2", 0.75f }, { "0,2", 1 }, { "0,2", 1 },
    };
    const auto heard = play ({ { "0,2", 3 }, { nullptr, 9 } }, 3);
    ASSERT_EQ (heard.size(), expected.size());
    for (size_t i = 0; i < heard.size(); ++i)
    {
        EXPECT_EQ (heard[i].chain, expected[i].chain) << "sample " << i;
        EXPECT_FLOAT_EQ (heard[i].gain, expected[i].gain) << "sample " << i;
    }

    // An order offered while priming takes over the priming at once.
    const auto switched = play ({ { "0,2", 5 }, { "0,3", 5 } }, 3);
    // The block of 5 ends with one priming sample of "0,2"; "0,3" then primes three samples of its
    // own (5 to 7), so it is first heard at 0.25 on sample 8.
    ASSERT_EQ (switched.size(), 10u);
    EXPECT_EQ (switched[4].chain, "0,2");
    EXPECT_EQ (switched[5].chain, "0,3");
    EXPECT_FLOAT_EQ (switched[5].gain, 0.0f);
    EXPECT_FLOAT_EQ (switched[8].gain, 0.25f);
}

TEST (ChainFade, ADipHoldsTheOldSettingsOnlyWhileFadingOut)
{
    skarn::ChainFade fade;
    fade.setProcessingRate (1000.0);
    fade.jumpTo (skarn::parseChainOrder ("0,1"));
    // The callback does nothing, so only the fade's own state is observed here.
    const auto noop = [] (const skarn::ChainOrder&, float* const*, int, int) {};
    std::vector<float> samples (3, 1.0f);
    float* channels[] = { samples.data() };

    EXPECT_FALSE (fade.holdsSettings());
    fade.dip();
    // Settings are held from the dip until the fade-out reaches silence, so the old settings are
    // what is heard fading.
    EXPECT_TRUE (fade.holdsSettings());
    fade.process (channels, 1, 3, noop);
    // Three samples take the level to 0.25; the fourth, which reaches silence, is still to come.
    EXPECT_TRUE (fade.holdsSettings()) << "one sample of the fade-out left";
    fade.dip();   // a second change meanwhile changes nothing
    fade.process (channels, 1, 3, noop);
    // The first sample of this block reaches silence and the rest of the block stays silent, so
    // the hold ends within it.
    EXPECT_FALSE (fade.holdsSettings()) << "silent: the next block takes the new settings";
    fade.process (channels, 1, 3, noop);
    EXPECT_FALSE (fade.holdsSettings());
    // The block after the silent one fades back in, so the fade is still running though nothing is
    // held.
    EXPECT_TRUE (fade.isFading()) << "fading in";
}
