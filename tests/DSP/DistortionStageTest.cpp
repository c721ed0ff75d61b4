/*
 * Checks the distortion shapes and the distortion stage built on them against fixed numbers and
 * against a plainly written copy of the stage's per-sample path. A sample runs through a low shelf
 * and a high shelf, then through the drive gain plus bias into the chosen curve, then a DC
 * blocker, and finally a dry/wet mix scaled by compensation and output gain. ReferenceDistortion
 * spells out that path so the optimised loop can be matched value for value. A fixture fills the
 * filter and blocker state with noise, to show which calls keep that state and which clear it.
 * Further tests cover bypass cases, parameter mapping with clamps and fallbacks, and the display
 * transfer curve.
 */
#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"
#include "DSP/TransferCurve.h"

#include "StageFixtures.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace skarn::dsp;

using namespace morkhaal::test;

namespace
{
// Used to build test sines in measureGainDb.
constexpr double twoPi = 6.283185307179586;

// Hard clip at drive 0 with autoGain off leaves small signals unchanged except for the shelves and
// the blocker, so gain readings measure the tone alone.
DistortionSettings linearSettings (float tone = 0.0f)
{
    // Hard clip at unity drive on a small signal is a straight wire: what is
    // left to measure are the tone shelves and the DC blocker.
    DistortionSettings s;
    s.type = shape::hardClip;
    s.drive = 0.0f;
    s.tone = tone;
    s.autoGain = false;
    return s;
}

// Reproducible uniform noise: the same n, seed and amplitude always give the same vector.
std::vector<float> noise (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Exact equality that also counts two NaNs as equal, because a non-finite input can turn into NaN
// in both the stage and the reference.
bool sameValue (float a, float b)
{
    return juce::exactlyEqual (a, b) || (std::isnan (a) && std::isnan (b));
}

// True only if every shelf state value on every prepared channel is exactly 0.0, not merely small.
bool hasZeroShelfState (const DistortionStage& stage)
{
    for (int c = 0; c < stage.getNumChannels(); ++c)
    {
        const auto& ch = stage.getChannel (c);
        for (double v : { ch.lowShelfState.s1, ch.lowShelfState.s2, ch.highShelfState.s1, ch.highShelfState.s2 })
            if (! juce::exactlyEqual (v, 0.0))
                return false;
    }
    return true;
}

// Steady-state gain in dB of the stage for a sine at freq.
double measureGainDb (DistortionStage& stage, double freq, double rate)
{
    // Half a second of a 0.05-amplitude sine, for example 24000 samples at 48 kHz. Power is
    // compared only over the second half, from sample 12000, so the filters' start-up transient is
    // left out of the ratio.
    const int n = (int) rate / 2;
    std::vector<float> buf ((size_t) n);
    for (int i = 0; i < n; ++i)
        buf[(size_t) i] = 0.05f * (float) std::sin (twoPi * freq * i / rate);

    float* ch[] = { buf.data() };
    stage.process (ch, 1, n);

    double sumIn = 0.0, sumOut = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        const auto in = 0.05 * std::sin (twoPi * freq * i / rate);
        sumIn += in * in;
        sumOut += (double) buf[(size_t) i] * buf[(size_t) i];
    }
    return 10.0 * std::log10 (sumOut / sumIn);
}

// The stage's per-sample algorithm written plainly, one channel at a time,
// with the shared biquad and the switch-based transfer function: the
// reference the optimised loop must match value for value.
struct ReferenceDistortion
{
    // One channel's memory: the two shelf states and the blocker's previous input and output.
    struct Ch
    {
        BiquadState low, high;
        float dcX1 = 0.0f, dcY1 = 0.0f;
    };

    std::vector<Ch> chans;
    // Becomes true on the first process call, so the blocker is seeded only once, just as the
    // stage does after prepare or reset.
    bool atRest = false;

    explicit ReferenceDistortion (int n) : chans ((size_t) n) {}

