/*
 * Tests the reverb stage against its sizing, rate, delay, filter, timing, bypass and allocation
 * rules, and tests the binding of its parameters. Most tests build a Rig, which prepares the stage
 * at a host rate and then sets the processing rate. They then call update with settings, run
 * Signal noise or impulses through process and read the stage's getters. The replaced global
 * operator new counts allocations on the calling thread, but only while allocationsDuring has
 * switched counting on. The stage tests rely on that counter to show that the audio-thread calls
 * never allocate.
 */
#include "DSP/ReverbStage.h"
#include "Parameters/Params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <random>
#include <vector>

// Allocation counting for the audio-thread functions. The replacements are
// weak so that a test binary which already counts allocations keeps its own;
// the allocation test checks that this counter is the live one and skips if not.
namespace
{
// Both flags are thread_local, so allocations made by other threads, such as the test framework's,
// never add to the count.
thread_local bool countingAllocations = false;
thread_local int allocationCount = 0;

void* countedAllocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationCount;
    // A zero-byte request is raised to one byte, because malloc (0) may return null, and null
    // would wrongly throw bad_alloc here.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Every allocation these replacements make comes from malloc, so each matching delete hands it
// back to free.
__attribute__ ((weak)) void* operator new (std::size_t size) { return countedAllocate (size); }
__attribute__ ((weak)) void* operator new[] (std::size_t size) { return countedAllocate (size); }
__attribute__ ((weak)) void operator delete (void* p) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete[] (void* p) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete (void* p, std::size_t) noexcept { std::free (p); }
__attribute__ ((weak)) void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using skarn::dsp::ReverbSettings;
using skarn::dsp::ReverbStage;

namespace
{
// Resets the count, runs fn with counting switched on, and returns how many global allocations fn
// made on this thread.
template <typename Fn>
int allocationsDuring (Fn&& fn)
{
    allocationCount = 0;
    countingAllocations = true;
    fn();
    countingAllocations = false;
    return allocationCount;
}

ReverbSettings switchedOn()
{
    ReverbSettings s;
    s.on = true;
    return s;
}

// The harshest settings the parameters allow: longest, brightest, widest room.
ReverbSettings extreme()
{
    auto s = switchedOn();
    s.size = 1.0f;
    s.decay = 10.0f;
    s.damp = 0.0f;
    s.diffusion = 1.0f;
    s.predelayMs = 200.0f;
    s.modRate = 8.0f;
    s.modDepth = 1.0f;
    s.width = 1.0f;
    s.lowCut = 20.0f;
    s.highCut = 20000.0f;
    s.mix = 1.0f;
    return s;
}

/** A stage prepared at a host rate and running at factor x that rate. */
struct Rig
{
    ReverbStage stage;

    // prepare must come before setProcessingRate. With the default factor of 1, the stage runs at
    // the host rate itself.
    Rig (double hostRate, int channels, int maxBlock, int factor = 1)
    {
        stage.prepare (hostRate, channels, maxBlock);
        stage.setProcessingRate (hostRate * factor);
    }
};

/** Full-scale white noise, one vector per channel. */
struct Signal
{
    std::vector<std::vector<float>> data;
    std::vector<float*> pointers;

    // Each seed gives a repeatable sequence, so two Signals built with the same seed hold
    // identical samples, and copies compare bit for bit.
    Signal (int channels, int samples, unsigned seed = 1)
        : data ((size_t) channels, std::vector<float> ((size_t) samples))
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        for (auto& ch : data)
            for (auto& x : ch)
                x = noise (rng);
    }

    // Rebuilt on every call, so a copied Signal points at its own samples.
    float* const* get()
    {
        pointers.clear();
        for (auto& ch : data)
            pointers.push_back (ch.data());
        return pointers.data();
    }
    int channels() const { return (int) data.size(); }
    // Reads channel 0, so a Signal needs at least one channel.
    int samples() const { return (int) data[0].size(); }
};
} // namespace

