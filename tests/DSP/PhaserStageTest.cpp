/*
 * Checks PhaserStage: how the stages index maps to a section count, the sweep range and its
 * ceiling, the channel spread, the allpass phase behaviour, a bit-exact dry path, a bit-for-bit
 * match with a plain reference, and parameter conversion. probeCorners recovers the live allpass
 * corner by clearing the stage's states before each one-sample call and solving the coefficient
 * back from the output. ReferencePhaser recomputes everything per sample and per channel. The
 * stage is set up and run through the configure and run helpers, with seededNoise as input.
 */
#include "DSP/PhaserStage.h"
#include "Parameters/Params.h"
#include "Parameters/ParameterLayout.h"

#include "StageFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <vector>

using skarn::dsp::PhaserParameters;
using skarn::dsp::PhaserSettings;
using skarn::dsp::PhaserStage;

using namespace morkhaal::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Noise with a fixed default seed, so every run sees the same input.
Audio noise (int numChannels, int numSamples, float amplitude, unsigned seed = 3)
{
    return seededNoise (numChannels, numSamples, amplitude, seed);
}

/** Two sections, no feedback, fully wet: the layout the probe below needs. */
PhaserSettings probeSettings (float centre, float depth)
{
    // Stages index 0 gives two sections, and feedback 0 with a fully wet mix leaves only the
    // allpass chain in the output.
    PhaserSettings s;
    s.stagesIndex = 0;
    s.feedback = 0.0f;
    s.mix = 1.0f;
    s.rate = 10.0f;
    s.centre = centre;
    s.depth = depth;
    return s;
}

/** The corner frequency each channel's allpasses are tuned to, sample by
    sample. With cleared sections a unit input leaves the two-section chain as
    a^2, and the second section's state a (1 - a^2) carries the sign of a. */
std::vector<std::vector<double>> probeCorners (PhaserStage& p, int numChannels, int numSamples)
{
    // Derivation: each section computes y = a r + z and then z = r - a y. With a cleared state,
    // input 1 gives y = a and z = 1 - a^2. The second section then outputs a^2 and stores a (1 -
    // a^2). From a = (m - 1) / (m + 1) it follows that m = (1 + a) / (1 - a), so the corner is f =
    // rate atan (m) / pi.
    std::vector<std::vector<double>> corner ((size_t) numChannels);
    std::vector<float> samples ((size_t) numChannels);
    std::vector<float*> ptrs;
    for (auto& s : samples)
        ptrs.push_back (&s);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            // State and feedback memory are cleared so that each probe sample starts from the same
            // point. Each call processes one sample, so the entries follow the sweep sample by
            // sample.
            p.channels[(size_t) c].states.fill (0.0f);
            p.channels[(size_t) c].lastOutput = 0.0f;
            samples[(size_t) c] = 1.0f;
        }
        p.process (ptrs.data(), numChannels, 1);
        for (int c = 0; c < numChannels; ++c)
        {
            const double a = std::copysign (std::sqrt ((double) samples[(size_t) c]), (double) p.channels[(size_t) c].states[1]);
            corner[(size_t) c].push_back (p.sampleRate * std::atan ((1.0 + a) / (1.0 - a)) / pi);
        }
    }
    return corner;
}