    // Follows the stage's current settings and coefficients, so the stage must have been updated
    // with the same settings before this runs.
    void process (const DistortionStage& stage, float* const* io, int numChannels, int numSamples)
    {
        const auto& s = stage.getSettings();

        // The blocker starts where silence leaves it: its input is what the
        // curve makes of silence, its output nothing.
        if (! std::exchange (atRest, true))
            for (auto& r : chans)
                r.dcX1 = shape::distort (s.type, s.bias, s.drive);

        for (int c = 0; c < numChannels; ++c)
        {
            auto& r = chans[(size_t) c];
            const auto& coeffs = stage.getChannel (c);
            for (int i = 0; i < numSamples; ++i)
            {
                const float x = io[c][i];
                const float u = r.low.process (x, coeffs.lowShelf);
                const float v = r.high.process (u, coeffs.highShelf);
                // The shelved sample is scaled by the drive gain and shifted by the bias before
                // the curve. The drive also goes to the curve as its shape parameter.
                const float w = shape::distort (s.type, v * stage.getDriveGain() + s.bias, s.drive);
                // A one-pole DC blocker, d = R·y1 + (w − x1). Because x1 starts at the curve's
                // value for silence, silence gives d = 0 from the first sample.
                const float d = stage.getDcCoeff() * r.dcY1 + (w - r.dcX1);
                r.dcX1 = w;
                r.dcY1 = d;
                // The dry input and the compensated wet signal are blended by mix, and the output
                // gain scales both.
                io[c][i] = (x * (1.0f - s.mix) + d * stage.getCompensation() * s.mix) * stage.getOutGain();
            }
        }
    }
};
} // namespace