TEST (ReverbStage, LinesAreSizedForTheFastestRateTheChainCanRun)
{
    struct Case { double hostRate; int predelayLength; int diffuserLine; };
    // The expected sizes follow the arithmetic of eight times the host rate: 44100 x 8 x 0.2 s =
    // 70560, plus 8, gives 70568, and 44100 x 8 x 0.06 s = 21168. At 192 kHz the rate is held at 1
    // MHz, so 1e6 x 0.2 + 8 = 200008.
    const Case cases[] = {
        { 44100.0, 70568, 21168 },
        { 48000.0, 76808, 23040 },
        { 96000.0, 153608, 46080 },
        { 192000.0, 200008, 60000 }, // capped at 1 MHz, not 1.536 MHz
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hostRate);
        ReverbStage r;
        r.prepare (c.hostRate, 2, 512);
        EXPECT_EQ (r.getPredelayLength(), c.predelayLength);
        EXPECT_EQ (r.getDiffuserLineSize(), c.diffuserLine);
        // Scratch holds eight host blocks, which is enough for a block at the highest factor.
        EXPECT_EQ (r.getScratchCapacity(), 8 * 512);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ ((int) r.getChannel (ch).predelayLine.size(), c.predelayLength);
            for (const auto& d : r.getChannel (ch).diffusers)
                EXPECT_EQ ((int) d.line.size(), c.diffuserLine);
        }
    }

    ReverbStage r;
    // A maximum block of zero still yields 8 samples of scratch, as if the block were one sample.
    r.prepare (48000.0, 1, 0);
    EXPECT_EQ (r.getScratchCapacity(), 8);
}

TEST (ReverbStage, RateSelectsTheRoomAndSetsDiffuserLengths)
{
    struct Case { double hostRate; double rate; int rateIndex; int lengths[4]; };
    // The rate index is 0 to 3 for factors 1, 2, 4 and 8 of the host rate. So 768000 / 192000 = 4
    // gives index 2, while 132300 / 44100 = 3 matches no factor and falls back to 0. The lengths
    // scale with the rate. They never go below 2, and never above the line size less one (21168 -
    // 1 = 21167).
    const Case cases[] = {
        { 44100.0, 44100.0, 0, { 207, 366, 613, 931 } },
        { 44100.0, 88200.0, 1, { 415, 732, 1226, 1861 } },
        { 44100.0, 176400.0, 2, { 829, 1464, 2452, 3722 } },
        { 44100.0, 352800.0, 3, { 1658, 2928, 4904, 7444 } },
        { 48000.0, 48000.0, 0, { 226, 398, 667, 1013 } },
        { 192000.0, 768000.0, 2, { 3610, 6374, 10675, 16205 } },
        { 44100.0, 132300.0, 0, { 622, 1098, 1839, 2792 } },  // no factor matches
        { 44100.0, 100.0, 0, { 2, 2, 2, 2 } },               // too short: held at 2
        { 44100.0, 3.0e6, 0, { 14100, 21167, 21167, 21167 } }, // longer than the lines
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " -> " << c.rate);
        Rig rig (c.hostRate, 2, 64);
        rig.stage.setProcessingRate (c.rate);
        EXPECT_EQ (rig.stage.getRateIndex(), c.rateIndex);
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ (rig.stage.getChannel (ch).diffusers[(size_t) k].length, c.lengths[k]) << "diffuser " << k;
    }
}

