/*
 * Tests FlangerStage against hand-computed numbers: line sizes set at prepare, sweep limits
 * derived from delay and depth, the per-sample read position, echo timing under feedback, a dry
 * mix, state clearing on a rate change, the delay glide, bit-exact agreement with a plain
 * reference flanger over irregular blocks, and parameter clamping. Several tests probe the stage
 * by filling each delay line with its own indices and feeding in the index being written, so the
 * all-wet output equals the fractional read position. The tests read stage fields such as
 * channels, minDelay, maxDelay and bufferLength directly.
 */
#include "DSP/FlangerStage.h"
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

using skarn::dsp::FlangerParameters;
using skarn::dsp::FlangerSettings;
using skarn::dsp::FlangerStage;

using namespace morkhaal::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

// The default seed keeps the noise reproducible; the bit-exact test passes the case number so each
// case gets different noise.
Audio noise (int numChannels, int numSamples, float amplitude, unsigned seed = 5)
{
    return seededNoise (numChannels, numSamples, amplitude, seed);
}

/** The delay each channel reads at, sample by sample. Every line holds its
    own indices and each input sample is the index it is written to, so the
    interpolated read returns the fractional read position itself. Starts once
    the write head is past the longest delay, so no read straddles the wrap. */
std::vector<std::vector<double>> probeDelays (FlangerStage& f, int numChannels, int numSamples)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto& line = f.channels[(size_t) c].delayLine;
        for (size_t j = 0; j < line.size(); ++j)
            line[j] = (float) j;
    }

    std::vector<std::vector<double>> delay ((size_t) numChannels);
    std::vector<float> samples ((size_t) numChannels);
    std::vector<float*> ptrs;
    for (auto& s : samples)
        ptrs.push_back (&s);

    // Until the write head has passed the longest delay, a read reaches back across index 0 to the
    // line's end, where the index values jump, so interpolation would not return the position; the
    // extra two samples leave room for the second interpolation tap.
    const int skip = (int) f.maxDelay + 2;
    for (int i = 0; i < skip + numSamples; ++i)
    {
        // Channel 0's write index serves every channel because all channels process every sample
        // here and advance together.
        const int w = f.channels[0].writePos;
        for (auto& s : samples)
            s = (float) w;
        f.process (ptrs.data(), numChannels, 1);
        if (i >= skip)
            for (int c = 0; c < numChannels; ++c)
                delay[(size_t) c].push_back (w - (double) samples[(size_t) c]);
    }
    return delay;
}