//==============================================================================
TEST (DistortionShapes, TransferFunctionsAtNamedPoints)
{
    struct Case { int type; float x; float param; float expected; };
    // Fold reflects at ±1 with a period of 4, so 2 → 0, 3 → −1 and 5 → 1. For bit crush at drive
    // 0, 0.5 · 31 = 15.5 rounds away from zero to 16, giving 16/31. A drive of −0.2 acts like 0.
    const Case cases[] = {
        { shape::softClip, 1.5f, 0.4f, 1.0f },      { shape::softClip, -3.0f, 0.4f, -1.0f },
        { shape::softClip, 0.5f, 0.4f, 0.4814815f },
        { shape::hardClip, 2.0f, 0.4f, 1.0f },      { shape::hardClip, -0.3f, 0.4f, -0.3f },
        { shape::tube, 1.0f, 0.4f, 0.6321206f },    { shape::tube, -1.0f, 0.4f, -0.7191639f },
        { shape::diode, 1.0f, 0.4f, 0.7615942f },   { shape::diode, -1.0f, 0.4f, -0.5553296f },
        { shape::tanhCurve, 0.5f, 0.4f, 0.4621172f },
        { shape::fold, 1.0f, 0.4f, 1.0f },          { shape::fold, 2.0f, 0.4f, 0.0f },
        { shape::fold, 3.0f, 0.4f, -1.0f },         { shape::fold, 0.3f, 0.4f, 0.3f },
        { shape::fold, 5.0f, 0.4f, 1.0f },
        { shape::sine, 1.0f, 0.4f, 1.0f },          { shape::sine, 0.5f, 0.4f, 0.7071068f },
        { shape::rectify, 0.0f, 0.4f, -0.7f },      { shape::rectify, -1.0f, 0.4f, 0.7f },
        { shape::tape, 1.0f, 0.4f, 0.7578583f },    { shape::tape, -2.0f, 0.4f, -0.9369629f },
        // Bit crush: 31, 16 and 1 levels; halves round away from zero.
        { shape::bitCrush, 0.5f, 0.0f, 16.0f / 31.0f },
        { shape::bitCrush, 0.5f, 0.5f, 0.5f },      { shape::bitCrush, 0.03f, 0.5f, 0.0f },
        { shape::bitCrush, 0.49f, 1.0f, 0.0f },     { shape::bitCrush, 0.5f, 1.0f, 1.0f },
        { shape::bitCrush, -0.5f, 1.0f, -1.0f },    { shape::bitCrush, 0.5f, -0.2f, 16.0f / 31.0f },
        // Unknown types are the soft clip.
        { 12, 0.5f, 0.4f, 0.4814815f },             { -1, 1.5f, 0.4f, 1.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (shape::distort (c.type, c.x, c.param), c.expected, 1.0e-6f)
            << "type " << c.type << " at x = " << c.x << ", param " << c.param;
}

TEST (DistortionShapes, BitCrushOutputCountFollowsDrive)
{
    struct Case { float drive; size_t values; };
    // Inputs run from −1.2 to 1.2 in steps of 0.0004. The counts are 2·31 + 1, 2·16 + 1 and 2·1 +
    // 1, one more than twice the levels on each side, and the extremes are always exactly ±1.
    for (const auto& c : { Case { 0.0f, 63 }, Case { 0.5f, 33 }, Case { 1.0f, 3 } })
    {
        std::set<float> outputs;
        for (int i = -3000; i <= 3000; ++i)
            outputs.insert (shape::distort (shape::bitCrush, (float) i * 0.0004f, c.drive));
        EXPECT_EQ (outputs.size(), c.values) << "drive " << c.drive;
        EXPECT_EQ (*outputs.begin(), -1.0f);
        EXPECT_EQ (*outputs.rbegin(), 1.0f);
    }
}

TEST (DistortionShapes, DriveGainSpans34Decibels)
{
    EXPECT_FLOAT_EQ (shape::driveGain (0.0f), 1.0f);
    // The values fit 10^(34·drive/20): 10^(34/20) = 50.119 and 10^(34·0.38/20) = 4.4259.
    EXPECT_NEAR (shape::driveGain (1.0f), 50.119f, 1.0e-3f);
    EXPECT_NEAR (shape::driveGain (0.38f), 4.4259f, 1.0e-4f);
}

//==============================================================================
TEST (DistortionStage, LevelCompensation)
{
    DistortionStage stage;
    DistortionSettings s;
    s.drive = 0.0f;
    stage.update (s);
    // At drive 0 with the default settings, the compensation is 1.03846.
    EXPECT_NEAR (stage.getCompensation(), 1.03846f, 1.0e-5f);

    // A curve that is flat around the bias point falls back to 1 instead of
    // dividing by almost nothing.
    s.type = shape::hardClip;
    // Hard clip biased to 1 is flat around its bias point, so there is no usable swing and the
    // compensation is 1.
    s.bias = 1.0f;
    stage.update (s);
    EXPECT_EQ (stage.getCompensation(), 1.0f);

    s.bias = 0.0f;
    s.drive = 1.0f;
    s.autoGain = false;
    // With autoGain off, the compensation is exactly 1 for every curve type, even at full drive.
    for (int type = 0; type < shape::numDistortionTypes; ++type)
    {
        s.type = type;
        stage.update (s);
        EXPECT_EQ (stage.getCompensation(), 1.0f) << "type " << type;
    }
}

TEST (DistortionStage, ToneShelvesTiltByNineDecibels)
{
    struct Case { float tone; double freq; double expectedDb; };
    // Tone +1 cuts 60 Hz by 9 dB and lifts 16 kHz by 9 dB, tone −1 does the mirror, and tone 0 is
    // flat. Each reading is allowed 0.3 dB.
    const Case cases[] = {
        { 1.0f, 60.0, -9.0 },  { 1.0f, 16000.0, 9.0 },
        { -1.0f, 60.0, 9.0 },  { -1.0f, 16000.0, -9.0 },
        { 0.0f, 60.0, 0.0 },   { 0.0f, 16000.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        DistortionStage stage;
        // Prepared at 48 kHz in mono before the update, so the shelves are designed at the rate
        // measureGainDb assumes.
        stage.prepare (48000.0, 1);
        stage.update (linearSettings (c.tone));
        EXPECT_NEAR (measureGainDb (stage, c.freq, 48000.0), c.expectedDb, 0.3)
            << "tone " << c.tone << " at " << c.freq << " Hz";
    }
}

TEST (DistortionStage, ToneGlidesOverTheSettingTimeAndEndsOnItsTargetsDesign)
{
    const double rate = 48000.0;
    // The number of samples a tone change takes to glide at this rate.
    const int glide = skarn::dsp::rampLengthAt (rate);

    DistortionStage moved, set;
    moved.prepare (rate, 2);
    set.prepare (rate, 2);
    moved.update (linearSettings (-1.0f));
    set.update (linearSettings (1.0f));

    auto run = [&moved] (int n)
    {
        auto a = noise (n, 7, 0.1f), b = noise (n, 8, 0.1f);
        float* ch[] = { a.data(), b.data() };
        moved.process (ch, 2, n);
    };

    const auto sameCoeffs = [] (const BiquadCoeffs& a, const BiquadCoeffs& b)
    { return std::memcmp (&a, &b, sizeof (BiquadCoeffs)) == 0; };

    run (300);
    moved.update (linearSettings (1.0f));
    // One sample short of the glide length it is still gliding, and the next sample ends it.
    run (glide - 1);
    EXPECT_TRUE (moved.isToneGliding());
    run (1);
    EXPECT_FALSE (moved.isToneGliding());

    // After the glide the coefficients must equal, byte for byte, those of a stage set straight to
    // the target tone.
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_TRUE (sameCoeffs (moved.getChannel (c).lowShelf, set.getChannel (c).lowShelf)) << "channel " << c;
        EXPECT_TRUE (sameCoeffs (moved.getChannel (c).highShelf, set.getChannel (c).highShelf)) << "channel " << c;
    }
}

TEST (DistortionStage, DcBlockerStartsAtRestAndDrainsAStepAtEightHertz)
{
    // Rectify turns silence into -0.7. The blocker starts where silence
    // leaves it, so silence gives silence from the first sample, at a start
    // and after every reset.
    DistortionStage stage;
    stage.prepare (48000.0, 1);
    auto s = linearSettings();
    s.type = shape::rectify;
    stage.update (s);

    // Pass 0 runs right after prepare and pass 1 right after reset. Both must give exact silence
    // from the first sample.
    for (int start = 0; start < 2; ++start)
    {
        std::vector<float> silence (4800, 0.0f);
        float* ch[] = { silence.data() };
        stage.process (ch, 1, (int) silence.size());
        for (const auto v : silence)
            ASSERT_EQ (v, 0.0f) << (start == 0 ? "prepared" : "reset");
        stage.reset();
    }

    // A step of the input still passes and drains with the 8 Hz constant.
    stage.update (linearSettings());
    // One second of a constant 0.2: a step at the first sample.
    std::vector<float> buf (48000, 0.2f);
    float* ch[] = { buf.data() };
    stage.process (ch, 1, (int) buf.size());

    // The time constant of an 8 Hz blocker in samples, 48000 / (2π·8) = 954.9, which rounds to
    // 955. There the step has fallen to 0.2/e. After one second it has drained below 1e-6.
    const auto tau = (size_t) std::lround (48000.0 / (16.0 * 3.141592653589793));
    EXPECT_FLOAT_EQ (buf[0], 0.2f);
    EXPECT_NEAR (buf[tau], 0.2f / 2.7182818f, 1.0e-3f);
    EXPECT_LT (std::abs (buf.back()), 1.0e-6f);
}

//==============================================================================
class DistortionState : public ::testing::Test
{
protected:
    // The fixture gives each test a stereo stage at 48 kHz that has already processed 512 samples
    // of noise at tone 0.5 and drive 0.5, so its filter and blocker state is nonzero.
    DistortionStage stage;
    DistortionSettings settings;

    void SetUp() override
    {
        stage.prepare (48000.0, 2);
        settings.tone = 0.5f;
        settings.drive = 0.5f;
        stage.update (settings);
        run (512);
    }

    void run (int n)
    {
        auto a = noise (n, 1), b = noise (n, 2);
        float* ch[] = { a.data(), b.data() };
        stage.process (ch, 2, n);
    }

    // A snapshot of one channel's shelf and blocker state, compared byte for byte by same.
    struct Memory { double l1, l2, h1, h2; float x1, y1; };

    std::vector<Memory> memory() const
    {
        std::vector<Memory> m;
        for (int c = 0; c < stage.getNumChannels(); ++c)
        {
            const auto& ch = stage.getChannel (c);
            m.push_back ({ ch.lowShelfState.s1, ch.lowShelfState.s2, ch.highShelfState.s1,
                           ch.highShelfState.s2, ch.dcX1, ch.dcY1 });
        }
        return m;
    }

    static bool same (const std::vector<Memory>& a, const std::vector<Memory>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Memory)) == 0;
    }

    static bool allZero (const std::vector<Memory>& m)
    {
        for (const auto& x : m)
            for (double v : { x.l1, x.l2, x.h1, x.h2, (double) x.x1, (double) x.y1 })
                if (! juce::exactlyEqual (v, 0.0))
                    return false;
        return true;
    }
};