TEST (ReverbStage, PredelayAndModulationDepthStayInsideTheLine)
{
    struct Case { double hostRate; int factor; float predelayMs; float modDepth; double delay; double depth; };
    // Values are in samples at the processing rate. For example, 6 ms at 44.1 kHz is 264.6, 5 ms
    // is 220.5 and 20 ms is 882. The depth is never more than the delay less one sample. At factor
    // 8 the line is 70568 long, so 1000 ms is held at 70564.
    const Case cases[] = {
        { 44100.0, 1, 6.0f, 0.0f, 264.6, 0.0 },
        { 44100.0, 1, 0.0f, 1.0f, 2.0, 1.0 },       // floor of 2 samples, depth one less
        { 44100.0, 1, 6.0f, 1.0f, 264.6, 220.5 },   // 5 ms swing
        { 44100.0, 1, 1.0f, 1.0f, 44.1, 43.1 },     // swing limited by the delay
        { 44100.0, 8, 200.0f, 0.0f, 70560.0, 0.0 },
        { 44100.0, 8, 1000.0f, 0.0f, 70564.0, 0.0 }, // line length - 4
        { 44100.0, 8, 200.0f, 1.0f, 70560.0, 6.0 },  // swing may not wrap round the line
        { 192000.0, 4, 200.0f, 1.0f, 153600.0, 3840.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " x" << c.factor << ", " << c.predelayMs << " ms");
        Rig rig (c.hostRate, 2, 64, c.factor);
        auto s = switchedOn();
        s.predelayMs = c.predelayMs;
        s.modDepth = c.modDepth;
        rig.stage.update (s);
        // The tolerance of 1e-9 checks the exact double arithmetic, not an approximation.
        EXPECT_NEAR (rig.stage.getPredelaySamples(), c.delay, 1e-9);
        EXPECT_NEAR (rig.stage.getModDepthSamples(), c.depth, 1e-9);
    }
}

TEST (ReverbStage, RoomReceivesMappedSettingsOnlyOnTheSelectedRate)
{
    struct Case { float size; float decay; float room; };
    // The room values are what the stage maps size and decay to. Both the 10 s and the 40 s decay
    // at full size give the ceiling of 0.95.
    const Case cases[] = { { 0.35f, 1.0f, 0.42871f }, { 1.0f, 10.0f, 0.95f }, { 0.0f, 0.1f, 0.27306f }, { 1.0f, 40.0f, 0.95f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.size << ", " << c.decay);
        Rig rig (44100.0, 2, 64);
        auto s = switchedOn();
        s.size = c.size;
        s.decay = c.decay;
        s.damp = 0.25f;
        s.width = 0.8f;
        rig.stage.update (s);
        // Index 0 is the room for factor 1, the rate this Rig runs at.
        const auto& p = rig.stage.getReverbParameters (0);
        EXPECT_NEAR (p.roomSize, c.room, 1e-5);
        EXPECT_FLOAT_EQ (p.damping, 0.25f);
        EXPECT_FLOAT_EQ (p.width, 0.8f);
        EXPECT_FLOAT_EQ (p.wetLevel, 1.0f);
        EXPECT_FLOAT_EQ (p.dryLevel, 0.0f);
        EXPECT_FLOAT_EQ (p.freezeMode, 0.0f);
    }

    Rig rig (44100.0, 2, 64);
    auto s = switchedOn();
    s.damp = 0.1f;
    rig.stage.update (s);
    // Moving to 88200 selects room index 1. The next update writes only to that room, so room 0
    // keeps the damping of 0.1 it had before.
    rig.stage.setProcessingRate (88200.0);
    s.damp = 0.9f;
    rig.stage.update (s);
    EXPECT_FLOAT_EQ (rig.stage.getReverbParameters (1).damping, 0.9f);
    EXPECT_FLOAT_EQ (rig.stage.getReverbParameters (0).damping, 0.1f);
}

TEST (ReverbStage, CutsAreDesignedForTheProcessingRateWithCornersKeptInRange)
{
    struct Case { double hostRate; int factor; float lowCut; float highCut; double lowCorner; double highCorner; };
    // The corners are clamped. For example, 0.5 Hz is raised to 1 Hz, and 30000 Hz is lowered to
    // 0.49 x 44100 = 21609. At 32 kHz, 0.49 x 32000 gives 15680.
    const Case cases[] = {
        { 44100.0, 1, 200.0f, 6000.0f, 200.0, 6000.0 },
        { 44100.0, 1, 0.5f, 30000.0f, 1.0, 21609.0 },  // below 1 Hz; above 0.49 of the rate
        { 44100.0, 8, 20.0f, 20000.0f, 20.0, 20000.0 },
        { 32000.0, 1, 1000.0f, 20000.0f, 1000.0, 15680.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hostRate << " x" << c.factor << ", " << c.lowCut << " / " << c.highCut);
        Rig rig (c.hostRate, 2, 64);
        auto s = switchedOn();
        s.lowCut = c.lowCut;
        s.highCut = c.highCut;
        rig.stage.update (s);
        // A rate change must redesign even though the cut frequencies did not change.
        rig.stage.setProcessingRate (c.hostRate * c.factor);
        const auto rate = c.hostRate * c.factor;

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto& low = rig.stage.getChannel (ch).lowCutCoeffs;
            const auto& high = rig.stage.getChannel (ch).highCutCoeffs;
            // 0.70711 is 1/sqrt(2), the -3 dB point, so the design corner must sit exactly at the
            // requested or clamped frequency.
            EXPECT_NEAR (low.magnitudeAt (c.lowCorner, rate), 0.70711, 1e-4);
            // A decade below the corner, the high-pass must already pass less than 2 percent.
            EXPECT_LT (low.magnitudeAt (c.lowCorner * 0.1, rate), 0.02);
            EXPECT_NEAR (low.magnitudeAt (rate * 0.45, rate), 1.0, 1e-3);
            EXPECT_NEAR (high.magnitudeAt (c.highCorner, rate), 0.70711, 1e-4);
            EXPECT_NEAR (high.magnitudeAt (c.highCorner * 0.01, rate), 1.0, 1e-3);
        }
    }
}