double minOf (const std::vector<double>& v) { return *std::min_element (v.begin(), v.end()); }
double maxOf (const std::vector<double>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

//==============================================================================
TEST (FlangerStageTest, LinesAreSizedOnceFor24MsAtEightTimesTheHostRate)
{
    // Each length is 24 ms at eight times the host rate, rounded up, plus 8: at 44.1 kHz that is
    // 8467.2, so 8468 + 8 = 8476.
    const struct { double host; int length; } cases[] = {
        { 44100.0, 8476 }, { 48000.0, 9224 }, { 96000.0, 18440 }, { 192000.0, 36872 },
    };
    for (const auto& c : cases)
    {
        FlangerStage f;
        f.prepare (c.host, 2);
        EXPECT_EQ (f.maxRate, 8.0 * c.host);
        EXPECT_EQ (f.bufferLength, c.length) << "at " << c.host;
        for (const auto& ch : f.channels)
            EXPECT_EQ (ch.delayLine.size(), (size_t) c.length);
    }
}

TEST (FlangerStageTest, SweepIsLopsidedAndKeptInsideTheLine)
{
    // base = rate * ms / 1000, swing = depth * 0.9 * base, low = max (base - swing, 1), high = min
    // (base + 0.35 swing, length - 4). At 3 ms, depth 0.6, 44.1 kHz: base 132.3, swing 71.442, low
    // 60.858, high 157.3047. At 24 ms, 352.8 kHz: high would be 11134.4 but stops at 8476 - 4 =
    // 8472.
    const struct { float delayMs, depth; double host; int factor; double low, high; } cases[] = {
        { 3.0f, 0.6f, 44100.0, 1, 60.858, 157.3047 },
        { 3.0f, 1.0f, 44100.0, 1, 13.23, 173.9745 },       // 10 % .. 131.5 % of the set delay
        { 3.0f, 0.0f, 48000.0, 1, 144.0, 144.0 },
        { 0.1f, 1.0f, 44100.0, 1, 1.0, 5.79915 },          // never closer than one sample
        { 24.0f, 1.0f, 44100.0, 8, 846.72, 8472.0 },       // 11134.4 asked, line is 8476
        { 24.0f, 1.0f, 192000.0, 8, 3686.4, 36868.0 },
    };
    for (const auto& c : cases)
    {
        FlangerSettings s;
        s.delayMs = c.delayMs;
        s.depth = c.depth;
        FlangerStage f;
        configure (f, s, c.host, c.factor);
        EXPECT_NEAR (f.minDelay, c.low, 1.0e-3) << c.delayMs << " ms, depth " << c.depth << " at " << c.host * c.factor;
        EXPECT_NEAR (f.maxDelay, c.high, 1.0e-3) << c.delayMs << " ms, depth " << c.depth << " at " << c.host * c.factor;
    }
}

TEST (FlangerStageTest, ReadPositionSweepsBetweenTheLimitsWithSpreadBetweenChannels)
{
    for (float spread : { 0.0f, 1.0f })
    {
        FlangerSettings s;
        s.delayMs = 3.0f;
        s.depth = 0.6f;
        s.rate = 10.0f;
        s.feedback = 0.0f;
        s.mix = 1.0f;
        s.spread = spread;
        FlangerStage f;
        configure (f, s, 44100.0, 1, 3);
        // A 10 Hz LFO at 44.1 kHz repeats every 4410 samples, so 4411 samples reach both extremes.
        const auto d = probeDelays (f, 3, 4411);   // one LFO cycle

        EXPECT_NEAR (minOf (d[0]), 60.858, 0.01);
        EXPECT_NEAR (maxOf (d[0]), 157.305, 0.01);
        EXPECT_EQ (d[1], d[2]) << "every channel after the first shares the same offset";
        // With spread 1 the second channel's phase is half a cycle on, negating the sine, so its
        // position in the sweep is one minus the first's and the two delays sum to low + high.
        for (size_t i = 0; i < d[0].size(); i += 89)
        {
            if (spread < 0.5f)
                EXPECT_EQ (d[0][i], d[1][i]);
            else
                EXPECT_NEAR (d[0][i] + d[1][i], 60.858 + 157.305, 0.02) << "half a cycle apart: mirrored";
        }
    }
}

TEST (FlangerStageTest, FixedDelayEchoesAnImpulseWithTheFeedbackGain)
{
    // 1 ms at 48 kHz is exactly 48 samples. The fed-back sample is the
    // previous output, so each further echo comes one sample later: 48, 97, ...
    for (float feedback : { 0.0f, 0.5f, -0.95f })
    {
        FlangerSettings s;
        s.delayMs = 1.0f;
        s.depth = 0.0f;
        s.feedback = feedback;
        s.mix = 1.0f;
        FlangerStage f;
        configure (f, s, 48000.0, 1, 1);

        Audio data (1, std::vector<float> (300, 0.0f));
        data[0][0] = 1.0f;
        run (f, data, 0, 300);

        for (int i = 0; i < 300; ++i)
        {
            // The output is fed back into the next write, one sample after it was read, so echoes
            // come every 49 samples; with feedback 0 the first echo is pow (0, 0) = 1 and later
            // ones are 0.
            const bool echo = i >= 48 && (i - 48) % 49 == 0;
            const float expected = echo ? std::pow (feedback, (float) ((i - 48) / 49)) : 0.0f;
            EXPECT_FLOAT_EQ (data[0][(size_t) i], expected) << "feedback " << feedback << " sample " << i;
        }
    }
}

//==============================================================================
TEST (FlangerStageTest, DryPassesAudioBitExact)
{
    FlangerSettings s;
    s.feedback = 0.8f;
    s.rate = 4.0f;

    const auto input = noise (2, 768, 0.5f);
    auto dry = s;
    dry.mix = 0.0f;
    FlangerStage d;
    configure (d, dry, 48000.0);
    auto data = input;
    run (d, data, 0, 768);
    // EXPECT_EQ compares the floats exactly: with mix 0 the feedback and sweep must leave no trace
    // at all in the output.
    EXPECT_EQ (data, input);
}

TEST (FlangerStageTest, RateChangeClearsTheLinesWithoutReallocatingThem)
{
    FlangerSettings s;
    s.rate = 2.0f;
    s.delayMs = 24.0f;
    s.depth = 1.0f;
    FlangerStage f;
    configure (f, s, 48000.0);
    auto data = noise (2, 1000, 1.0f);
    run (f, data, 0, 1000);

    const float* line = f.channels[0].delayLine.data();
    // Passing the rate already in use keeps the state: 1000 samples in, the write index is still
    // 1000.
    f.setProcessingRate (48000.0);   // unchanged: nothing is cleared
    EXPECT_EQ (f.channels[0].writePos, 1000);

    for (double rate : { 384000.0, 96000.0 })
    {
        // 384 kHz is eight times 48 kHz, the rate the lines were sized for, so the lines keep
        // their size and storage. At depth 1 the high limit is 1.315 times the delay: 384000 *
        // 0.024 * 1.315 = 12119 is capped at 9224 - 4 = 9220, while 96 kHz gives 3029.76.
        f.setProcessingRate (rate);
        EXPECT_EQ (f.channels[0].delayLine.data(), line);
        EXPECT_EQ (f.bufferLength, 9224);
        EXPECT_NEAR (f.maxDelay, std::min (rate * 0.024 * 1.315, 9220.0), 1.0e-6);
        for (const auto& ch : f.channels)
        {
            EXPECT_EQ (ch.delayLine.size(), 9224u);
            EXPECT_EQ (std::count (ch.delayLine.begin(), ch.delayLine.end(), 0.0f), 9224);
            EXPECT_EQ (ch.writePos, 0);
            EXPECT_EQ (ch.lastOutput, 0.0f);
            EXPECT_EQ (ch.lfoPhase, 0.0);
            // The LFO increment is the 2 Hz rate as a fraction of a cycle per sample at the new
            // rate.
            EXPECT_DOUBLE_EQ (ch.lfoIncrement, 2.0 / rate);
        }
        // Running again after each reset checks that the cleared lines process at the new rate.
        run (f, data, 0, 1000);
    }
}

//==============================================================================
namespace
{
/** The flanger written out sample by sample, one channel at a time, with
    nothing shared or hoisted: the stage must match it bit for bit. */
struct ReferenceFlanger
{
    struct State
    {
        std::vector<float> line;
        int w = 0;
        float last = 0;
        double phase = 0;
    };

    double rate;
    int length;
    FlangerSettings s;
    // One state per channel; the tests use at most three channels.
    State st[3];

    float step (int c, float x)
    {
        auto& z = st[c];
        // Each line is allocated on its first sample, at the stage's own length, so wrap points
        // match.
        if (z.line.empty())
            z.line.assign ((size_t) length, 0.0f);

        const double base = rate * (double) s.delayMs / 1000.0;
        const double swing = (double) s.depth * 0.9 * base;
        const double lo = std::max (base - swing, 1.0);
        const double hi = std::min (base + 0.35 * swing, (double) (length - 4));

        z.phase += (double) s.rate / rate;
        if (z.phase >= 1.0)
            z.phase -= std::floor (z.phase);
        // Only channel 0 sits at phase offset zero; all later channels share the same half-spread
        // offset.
        const double o = c == 0 ? 0.0 : 0.5 * (double) s.spread;
        const auto sv = (float) std::sin (2.0 * pi * (o + z.phase));
        const float u = 0.5f * sv + 0.5f;

        // The written sample carries the previous output times the feedback, which is what delays
        // each echo by one extra sample.
        z.line[(size_t) z.w] = x + s.feedback * z.last;
        double p = z.w - ((double) u * (hi - lo) + lo);
        // A read before index 0 wraps to the end of the line, as does the second tap below.
        while (p < 0.0)
            p += length;
        const int i0 = (int) p;
        const auto f = (float) (p - i0);
        const float y = (1.0f - f) * z.line[(size_t) i0] + f * z.line[(size_t) ((i0 + 1) % length)];
        z.last = y;
        z.w = (z.w + 1) % length;
        return x * (1.0f - s.mix) + y * s.mix;
    }
};
} // namespace

TEST (FlangerStageTest, ANewDelaySlidesTheReadHeadInsteadOfJumping)
{
    // A fixed delay (depth 0), no feedback, all wet: with every line holding
    // its own indices and each input the index it is written to, the output
    // is the read position, so the delay can be read off sample by sample.
    for (const auto& [fromMs, toMs] : { std::pair { 0.1f, 24.0f }, std::pair { 24.0f, 0.1f } })
    {
        SCOPED_TRACE (testing::Message() << fromMs << " -> " << toMs << " ms");
        const double rate = 44100.0;
        FlangerSettings s;
        s.depth = 0.0f;
        s.feedback = 0.0f;
        s.mix = 1.0f;
        s.delayMs = fromMs;

        FlangerStage f;
        configure (f, s, rate, 1, 1);
        for (auto& ch : f.channels)
            for (size_t j = 0; j < ch.delayLine.size(); ++j)
                ch.delayLine[j] = (float) j;

        auto readDelay = [&f]
        {
            float x = (float) f.channels[0].writePos;
            float* p = &x;
            const auto w = (double) f.channels[0].writePos;
            f.process (&p, 1, 1);
            return w - (double) x;
        };

        // Past the longest delay, so that no read reaches behind the line's start.
        for (int i = 0; i < 1100; ++i)
            readDelay();
        // Taken after 1100 samples, more than the 24 ms delay (1058.4 samples) at 44.1 kHz, so
        // reads never reach behind the line's start.
        const double from = readDelay();

        s.delayMs = toMs;
        f.update (s);
        // With depth 0 the sweep collapses and the new minimum delay is the target.
        const double to = f.minDelay;
        const int glide = skarn::dsp::rampLengthAt (rate, FlangerStage::delayGlideSeconds);
        // A linear glide over the ramp length moves the delay by at most this much per sample.
        const double step = std::abs (to - from) / glide;

        double previous = from;
        for (int i = 1; i <= glide + 10; ++i)
        {
            const double d = readDelay();
            ASSERT_LE (std::abs (d - previous), step + 1.0e-3) << "sample " << i;
            if (i >= glide)
            {
                ASSERT_NEAR (d, to, 1.0e-3) << "the glide ends on the new delay, sample " << i;
            }
            previous = d;
        }
    }
}

TEST (FlangerStageTest, MatchesAPlainSampleBySampleFlangerBitForBit)
{
    // Includes the shortcuts: channels sharing one sweep (spread 0), a fixed
    // delay (depth 0), and channels whose LFOs drifted apart because one of
    // them was left out of some blocks.
    std::vector<FlangerSettings> cases (5);
    cases[1].spread = 0.0f;
    cases[1].feedback = -0.9f;
    cases[1].delayMs = 0.1f;
    cases[2].depth = 0.0f;
    cases[2].delayMs = 7.3f;
    cases[3].rate = 9.0f;
    cases[3].delayMs = 24.0f;
    cases[3].depth = 1.0f;
    cases[3].spread = 0.0f;
    cases[4].spread = 1.0f;
    cases[4].mix = 1.0f;
    cases[4].feedback = 0.95f;

    for (size_t n = 0; n < cases.size(); ++n)
    {
        FlangerStage f;
        configure (f, cases[n], 44100.0, 1, 3);
        // The reference uses the stage's own buffer length so both wrap at the same index.
        ReferenceFlanger ref { 44100.0, f.bufferLength, cases[n], {} };

        const int total = 12000;   // wraps the 8476-sample lines
        auto data = noise (3, total, 0.8f, (unsigned) n);
        auto expected = data;
        int start = 0;
        // The block sizes follow block * 7 % 1300 + 1, an irregular sequence that tests processing
        // across arbitrary block boundaries.
        for (int block = 1; start < total; block = block * 7 % 1300 + 1)
        {
            const int len = std::min (block, total - start);
            // Every third block processes only channel 0, leaving channels 1 and 2 behind in LFO
            // phase; the reference skips them too, so both drift apart the same way.
            const int numChannels = (block % 3 == 0) ? 1 : 3;
            for (int c = 0; c < numChannels; ++c)
                for (int i = start; i < start + len; ++i)
                    expected[(size_t) c][(size_t) i] = ref.step (c, expected[(size_t) c][(size_t) i]);
            f.update (cases[n]);
            run (f, data, start, len, numChannels);
            start += len;
        }
        EXPECT_EQ (data, expected) << "case " << n;
    }
}

//==============================================================================
TEST (FlangerStageTest, ParametersConvertAndClampRawValues)
{
    std::map<juce::String, std::atomic<float>> values;
    for (const auto& id : skarn::pid::layoutIds())
        values[id].store (-std::numeric_limits<float>::infinity());
    const skarn::dsp::ParameterLookup lookup = [&] (const juce::String& id) -> std::atomic<float>*
    {
        const auto it = values.find (id);
        return it == values.end() ? nullptr : &it->second;
    };

    FlangerParameters bound;
    bound.bind (lookup, 1);
    const auto set = [&] (const char* suffix, float v) { values[skarn::pid::flanger (1, suffix)].store (v); };
    // A switch value of 0.2 must read as off.
    values[skarn::pid::switchId (skarn::pid::flanger1)].store (0.2f);
    set ("rate", 30.0f);
    set ("depth", -5.0f);
    set ("delay", 0.0f);
    set ("feedback", -100.0f);
    set ("spread", 100.0f);
    // Raw values are out of range on purpose: rate 30 must become 10, depth -5 becomes 0, delay 0
    // becomes 0.1 ms, feedback -100 becomes -0.95, spread 100 becomes 1, and mix 33 becomes 0.33.
    set ("mix", 33.0f);
    auto s = bound.read();
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.rate, 10.0f);
    EXPECT_EQ (s.depth, 0.0f);
    EXPECT_FLOAT_EQ (s.delayMs, 0.1f);
    EXPECT_FLOAT_EQ (s.feedback, -0.95f);
    EXPECT_EQ (s.spread, 1.0f);
    EXPECT_FLOAT_EQ (s.mix, 0.33f);

    // The upper limits: 50 ms becomes 24 ms, the line's span, and feedback 100 becomes 0.95.
    set ("delay", 50.0f);
    set ("feedback", 100.0f);
    s = bound.read();
    EXPECT_EQ (s.delayMs, 24.0f);
    EXPECT_FLOAT_EQ (s.feedback, 0.95f);
}