TEST_F (DistortionState, ParameterMovesKeepFilterState)
{
    const auto before = memory();
    ASSERT_FALSE (allZero (before));

    // The fields in order are on, type, drive, bias, tone, mix, output dB and autoGain. Each move
    // changes all of them, and the filter state must stay untouched.
    const DistortionSettings moves[] = {
        { true, 3, 0.9f, 0.2f, -0.7f, 0.5f, 6.0f, false },   // everything, tone included
        { false, 12, 0.0f, -1.0f, 0.5f, 0.0f, -24.0f, true },
    };
    for (const auto& m : moves)
    {
        stage.update (m);
        EXPECT_TRUE (same (memory(), before));
    }

    // Setting the rate the stage already has leaves the state as it was.
    stage.setProcessingRate (48000.0);   // same rate: nothing to do
    EXPECT_TRUE (same (memory(), before));
}

TEST_F (DistortionState, PrepareClearsStateAndMarksToneStale)
{
    // A second prepare zeroes all state, marks the applied tone with −999 so it counts as never
    // designed, and resets the low shelf to identity.
    stage.prepare (48000.0, 2);
    EXPECT_TRUE (allZero (memory()));
    EXPECT_EQ (stage.getToneApplied(), -999.0f);
    EXPECT_TRUE (stage.getChannel (0).lowShelf.isIdentity());
}