TEST (ReverbStage, ImpulseArrivesAfterPredelayDiffusersAndShortestComb)
{
    // With no diffusion the allpasses become plain delays (207 + 366 + 613 + 931
    // samples at 44.1 kHz); otherwise they pass part of the signal at once. The
    // room's shortest comb is 1116 samples at 44.1 kHz.
    struct Case { float predelayMs; float diffusion; int channels; int onset; };
    // 2117 is the sum of the four diffuser lengths, 207 + 366 + 613 + 931. With no predelay, the
    // 2-sample floor applies.
    const Case cases[] = {
        { 6.0f, 0.0f, 2, 264 + 2117 + 1116 }, // 264.6 samples: the impulse first shows at 264
        { 6.0f, 0.5f, 2, 264 + 1116 },
        { 6.0f, 0.5f, 1, 264 + 1116 },
        { 0.0f, 0.5f, 2, 2 + 1116 },
        { 20.0f, 1.0f, 1, 882 + 1116 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.predelayMs << " ms, diffusion " << c.diffusion << ", " << c.channels << " ch");
        Rig rig (44100.0, c.channels, 4096);
        auto s = switchedOn();
        s.predelayMs = c.predelayMs;
        s.diffusion = c.diffusion;
        s.mix = 1.0f;
        rig.stage.update (s);

        Signal x (c.channels, 4096);
        for (auto& ch : x.data)
            std::fill (ch.begin(), ch.end(), 0.0f), ch[0] = 1.0f;
        rig.stage.process (x.get(), x.channels(), x.samples());

        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto& y = x.data[(size_t) ch];
            int first = -1;
            // The loop stops at the first sample that is not exactly zero. Even a tiny leak
            // earlier than expected would move the onset.
            for (int j = 0; j < x.samples() && first < 0; ++j)
                if (! juce::exactlyEqual (y[(size_t) j], 0.0f))
                    first = j;
            EXPECT_EQ (first, c.onset) << "channel " << ch;
        }
    }
}