double minOf (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double maxOf (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

//==============================================================================
TEST (PhaserStageTest, StagesIndexSelectsTheSectionCount)
{
    // Index -1 and index 0 both give 2, and index 4 and index 5 both give 12. Out-of-range indices
    // clamp to the end values.
    const int expected[] = { 2, 2, 4, 6, 8, 12, 12 };   // indices -1..5, clamped
    for (int index = -1; index <= 5; ++index)
    {
        EXPECT_EQ (PhaserStage::stagesFor (index), expected[index + 1]);
        PhaserSettings s;
        s.stagesIndex = index;
        PhaserStage p;
        p.update (s);
        EXPECT_EQ (p.stageCount, expected[index + 1]) << "index " << index;
    }
}

TEST (PhaserStageTest, SweepSpansUpToOnePointSixOctavesEachWayHeldBelowNyquist)
{
    // 600 x 2^-1.6 = 197.93 and 600 x 2^1.6 = 1818.86. For an 8000 Hz centre the top, 24251 Hz,
    // exceeds 0.49 x 44100 = 21609, so only the running corner is held there. At 2x the limit is
    // 43218 Hz, so nothing is held.
    const struct { float centre, depth; double host; int factor; double low, high, runLow, runHigh; } cases[] = {
        { 600.0f, 1.0f, 44100.0, 1, 197.93, 1818.86, 197.93, 1818.86 },
        { 600.0f, 0.0f, 44100.0, 1, 600.0, 600.0, 600.0, 600.0 },           // depth 0: the LFO does nothing
        { 8000.0f, 1.0f, 44100.0, 1, 2639.0, 24251.0, 2639.0, 21609.0 },   // held at 0.49 x 44.1 kHz
        { 8000.0f, 1.0f, 44100.0, 2, 2639.0, 24251.0, 2639.0, 24251.0 },   // oversampled, no longer held
    };
    for (const auto& c : cases)
    {
        PhaserStage p;
        configure (p, probeSettings (c.centre, c.depth), c.host, c.factor);
        EXPECT_NEAR (p.sweepMin, c.low, c.low * 1.0e-4) << "centre " << c.centre << " depth " << c.depth;
        EXPECT_NEAR (p.sweepMax, c.high, c.high * 1.0e-4) << "centre " << c.centre << " depth " << c.depth;

        // One whole LFO cycle (10 Hz) of the corner the sections actually use.
        const auto corner = probeCorners (p, 1, (int) (c.host * c.factor / 10.0) + 2);
        EXPECT_NEAR (minOf (corner[0]), c.runLow, c.runLow * 1.0e-4) << "centre " << c.centre << " x" << c.factor;
        EXPECT_NEAR (maxOf (corner[0]), c.runHigh, c.runHigh * 1.0e-4) << "centre " << c.centre << " x" << c.factor;
    }
}

TEST (PhaserStageTest, SpreadOffsetsTheSecondChannelsSweepByUpToHalfACycle)
{
    const double octaves = 1.6;   // full depth
    for (float spread : { 0.0f, 0.5f, 1.0f })
    {
        auto s = probeSettings (1000.0f, 1.0f);
        s.spread = spread;
        PhaserStage p;
        configure (p, s, 48000.0, 1, 3);
        const auto corner = probeCorners (p, 3, 2000);

        EXPECT_EQ (corner[1], corner[2]) << "every channel after the first shares the same offset";
        for (size_t i = 0; i < corner[0].size(); i += 97)
        {
            // The corner is centre x 2^(1.6 depth sin), so dividing the log2 offset by 1.6
            // recovers each channel's sine value.
            const double l0 = std::log2 (corner[0][i] / 1000.0) / octaves;   // sin of channel 0's LFO
            const double l1 = std::log2 (corner[1][i] / 1000.0) / octaves;
            if (spread < 0.25f)
                EXPECT_EQ (corner[0][i], corner[1][i]);
            else if (spread < 0.75f)
                EXPECT_NEAR (l0 * l0 + l1 * l1, 1.0, 1.0e-3) << "a quarter cycle: sine and cosine";
            else
                EXPECT_NEAR (l0 + l1, 0.0, 1.0e-4) << "half a cycle: mirrored";
        }
    }
}

TEST (PhaserStageTest, SectionsNotchOrReinforceTheDrySignalAtTheirPhaseTurns)
{
    // Each section turns the phase by -2 atan (tan (w/2) / m): -90 degrees at
    // the corner. Two sections reach -180 there (a notch against the dry half),
    // four reach -360 (in phase) there and -180 where each gives -45.
    const double rate = 48000.0;
    const double corner = 1000.0;
    const double m = std::tan (pi * corner / rate);
    const double at45 = rate / pi * std::atan (m * std::tan (pi / 8.0));

    const struct { int index; float mix; double freq; double gain; } cases[] = {
        { 0, 0.5f, corner, 0.0 },
        { 1, 0.5f, corner, 1.0 },
        { 1, 0.5f, at45, 0.0 },
        { 4, 1.0f, 300.0, 1.0 },     // fully wet: an allpass chain keeps the level
        { 4, 1.0f, 9000.0, 1.0 },
    };
    for (const auto& c : cases)
    {
        PhaserSettings s;
        s.stagesIndex = c.index;
        // Depth 0 freezes the corner at the centre, so each case is a fixed filter.
        s.depth = 0.0f;
        s.centre = (float) corner;
        s.feedback = 0.0f;
        s.mix = c.mix;
        PhaserStage p;
        configure (p, s, rate, 1, 1);

        const int n = 24000;
        Audio data (1, std::vector<float> ((size_t) n));
        for (int i = 0; i < n; ++i)
            data[0][(size_t) i] = (float) std::sin (2.0 * pi * c.freq * i / rate);
        run (p, data, 0, n);

        double peak = 0.0;
        // Only the second half is scanned, after the onset transient has decayed.
        for (int i = n / 2; i < n; ++i)
            peak = std::max (peak, (double) std::abs (data[0][(size_t) i]));
        EXPECT_NEAR (peak, c.gain, 0.01) << "index " << c.index << " at " << c.freq << " Hz";
    }
}

//==============================================================================
TEST (PhaserStageTest, DryPassesAudioBitExact)
{
    // Feedback and a fast rate keep the wet path busy. Mix 0 must still return the input bit for
    // bit.
    PhaserSettings s;
    s.stagesIndex = 3;
    s.feedback = 0.7f;
    s.rate = 3.0f;

    const auto input = noise (2, 768, 0.5f);
    auto dry = s;
    dry.mix = 0.0f;
    PhaserStage d;
    configure (d, dry, 48000.0);
    auto data = input;
    run (d, data, 0, 768);
    EXPECT_EQ (data, input);
}

//==============================================================================
namespace
{
/** The phaser written out sample by sample, one channel at a time, with
    nothing shared or hoisted: the stage must match it bit for bit. */
struct ReferencePhaser
{
    // sections has room for the largest count, 12. last is the previous wet output, fed back.
    // phase is the LFO position in cycles.
    struct State
    {
        float sections[12] {};
        float last = 0;
        double phase = 0;
    };

    double rate;
    PhaserSettings s;
    State st[3];

    float step (int c, float x)
    {
        auto& z = st[c];
        // The sweep limits are recomputed every sample from the settings; nothing is cached.
        const double sweepMin = (double) s.centre * std::exp2 (-1.6 * (double) s.depth);
        const double sweepMax = (double) s.centre * std::exp2 (1.6 * (double) s.depth);
        z.phase += (double) s.rate / rate;
        if (z.phase >= 1.0)
            z.phase -= std::floor (z.phase);
        // Channel 0 has no offset. Every other channel is shifted by half the spread, in cycles.
        const double o = c == 0 ? 0.0 : 0.5 * (double) s.spread;
        const auto sv = (float) std::sin (2.0 * pi * (o + z.phase));
        // The sine is rounded to float before being mapped to u in [0, 1]. The stage must round at
        // the same place to match bit for bit.
        const float u = 0.5f * sv + 0.5f;
        double f = sweepMin * std::pow (sweepMax / sweepMin, (double) u);
        // The corner is held between 20 Hz and 0.49 of the rate.
        f = f < 20.0 ? 20.0 : std::min (f, 0.49 * rate);
        const double m = std::tan (pi * f / rate);
        // The bilinear allpass coefficient: at f = rate / 4, m = 1 and a = 0.
        const auto a = (float) ((m - 1.0) / (m + 1.0));

        // The feedback adds the previous wet output ahead of the first section.
        float r = x + s.feedback * z.last;
        for (int k = 0; k < PhaserStage::stagesFor (s.stagesIndex); ++k)
        {
            const float y = a * r + z.sections[k];
            z.sections[k] = r - a * y;
            r = y;
        }
        z.last = r;
        // Linear crossfade: mix 0 is the input alone and mix 1 is the chain alone.
        return x * (1.0f - s.mix) + r * s.mix;
    }
};
} // namespace

TEST (PhaserStageTest, MatchesAPlainSampleBySamplePhaserBitForBit)
{
    // Includes the shortcuts: channels sharing one sweep (spread 0), a fixed
    // sweep (depth 0), and channels whose LFOs drifted apart because one of
    // them was left out of some blocks.
    std::vector<PhaserSettings> cases (5);
    // Case 0 keeps the defaults. The other cases each change one or more fields: spread 0, depth
    // 0, a high centre at 9 Hz, and spread 1 with a fully wet mix.
    cases[1].spread = 0.0f;
    cases[1].stagesIndex = 4;
    cases[1].feedback = -0.9f;
    cases[2].depth = 0.0f;
    cases[2].stagesIndex = 2;
    cases[3].rate = 9.0f;
    cases[3].centre = 8000.0f;
    cases[3].depth = 1.0f;
    cases[3].stagesIndex = 3;
    cases[3].spread = 0.0f;
    cases[4].spread = 1.0f;
    cases[4].stagesIndex = 1;
    cases[4].mix = 1.0f;

    for (size_t n = 0; n < cases.size(); ++n)
    {
        PhaserStage p;
        configure (p, cases[n], 44100.0, 1, 3);
        ReferencePhaser ref { 44100.0, cases[n], {} };

        const int total = 5000;
        auto data = noise (3, total, 0.8f, (unsigned) n);
        auto expected = data;
        int start = 0;
        // Block lengths run 1, 6, 31, 156, 781, 306 and so on, cut short at the end of the buffer.
        for (int block = 1; start < total; block = block * 5 % 900 + 1)
        {
            const int len = std::min (block, total - start);
            // Every third block runs only the first channel.
            const int numChannels = (block % 3 == 0) ? 1 : 3;
            // The reference steps only the channels that run, so skipped channels keep their LFO
            // phase exactly as the stage must.
            for (int c = 0; c < numChannels; ++c)
                for (int i = start; i < start + len; ++i)
                    expected[(size_t) c][(size_t) i] = ref.step (c, expected[(size_t) c][(size_t) i]);
            // update is called before every block, so repeated updates with unchanged settings
            // must not disturb the output.
            p.update (cases[n]);
            run (p, data, start, len, numChannels);
            start += len;
        }
        EXPECT_EQ (data, expected) << "case " << n;
    }
}

//==============================================================================
TEST (PhaserStageTest, ParametersConvertAndClampRawValues)
{
    // Every layout id starts at infinity, so any parameter the test does not set is read through
    // the clamps. Ids missing from the map look up as nullptr.
    std::map<juce::String, std::atomic<float>> values;
    for (const auto& id : skarn::pid::layoutIds())
        values[id].store (std::numeric_limits<float>::infinity());
    const skarn::dsp::ParameterLookup lookup = [&] (const juce::String& id) -> std::atomic<float>*
    {
        const auto it = values.find (id);
        return it == values.end() ? nullptr : &it->second;
    };

    PhaserParameters bound;
    bound.bind (lookup, 2);
    const auto set = [&] (const char* suffix, float v) { values[skarn::pid::phaser (2, suffix)].store (v); };
    // Feedback percent scales so that 50 gives 0.475, and it is held at plus or minus 0.95, so 400
    // still reads 0.95.
    const struct { float raw; float feedback; } feedbackCases[] = {
        { 100.0f, 0.95f }, { -100.0f, -0.95f }, { 50.0f, 0.475f }, { 400.0f, 0.95f },
    };
    for (const auto& c : feedbackCases)
    {
        set ("feedback", c.raw);
        EXPECT_FLOAT_EQ (bound.read().feedback, c.feedback) << "raw " << c.raw;
    }

    values[skarn::pid::switchId (skarn::pid::phaser2)].store (0.0f);
    set ("rate", 0.0f);
    set ("depth", 130.0f);
    set ("stages", 3.4f);
    set ("centre", 8000.0f);
    set ("spread", -10.0f);
    set ("mix", 25.0f);
    const auto s = bound.read();
    EXPECT_FALSE (s.on);
    // Rate 0 is raised to 0.01. Depth 130 percent clamps to 1, spread -10 clamps to 0, and mix 25
    // becomes 0.25. The stages value 3.4 rounds to 3, and the centre passes through unchanged.
    EXPECT_EQ (s.rate, 0.01f);
    EXPECT_EQ (s.depth, 1.0f);
    EXPECT_EQ (s.stagesIndex, 3);
    EXPECT_EQ (s.centre, 8000.0f);
    EXPECT_EQ (s.spread, 0.0f);
    EXPECT_FLOAT_EQ (s.mix, 0.25f);
}