//==============================================================================
TEST (DistortionStage, LoopMatchesPlainAlgorithm)
{
    // The optimised loop (channel pairs plus an odd channel, one loop per
    // type, shelves bypassed while flat and at rest) against the plain
    // algorithm, value for value. A new tone glides, redesigning the shelves
    // on the way, which the plain algorithm does not model: a block in which
    // it glides is left out, and the reference then takes over the stage's
    // filter states, to match it again from the next block on.
    struct Block { float tone; int length; bool silent; bool infinity; };
    // Each inner list is one scenario of blocks, each with its own tone, length, silence flag and
    // infinity flag.
    const std::vector<std::vector<Block>> scenarios = {
        { { 0.0f, 300, false, false }, { 0.4f, 300, false, false }, { 0.0f, 300, false, false } },
        // A non-finite sample reaching flat shelves at rest.
        { { 0.0f, 300, false, false }, { 0.0f, 300, false, true } },
        // A tone tail drained by silence, after which the bypass resumes.
        { { 0.4f, 300, false, false }, { 0.0f, 30000, true, false }, { 0.0f, 300, false, false } },
    };

    // Flushes denormals for this scope, as the audio thread does, so the stage and the reference
    // round tiny values the same way.
    const juce::ScopedNoDenormals noDenormals;   // as on the audio thread

    // The bound is <=, so one type past the last named curve is included. The shapes table shows
    // unknown types fall back to the soft clip.
    for (int type = 0; type <= shape::numDistortionTypes; ++type)
        for (size_t sc = 0; sc < scenarios.size(); ++sc)
        {
            DistortionStage stage;
            stage.prepare (44100.0, 3);
            ReferenceDistortion ref (3);

            for (size_t block = 0; block < scenarios[sc].size(); ++block)
            {
                const auto& b = scenarios[sc][block];
                // The drive stays put within a scenario: a new one glides,
                // which the plain algorithm does not model.
                stage.update ({ true, type, 0.3f + 0.1f * (float) sc, 0.1f, b.tone, 0.8f, 3.0f, true });

                std::vector<std::vector<float>> x, y;
                for (int c = 0; c < 3; ++c)
                    x.push_back (b.silent ? std::vector<float> ((size_t) b.length, 0.0f)
                                          : noise (b.length, (unsigned) (100 * type + 10 * (int) block + c)));
                // An infinite sample on the middle channel, in the block that tests flat shelves
                // at rest.
                if (b.infinity)
                    x[1][17] = std::numeric_limits<float>::infinity();
                // y is the reference's copy of the same input.
                y = x;

                float* px[] = { x[0].data(), x[1].data(), x[2].data() };
                float* py[] = { y[0].data(), y[1].data(), y[2].data() };
                // Read before processing: a block that starts while gliding is not modelled by the
                // reference.
                const bool gliding = stage.isToneGliding();
                stage.process (px, 3, b.length);
                ASSERT_FALSE (stage.isToneGliding()) << "a block longer than the glide ends it";

                if (gliding)
                {
                    for (size_t c = 0; c < 3; ++c)
                    {
                        const auto& ch = stage.getChannel ((int) c);
                        // The glide block is not compared. Instead the reference takes over the
                        // stage's shelf and blocker states, so the two match again from the next
                        // block.
                        ref.chans[c] = { ch.lowShelfState, ch.highShelfState, ch.dcX1, ch.dcY1 };
                    }
                }
                else
                {
                    // The stage has already processed this block, so the reference reads the
                    // coefficients the stage ended the block with.
                    ref.process (stage, py, 3, b.length);

                    for (size_t c = 0; c < 3; ++c)
                        for (size_t i = 0; i < (size_t) b.length; ++i)
                            ASSERT_TRUE (sameValue (x[c][i], y[c][i]))
                                << "type " << type << " scenario " << sc << " block " << block << " channel " << c
                                << " sample " << i << ": " << x[c][i] << " vs " << y[c][i];
                }

                if (b.silent)
                {
                    // 30000 silent samples must drain the tone shelves' tail to exact zeros, after
                    // which the stage can bypass them again.
                    ASSERT_TRUE (hasZeroShelfState (stage)) << "the tail should have drained";
                }
            }
        }
}