TEST (ReverbStage, SecondChannelSweepsAQuarterCycleAheadOfTheFirst)
{
    // Both channels feed one mono sum into the room, so a burst through the
    // right channel must come out exactly as the same burst through the left
    // channel a quarter LFO cycle later. 5 Hz at 44.1 kHz: 2205 samples.
    constexpr int quarter = 2205, block = 512, total = quarter + 16 * block;
    auto s = switchedOn();
    s.modRate = 5.0f;
    s.modDepth = 1.0f;
    s.predelayMs = 20.0f;
    s.mix = 1.0f;

    // Each run starts a fresh stage, so both bursts meet the LFO at the same phase from sample 0.
    // The update comes before prepare, so the settings must survive preparation.
    auto run = [&] (int inputChannel, int start) {
        ReverbStage r;
        r.update (s);
        r.prepare (44100.0, 2, block);
        r.setProcessingRate (44100.0);
        Signal x (2, total);
        for (auto& ch : x.data)
            std::fill (ch.begin(), ch.end(), 0.0f);
        Signal burst (1, block, 9);
        std::copy (burst.data[0].begin(), burst.data[0].end(), x.data[(size_t) inputChannel].begin() + start);

        auto* const* io = x.get();
        // total is 2205 + 16 x 512 = 10397. The loop runs 20 full blocks, and the remaining 157
        // samples go through as a final short block.
        for (int offset = 0; offset + block <= total; offset += block)
        {
            float* chunk[] = { io[0] + offset, io[1] + offset };
            r.process (chunk, 2, block);
        }
        const auto tail = total % block;
        float* last[] = { io[0] + total - tail, io[1] + total - tail };
        r.process (last, 2, tail);
        return x.data;
    };

    const auto right = run (1, 0);
    const auto left = run (0, quarter);
    double largest = 0.0, worst = 0.0;
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t t = 0; t + quarter < (size_t) total; ++t)
        {
            largest = std::max (largest, (double) std::abs (right[ch][t]));
            worst = std::max (worst, (double) std::abs (right[ch][t] - left[ch][t + quarter]));
        }
    EXPECT_GT (largest, 1e-3);
    // The error bound is relative to the loudest output, so the check does not depend on how loud
    // the room rings.
    EXPECT_LT (worst, 1e-4 * largest);
}

