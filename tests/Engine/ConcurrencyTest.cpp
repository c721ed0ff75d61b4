// The audio thread runs blocks while other threads read what the editor
// reads and write what the host and the page write. Run under
// ThreadSanitizer by `make test`; in the plain build it still checks that
// nothing crashes, deadlocks or produces non-finite output.

#include "TestHelpers.h"
#include "DSP/ClipStage.h"
#include "DSP/FilterStage.h"
#include "DSP/ParametricEQ.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace morkhaal::test;

// The test stands in for three parties at once: an audio thread running blocks, a host thread
// saving and restoring state, and this thread acting as the editor.
TEST (Concurrency, BlocksRunWhileStateChainAndMetersAreUsedElsewhere)
{
    MorkhaalAudioProcessor p;
    // This switches stage 20 on, which sits in the default chain, so its processing runs in every
    // block.
    setParam (p, skarn::pid::switchId (20), 1.0f);
    p.prepareToPlay (48000.0, 256);

    // This is the one state the host thread restores over and over while blocks run.
    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop.load(); ++block)
        {
            // The block * 256 offset keeps the sine's phase continuous from block to block.
            fillSine (buffer, 0.9f, 220.0, 48000.0, block * 256);
            p.processBlock (buffer, midi);
            // Any NaN or infinity in either channel clears the flag; the flag is only checked
            // after both threads have joined.
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    if (! std::isfinite (buffer.getSample (c, i)))
                        finite = false;
        }
    });

    std::thread host ([&] {
        for (int i = 0; i < 40; ++i)
        {
            juce::MemoryBlock block;
            p.getStateInformation (block);
            p.setStateInformation (saved.getData(), (int) saved.getSize());
        }
    });

    // Each pass writes a random two-entry chain with values 0 to 31, reads the meters and tail,
    // picks a stage, sets oversampling to 0 to 3 and sets input gain between -24 and +24 dB.
    juce::Random random (7);
    for (int i = 0; i < 300; ++i)
    {
        p.setChainOrder (juce::String (random.nextInt (32)) + "," + juce::String (random.nextInt (32)));
        juce::ignoreUnused (p.getChainOrder(), p.inputLevelDb.load(), p.outputLevelDb.load(), p.clipped.load(),
                            p.getTailLengthSeconds());
        p.selectedStage = random.nextInt (32);
        setParam (p, skarn::pid::oversample, (float) random.nextInt (4));
        setParam (p, skarn::pid::inputGain, random.nextFloat() * 48.0f - 24.0f);
    }

    // The host thread is joined before stopping the audio thread, so blocks keep running through
    // every write and restore.
    host.join();
    stop = true;
    audio.join();

    EXPECT_TRUE (finite.load());
    // After all the concurrent chain writes and state restores, the chain the audio side reads
    // must still match the text.
    EXPECT_EQ (skarn::chainOrderToText (p.getPublishedChain()), p.getChainOrder());
}

// Every stage is placed in the chain, with oversampling 1, so each stage's display data is in use
// while blocks run.
TEST (Concurrency, DisplayReadsRunBesideTheAudioThread)
{
    MorkhaalAudioProcessor p;
    juce::StringArray all;
    for (int s = 0; s < skarn::pid::numStages; ++s)
        all.add (juce::String (s));
    p.setChainOrder (all.joinIntoString (","));
    setParam (p, skarn::pid::oversample, 1.0f);
    p.prepareToPlay (48000.0, 256);

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        for (int block = 0; ! stop.load(); ++block)
        {
            fillSine (buffer, 0.7f, 110.0, 48000.0, block * 256);
            p.processBlock (buffer, midi);
        }
    });

    // What the page's frame poll reads, while the settings keep moving.
    std::vector<float> curve, spectrum;
    juce::Random random (3);
    for (int i = 0; i < 200; ++i)
    {
        // The modulo indices move the writes across several instances of each kind of stage on
        // each pass.
        setParam (p, skarn::pid::eqBand (1 + i % 8, 1 + i % 6, "gain"), random.nextFloat() * 60.0f - 30.0f);
        setParam (p, skarn::pid::dist (1 + i % 8, "drive"), random.nextFloat() * 100.0f);
        setParam (p, skarn::pid::clip (1 + i % 4, "drive"), random.nextFloat() * 60.0f);
        setParam (p, skarn::pid::filter (1 + i % 2, "cutoff"), 20.0f + random.nextFloat() * 19980.0f);

        for (int stage = 0; stage < skarn::pid::numStages; ++stage)
        {
            p.readTransferCurve (stage, curve);
            // Only a stage that reports a response curve has its curve checked, and then only at
            // index 80.
            if (p.readResponseCurve (stage, curve))
            {
                ASSERT_TRUE (std::isfinite (curve[80]));
            }
        }
        p.getAnalyser().readSpectrum (spectrum);
    }

    stop = true;
    audio.join();

    // The analyser is expected to deliver exactly 160 values, all finite.
    ASSERT_EQ (spectrum.size(), 160u);
    for (auto v : spectrum)
        EXPECT_TRUE (std::isfinite (v));
}