TEST (DistortionStage, ProcessLeavesAudioAloneWhenNothingToDo)
{
    DistortionStage stage;
    stage.prepare (48000.0, 1);
    DistortionSettings s;
    s.drive = 1.0f;

    auto in = noise (64, 7);
    auto a = in, b = in;
    float* ch[] = { a.data(), b.data() };

    // With the stage switched off, even full drive leaves the audio untouched.
    s.on = false;
    stage.update (s);
    stage.process (ch, 2, 64);
    EXPECT_EQ (a, in);

    s.on = true;
    stage.update (s);
    // A zero-length block changes nothing.
    stage.process (ch, 2, 0);
    EXPECT_EQ (a, in);

    // Only one channel is prepared, so only the first pointer is processed and the second buffer
    // keeps its input.
    stage.process (ch, 2, 64);   // only the one prepared channel
    EXPECT_NE (a, in);
    EXPECT_EQ (b, in);

    // A stage that was never prepared reports two channels.
    DistortionStage unprepared;   // two channels until prepared
    EXPECT_EQ (unprepared.getNumChannels(), 2);
    DistortionStage empty;
    // Prepared with zero channels, the stage leaves any audio it is given untouched.
    empty.prepare (48000.0, 0);
    auto c = in;
    float* one[] = { c.data() };
    empty.process (one, 1, 64);
    EXPECT_EQ (c, in);
}