TEST (ReverbStage, MixGlidesToZeroThenPassesThroughAndFreezes)
{
    // A mix taken to 0 first glides there (5 ms, well inside one block), in
    // both rigs alike; from then on the room is idle too.
    struct Case { const char* what; bool on; float mix; int samples; bool glidesFirst; };
    // There is a single case. The struct leaves room for on/off variants that glide or not.
    const Case cases[] = {
        { "mix 0", true, 0.0f, 256, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto s = switchedOn();
        s.mix = 0.5f;
        s.modDepth = 0.5f;
        // idled goes quiet for a stretch, while straight never processes that stretch. The two
        // start from identical settings and input.
        Rig idled (48000.0, 2, 256), straight (48000.0, 2, 256);
        idled.stage.update (s);
        straight.stage.update (s);

        Signal first (2, 256, 1), idle (2, c.samples, 2), next (2, 256, 3);
        auto firstCopy = first, nextCopy = next;
        idled.stage.process (first.get(), 2, 256);
        straight.stage.process (firstCopy.get(), 2, 256);

        auto idleSettings = s;
        idleSettings.on = c.on;
        idleSettings.mix = c.mix;
        idled.stage.update (idleSettings);
        if (c.glidesFirst)
        {
            // straight follows the same glide for one block, so both rooms hold the same state
            // when the glide ends. It then returns to s without processing anything at mix 0.
            straight.stage.update (idleSettings);
            Signal fade (2, 256, 4);
            auto fadeCopy = fade;
            idled.stage.process (fade.get(), 2, 256);
            straight.stage.process (fadeCopy.get(), 2, 256);
            // The glide must affect both rigs identically, bit for bit.
            EXPECT_EQ (fade.data, fadeCopy.data);
            straight.stage.update (s);
        }
        const auto before = idle.data;
        idled.stage.process (idle.get(), 2, c.samples);
        // Once the mix has reached 0, the stage must pass the block through untouched.
        EXPECT_EQ (idle.data, before);

        // The tail resumes exactly where it stopped.
        idled.stage.update (s);
        idled.stage.process (next.get(), 2, 256);
        straight.stage.process (nextCopy.get(), 2, 256);
        EXPECT_EQ (next.data, nextCopy.data);
    }
}

TEST (ReverbStage, AudioThreadFunctionsDoNotAllocate)
{
    // Calling through a volatile function pointer forces a real call to the replaceable operator
    // new, which lets the test see whether this file's counter is the one in use.
    void* (*const volatile probe) (std::size_t) = static_cast<void* (*) (std::size_t)> (&::operator new);
    void* probed = nullptr;
    // Exactly one counted allocation proves that the counter is live. Any other count means a
    // different operator new is handling allocations, so the test frees the probe and skips.
    if (allocationsDuring ([&] { probed = probe (16); }) != 1)
    {
        ::operator delete (probed);
        GTEST_SKIP() << "another allocation counter is in charge of this binary";
    }
    ::operator delete (probed);

    for (const int channels : { 1, 2 })
    {
        Rig rig (44100.0, channels, 512);
        // Eight host blocks hold one block at factor 8, the longest block processed below.
        Signal x (channels, 8 * 512);
        auto* const* io = x.get();
        auto s = extreme();
        const auto count = allocationsDuring ([&] {
            // The factors change the rate on every pass, including back to 1. The rising lowCut
            // forces a filter redesign each time, and the halving size forces a new room value, so
            // each redesign path runs inside the counted region.
            for (const int factor : { 1, 8, 2, 4, 1 })
            {
                rig.stage.setProcessingRate (44100.0 * factor);
                s.lowCut += 1.0f;
                s.size *= 0.5f;
                rig.stage.update (s);
                rig.stage.process (io, channels, 512 * factor);
            }
            rig.stage.reset();
        });
        EXPECT_EQ (count, 0) << channels << " channels";
    }
}

TEST (ReverbParameters, MapsEachParameterOfItsOwnInstanceWithinItsRange)
{
    using skarn::pid::reverb;
    // suffixes, fields, raw and expected are matched by index, so all four must keep the same
    // order of 11 entries.
    const char* suffixes[] = { "size", "decay", "damp", "diffusion", "predelay", "modrate",
                               "moddepth", "width", "lowcut", "highcut", "mix" };
    float ReverbSettings::*fields[] = { &ReverbSettings::size, &ReverbSettings::decay, &ReverbSettings::damp,
                                        &ReverbSettings::diffusion, &ReverbSettings::predelayMs, &ReverbSettings::modRate,
                                        &ReverbSettings::modDepth, &ReverbSettings::width, &ReverbSettings::lowCut,
                                        &ReverbSettings::highCut, &ReverbSettings::mix };

    struct Case { const char* what; float on; float raw[11]; bool expectOn; float expected[11]; };
    // The switch reads 0.7 as on and 0.3 as off. Percent-style raw values map by dividing by 100
    // (40 becomes 0.4). Out-of-range values are clamped to each field's ends, for example decay to
    // 0.1 to 10 and predelay to 0 to 200 ms. The cut frequencies come through unchanged in all
    // three cases.
    const Case cases[] = {
        { "in range", 1.0f, { 40, 2.5f, 30, 70, 45, 1.5f, 25, 90, 120, 9000, 33 },
          true, { 0.4f, 2.5f, 0.3f, 0.7f, 45, 1.5f, 0.25f, 0.9f, 120, 9000, 0.33f } },
        { "above range", 0.7f, { 150, 20, 120, 101, 300, 100, 200, 110, 5000, 40000, 140 },
          true, { 1, 10, 1, 1, 200, 8, 1, 1, 5000, 40000, 1 } },
        { "below range", 0.3f, { -5, 0, -1, -10, -4, 0, -3, -2, 5, 10, -10 },
          false, { 0, 0.1f, 0, 0, 0, 0.05f, 0, 0, 5, 10, 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::map<juce::String, std::atomic<float>> tree;
        // The other instance's parameters, to catch a binding to the wrong one.
        tree[skarn::pid::switchId (skarn::pid::reverb1)] = 1.0f;
        for (const auto* suffix : suffixes)
            tree[reverb (1, suffix)] = 50.0f;

        tree[skarn::pid::switchId (skarn::pid::reverb2)] = c.on;
        for (size_t i = 0; i < 11; ++i)
            tree[reverb (2, suffixes[i])] = c.raw[i];

        skarn::dsp::ReverbParameters params;
        // The lookup returns null for any id missing from the map, so only the entries filled in
        // above can bind.
        params.bind ([&] (const juce::String& id) { auto it = tree.find (id); return it == tree.end() ? nullptr : &it->second; }, 2);
        const auto s = params.read();
        EXPECT_EQ (s.on, c.expectOn);
        for (size_t i = 0; i < 11; ++i)
            EXPECT_FLOAT_EQ (s.*fields[i], c.expected[i]) << suffixes[i];
    }
}