//==============================================================================
TEST (DistortionParameters, MapsValuesWithFallbacks)
{
    std::map<std::string, std::atomic<float>> values;
    // The map is keyed by std::string, so each juce::String id is converted before the lookup.
    // Missing ids give nullptr.
    const auto lookup = [&values] (const juce::String& id) -> std::atomic<float>* {
        auto it = values.find (id.toStdString());
        return it == values.end() ? nullptr : &it->second;
    };

    DistortionParameters p;
    values["dist3On"] = 0.0f;
    // Type 2.6 rounds to 3. Drive 150, bias −250 and tone 30 come out as 1, −1 and 0.3, consistent
    // with dividing by 100 and clamping. A NaN mix falls back to 1.
    values["ds3_type"] = 2.6f;
    values["ds3_drive"] = 150.0f;
    values["ds3_bias"] = -250.0f;
    values["ds3_tone"] = 30.0f;
    values["ds3_mix"] = std::numeric_limits<float>::quiet_NaN();
    values["ds3_out"] = -6.5f;
    // Bound after the values are stored, so each id finds its entry.
    p.bind (lookup, 3);
    auto s = p.read (true);
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.type, 3);
    EXPECT_FLOAT_EQ (s.drive, 1.0f);
    EXPECT_FLOAT_EQ (s.bias, -1.0f);
    EXPECT_FLOAT_EQ (s.tone, 0.3f);
    EXPECT_FLOAT_EQ (s.mix, 1.0f);
    EXPECT_FLOAT_EQ (s.outDb, -6.5f);
    EXPECT_TRUE (s.autoGain);

    values["ds3_drive"] = std::numeric_limits<float>::infinity();
    // A non-finite drive takes this stage's own default of 0.15. An out-of-range type is kept as
    // read, and distortionTypeOrDefault maps it to the soft clip.
    values["ds3_type"] = 1.0e30f;   // far out: still a valid (default) curve
    s = p.read (true);
    EXPECT_FLOAT_EQ (s.drive, 0.15f);   // distortion 3's own default
    EXPECT_EQ (shape::distortionTypeOrDefault (s.type), shape::softClip);
}

//==============================================================================
TEST (DistortionTransferCurve, GridAndShape)
{
    DistortionStage stage;
    std::vector<float> curve;

    // The identity grid has 129 points from −1.6 to 1.6, a step of 0.025, and index 64 lands
    // exactly on 0.
    identityTransferCurve (curve);
    ASSERT_EQ (curve.size(), 129u);
    EXPECT_FLOAT_EQ (curve.front(), -1.6f);
    EXPECT_EQ (curve[64], 0.0f);
    EXPECT_FLOAT_EQ (curve.back(), 1.6f);
    EXPECT_NEAR (curve[1] - curve[0], 0.025f, 1.0e-6f);

    // Mix 0 is the identity line, whatever the curve and the switch.
    DistortionSettings s { false, shape::fold, 1.0f, 0.5f, 1.0f, 0.0f, 12.0f, true };
    // This stage is never prepared: the transfer curve needs only the settings.
    stage.update (s);
    std::vector<float> line;
    distortionTransferCurve (stage, line);
    EXPECT_EQ (line, curve);

    // Hard clip at unity drive, no bias, no compensation: clamp(x, -1, 1).
    stage.update ({ true, shape::hardClip, 0.0f, 0.0f, 0.7f, 1.0f, -12.0f, false });
    // Hard clip at drive 0, with no bias and autoGain off, turns the grid into clamp(x, −1, 1).
    // Mix 1 drops the dry part, and the output gain does not appear in the curve.
    distortionTransferCurve (stage, line);
    for (size_t i = 0; i < line.size(); ++i)
        EXPECT_FLOAT_EQ (line[i], juce::jlimit (-1.0f, 1.0f, curve[i])) << i;
}

