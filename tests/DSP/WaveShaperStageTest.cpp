/*
 * Tests a wave shaper at two levels: the stateless shape functions (Chebyshev recurrence and order
 * mapping, values at chosen points, output bounds) and WaveShaperStage, which shapes, removes DC,
 * mixes and applies gain per channel. Stage tests follow prepare, update, process; a new setting
 * glides over rampLengthAt samples before it fully applies. The ShaperState fixture processes one
 * stereo noise block so the DC blocker memory is nonzero before checking which calls keep or clear
 * it. Further tests cover the parameter binding that clamps raw values and the transfer-curve
 * helpers.
 */
#include "DSP/TransferCurve.h"
#include "DSP/WaveShaperStage.h"
#include "DSP/WaveShapes.h"

#include "StageFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace skarn::dsp;

using namespace morkhaal::test;

namespace
{
// Kept in double so the test sines and reference cosines are built with double-precision phase,
// keeping the projection error well under the tolerances used below.
constexpr double twoPi = 6.283185307179586;

// Returns n uniform samples in [-amplitude, amplitude) from a seeded Mersenne Twister, so a seed
// gives the same buffer on every run and failures reproduce.
std::vector<float> noise (int n, unsigned seed, float amplitude = 1.0f)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    std::vector<float> v ((size_t) n);
    for (auto& x : v)
        x = dist (rng);
    return v;
}

// Exact float comparison that also counts two NaNs as equal, because plain equality is false for
// NaN even when the stage and the reference produce it identically.
bool sameValue (float a, float b)
{
    return juce::exactlyEqual (a, b) || (std::isnan (a) && std::isnan (b));
}
} // namespace

//==============================================================================
TEST (WaveShapes, ChebyshevRecurrence)
{
    // T_k(cos t) = cos(k t), and T_k(0) = cos(k pi / 2).
    for (int k = 2; k <= 12; ++k)
    {
        // The looser tolerance allows for cos(0.3f) being a float argument, and for the error
        // growing as the order rises to 12.
        EXPECT_NEAR (shape::chebyshev (k, std::cos (0.3f)), std::cos (0.3 * k), 2.0e-5) << "k " << k;
        EXPECT_NEAR (shape::chebyshev (k, 0.0f), std::cos (k * 1.5707963267948966), 1.0e-6) << "k " << k;
    }

    // Pins chebyshevOrder from 2 at no harmonics to 12 at full; out-of-range input clamps to the
    // ends (-3 gives 2, 40 gives 12), and NaN gives 2.
    struct Case { float harmonics; int k; };
    for (const auto& c : { Case { 0.0f, 2 }, Case { 0.25f, 5 }, Case { 0.5f, 7 }, Case { 1.0f, 12 },
                           Case { -3.0f, 2 }, Case { 40.0f, 12 }, Case { std::numeric_limits<float>::quiet_NaN(), 2 } })
        EXPECT_EQ (shape::chebyshevOrder (c.harmonics), c.k) << "harmonics " << c.harmonics;
}

TEST (WaveShapes, FunctionsAtNamedPoints)
{
    // Each case is type, input x, amount a, harmonics h and the expected reshape output. Quantize
    // shows the level count: 0.5 at L = 25 becomes round(12.5) / 25 = 13/25, and -3 at L = 1 comes
    // out -1, so the input is limited before rounding.
    struct Case { int type; float x; float a; float h; float expected; };
    const Case cases[] = {
        { shape::sineFold, 1.0f, 0.0f, 0.0f, 1.0f },
        { shape::sineFold, 0.5f, 1.0f, 0.2f, std::sin (1.5707964f * 0.5f * 3.0f) },
        // Harmonics 0 at full amount: 2c^2, its second harmonic plus DC.
        { shape::chebyshevShape, 0.5f, 1.0f, 0.0f, 0.5f },
        { shape::chebyshevShape, 2.0f, 1.0f, 0.0f, 2.0f },
        { shape::chebyshevShape, 0.0f, 1.0f, 0.0f, 0.0f },
        { shape::chebyshevShape, 2.0f, 0.0f, 0.7f, 2.0f },   // no amount: unclamped input
        { shape::waveFold, 2.0f, 0.0f, 0.5f, 0.0f },
        { shape::waveFold, 3.0f, 0.0f, 0.5f, -1.0f },
        { shape::waveFold, 1.0f, 0.5f, 0.0f, 0.5f },         // 1.5 folds back to 0.5
        // Wrap at amount 0: 1.0 wraps to -1.0, 0.999 stays.
        { shape::wrap, 1.0f, 0.0f, 0.5f, -1.0f },
        { shape::wrap, 0.999f, 0.0f, 0.5f, 0.999f },
        { shape::wrap, -1.0f, 0.0f, 0.5f, -1.0f },
        { shape::wrap, 1.5f, 0.0f, 0.5f, -0.5f },
        // Quantize: L = 1 at full amount, 25 at none.
        { shape::quantize, 0.4f, 1.0f, 0.3f, 0.0f },
        { shape::quantize, 0.6f, 1.0f, 0.9f, 1.0f },
        { shape::quantize, -3.0f, 1.0f, 0.0f, -1.0f },
        { shape::quantize, 0.5f, 0.0f, 0.0f, 13.0f / 25.0f },
        { shape::asymmetric, 0.5f, 0.0f, 0.5f, std::tanh (0.5f) },
        { shape::asymmetric, -0.5f, 0.0f, 0.5f, 0.8f * std::tanh (-0.5f) },
        { shape::asymmetric, -0.5f, 1.0f, 1.0f, 0.8f * std::tanh (-2.5f) },
        { shape::screech, 0.0f, 0.0f, 0.0f, -0.0f },
        { shape::screech, 0.0f, 1.0f, 0.0f, -0.55f },        // T_2(0) = -1, not corrected
        { 9, 1.0f, 0.0f, 0.0f, 1.0f },                       // unknown: sine fold
    };

    for (const auto& c : cases)
        EXPECT_NEAR (shape::reshape (c.type, c.x, c.a, c.h), c.expected, 1.0e-6f)
            << "type " << c.type << " at x = " << c.x << ", a " << c.a << ", h " << c.h;

    // These use the coefficient builder directly: levels is 25 at no amount, 1 at full amount and
    // 12.25 at amount 0.25 with harmonics 0.5.
    EXPECT_EQ (shape::makeReshapeCoeffs (0.25f, 0.5f).levels, 12.25f);
    EXPECT_EQ (shape::makeReshapeCoeffs (0.0f, 0.0f).levels, 25.0f);
    EXPECT_EQ (shape::makeReshapeCoeffs (1.0f, 0.3f).levels, 1.0f);
}

TEST (WaveShapes, OutputRanges)
{
    // Wrap and the folds can overshoot by one rounding step where the float
    // sum (v + 1) rounds up to the next integer.
    constexpr float ulp = 1.0e-6f;
    // Lower and upper bounds per type. The quantize bound is the worst case named below:
    // round(1.5) / 1.5 = 2 / 1.5 = 4/3. The asymmetric lower bound of -0.8 matches the 0.8 scale
    // on negative inputs in the point table.
    struct Case { int type; float lo; float hi; };
    const Case cases[] = {
        { shape::sineFold, -1.0f, 1.0f },
        { shape::waveFold, -1.0f - ulp, 1.0f + ulp },
        { shape::wrap, -1.0f - ulp, 1.0f },
        // Worst case round(L) / L at L = 1.5.
        { shape::quantize, -4.0f / 3.0f, 4.0f / 3.0f },
        { shape::asymmetric, -0.8f, 1.0f },
        { shape::screech, -1.6f, 1.6f },
    };

    // Sweeps 25 amounts by 11 harmonics over 8001 inputs from -8 to 8, using the reshape overload
    // that takes precomputed coeffs; ASSERT ends the test at the first value outside its bounds.
    for (const auto& c : cases)
        for (int ai = 0; ai <= 24; ++ai)
            for (int hi = 0; hi <= 10; ++hi)
            {
                const auto coeffs = shape::makeReshapeCoeffs ((float) ai / 24.0f, (float) hi / 10.0f);
                for (int i = -4000; i <= 4000; ++i)
                {
                    const auto y = shape::reshape (c.type, (float) i * 0.002f, coeffs);
                    ASSERT_TRUE (y >= c.lo && y <= c.hi) << "type " << c.type << " a " << ai << "/24 h "
                                                        << hi << "/10 at " << (float) i * 0.002f << ": " << y;
                }
            }
}

//==============================================================================
TEST (WaveShaperStage, SilenceStaysSilentWhateverTheSymmetry)
{
    // The stage subtracts getDcOffset from each shaped value (see the loop test), so silence
    // shifted by the symmetry offset cancels exactly, even with 6 dB of gain. ASSERT_EQ demands
    // exact zero.
    for (int type = 0; type < shape::numShaperTypes; ++type)
        for (float symmetry : { -1.0f, 0.37f, 1.0f })
        {
            WaveShaperStage stage;
            stage.prepare (48000.0, 1);
            stage.update ({ true, type, 0.8f, 0.3f, symmetry, 1.0f, 6.0f });

            std::vector<float> buf (256, 0.0f);
            float* ch[] = { buf.data() };
            stage.process (ch, 1, 256);
            for (auto y : buf)
                ASSERT_EQ (y, 0.0f) << "type " << type << " symmetry " << symmetry;
        }
}

TEST (WaveShaperStage, ChebyshevSecondHarmonicLosesItsDcInTheBlocker)
{
    WaveShaperStage stage;
    stage.prepare (48000.0, 1);
    // On, Chebyshev at full amount, harmonics 0 (order 2), no symmetry, full mix, 0 dB: the output
    // is the blocked 2c^2 from the point table.
    stage.update ({ true, shape::chebyshevShape, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f });

    // 2 sin^2 = 1 - cos(2 w t): a 2 kHz cosine of amplitude 1 once the
    // blocker has drained the DC.
    std::vector<float> buf (48000);
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = (float) std::sin (twoPi * 1000.0 * (double) i / 48000.0);
    float* ch[] = { buf.data() };
    stage.process (ch, 1, (int) buf.size());

    double mean = 0.0, at2k = 0.0, at1k = 0.0;
    // Measures only the last quarter second, after the DC blocker has settled.
    const size_t from = 36000;
    for (size_t i = from; i < buf.size(); ++i)
    {
        mean += buf[i];
        at2k += buf[i] * std::cos (twoPi * 2000.0 * (double) i / 48000.0);
        at1k += buf[i] * std::sin (twoPi * 1000.0 * (double) i / 48000.0);
    }
    // 12000 samples hold whole periods of 1 kHz (48 samples) and 2 kHz (24 samples), so 2/n times
    // each sum is that component's amplitude; the -1 comes from the -cos(2wt) term.
    const auto n = (double) (buf.size() - from);
    EXPECT_NEAR (mean / n, 0.0, 1.0e-3);
    EXPECT_NEAR (2.0 * at2k / n, -1.0, 1.0e-2);
    EXPECT_NEAR (2.0 * at1k / n, 0.0, 1.0e-3);
}

//==============================================================================
class ShaperState : public ::testing::Test
{
protected:
    // After SetUp, this stage has two channels and nonzero DC blocker memory from the noise block.
    WaveShaperStage stage;

    void SetUp() override
    {
        stage.prepare (48000.0, 2);
        stage.update ({ true, shape::asymmetric, 0.6f, 0.5f, 0.4f, 1.0f, 0.0f });
        auto a = noise (512, 1), b = noise (512, 2);
        float* ch[] = { a.data(), b.data() };
        stage.process (ch, 2, 512);
    }

    // Collects each channel's dcX1 then dcY1: four values for the two channels, compared as one
    // vector.
    std::vector<float> memory() const
    {
        std::vector<float> m;
        for (int c = 0; c < stage.getNumChannels(); ++c)
        {
            m.push_back (stage.getChannel (c).dcX1);
            m.push_back (stage.getChannel (c).dcY1);
        }
        return m;
    }
};

TEST_F (ShaperState, ParameterMovesKeepDcState)
{
    const auto before = memory();
    // Without nonzero memory, the equality checks below would pass trivially.
    ASSERT_NE (before, std::vector<float> (4, 0.0f));

    // Changes every setting, including switching the stage off. Neither this nor setting the rate
    // it already runs at may touch the blocker memory.
    stage.update ({ false, 3, 0.0f, 1.0f, -1.0f, 0.2f, -12.0f });
    EXPECT_EQ (memory(), before);
    stage.setProcessingRate (48000.0);
    EXPECT_EQ (memory(), before);
}

TEST_F (ShaperState, RateChangeClearsDcStateAndRecomputes)
{
    // The expected coefficient is exp(-16 pi / fs): about 0.998953 at 48 kHz and 0.999738 at 192
    // kHz, hence the GT check.
    const auto k48 = stage.getDcCoeff();
    stage.setProcessingRate (192000.0);
    EXPECT_EQ (memory(), std::vector<float> (4, 0.0f));
    EXPECT_GT (stage.getDcCoeff(), k48);
    EXPECT_FLOAT_EQ (stage.getDcCoeff(), (float) std::exp (-16.0 * 3.141592653589793 / 192000.0));

    // prepare clears the memory as well, even at the earlier rate.
    stage.prepare (48000.0, 2);
    EXPECT_EQ (memory(), std::vector<float> (4, 0.0f));
}

//==============================================================================
TEST (WaveShaperStage, LoopMatchesPlainAlgorithm)
{
    // Runs two types past numShaperTypes so unknown types are covered; the reference calls reshape
    // with the same type, so it expects the same fallback.
    for (int type = 0; type <= shape::numShaperTypes + 2; ++type)
    {
        WaveShaperStage stage;
        stage.prepare (44100.0, 3);
        // Reference copies of each channel's blocker memory, reloaded from the stage once each
        // glide is processed.
        std::vector<float> dcX1 (3, 0.0f), dcY1 (3, 0.0f);

        for (int block = 0; block < 3; ++block)
        {
            const WaveShaperSettings s { true, type, 0.2f + 0.3f * (float) block, 0.45f, -0.6f + 0.5f * (float) block,
                                         0.7f, -3.0f };
            stage.update (s);

            // A new setting glides; from the glide's end on the loop is the
            // plain algorithm under the new setting, value for value.
            {
                // Processing one glide length of noise first brings the settings to their targets;
                // these seeds differ from the measured block's seeds by 1000.
                const auto glide = skarn::dsp::rampLengthAt (44100.0);
                std::vector<std::vector<float>> g;
                for (int c = 0; c < 3; ++c)
                    g.push_back (noise (glide, (unsigned) (1000 + 100 * type + 10 * block + c), 1.3f));
                float* pg[] = { g[0].data(), g[1].data(), g[2].data() };
                stage.process (pg, 3, glide);
                for (size_t c = 0; c < 3; ++c)
                {
                    dcX1[c] = stage.getChannel ((int) c).dcX1;
                    dcY1[c] = stage.getChannel ((int) c).dcY1;
                }
            }

            std::vector<std::vector<float>> a;
            for (int c = 0; c < 3; ++c)
                a.push_back (noise (300, (unsigned) (100 * type + 10 * block + c), 1.3f));
            // b keeps the unprocessed input because process works in place on a.
            auto b = a;

            float* pa[] = { a[0].data(), a[1].data(), a[2].data() };
            stage.process (pa, 3, 300);

            for (size_t c = 0; c < 3; ++c)
                for (size_t i = 0; i < 300; ++i)
                {
                    const float x = b[c][i];
                    // Per sample, the reference shifts by 0.6 times symmetry, reshapes, subtracts
                    // the silence offset, runs the one-pole DC blocker y = k*y1 + x - x1, then
                    // mixes dry and wet and applies gain. The comparison is exact, so the stage
                    // must follow this float order.
                    const float sh = shape::reshape (s.type, x + 0.6f * s.symmetry, s.amount, s.harmonics) - stage.getDcOffset();
                    const float d = stage.getDcCoeff() * dcY1[c] + (sh - dcX1[c]);
                    dcX1[c] = sh;
                    dcY1[c] = d;
                    const float expected = (x * (1.0f - s.mix) + d * s.mix) * stage.getOutGain();
                    ASSERT_TRUE (sameValue (a[c][i], expected))
                        << "type " << type << " block " << block << " channel " << c << " sample " << i;
                }
        }
    }
}

TEST (WaveShaperStage, ProcessLeavesAudioAloneWhenNothingToDo)
{
    WaveShaperStage stage;
    // An unprepared stage reports two channels.
    EXPECT_EQ (stage.getNumChannels(), 2);
    stage.prepare (48000.0, 1);

    auto in = noise (64, 7);
    auto a = in, b = in;
    float* ch[] = { a.data(), b.data() };

    // Switched off, process returns the audio unchanged.
    stage.update ({ false, shape::screech, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f });
    stage.process (ch, 2, 64);
    EXPECT_EQ (a, in);

    stage.update ({ true, shape::screech, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f });
    // A negative sample count processes nothing.
    stage.process (ch, 2, -1);
    EXPECT_EQ (a, in);

    // Prepared for one channel, the stage changes only the first of the two buffers passed.
    stage.process (ch, 2, 64);
    EXPECT_NE (a, in);
    EXPECT_EQ (b, in);
}

//==============================================================================
TEST (WaveShaperParameters, MapsValuesWithFallbacks)
{
    // Store keyed by parameter id; the lookup gives nullptr for ids that are missing.
    std::map<std::string, std::atomic<float>> values;
    const auto lookup = [&values] (const juce::String& id) -> std::atomic<float>* {
        auto it = values.find (id.toStdString());
        return it == values.end() ? nullptr : &it->second;
    };

    WaveShaperParameters p;
    values["shaper2On"] = 0.2f;
    values["ws2_type"] = 5.7f;
    values["ws2_amount"] = -10.0f;
    values["ws2_harmonics"] = std::numeric_limits<float>::infinity();
    values["ws2_symmetry"] = 130.0f;
    values["ws2_mix"] = 40.0f;
    values["ws2_out"] = std::numeric_limits<float>::quiet_NaN();
    // With index 2, the ids read are shaper2On and ws2_*; every value given is out of range or
    // non-finite.
    p.bind (lookup, 2);
    // Expected: 0.2 counts as off, 5.7 rounds to 6, amount clamps to 0, infinite harmonics falls
    // back to 0.5, 130 and 40 are scaled by 1/100 (symmetry clamped to 1), and NaN output falls
    // back to 0 dB.
    auto s = p.read();
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.type, 6);
    EXPECT_EQ (s.amount, 0.0f);
    EXPECT_FLOAT_EQ (s.harmonics, 0.5f);
    EXPECT_FLOAT_EQ (s.symmetry, 1.0f);
    EXPECT_FLOAT_EQ (s.mix, 0.4f);
    EXPECT_EQ (s.outDb, 0.0f);
}

//==============================================================================
TEST (ShaperTransferCurve, IdentityAtMixZeroAndSilentAtZeroInput)
{
    WaveShaperStage stage;
    std::vector<float> identity, curve;
    identityTransferCurve (identity);

    for (int type = 0; type < shape::numShaperTypes; ++type)
    {
        // Switched off, the curve must equal the identity exactly for every type, despite 12 dB of
        // gain.
        stage.update ({ false, type, 0.9f, 0.6f, 1.0f, 0.0f, 12.0f });
        shaperTransferCurve (stage, curve);
        EXPECT_EQ (curve, identity) << "type " << type;

        // The silence offset is part of the curve: it passes through 0.
        stage.update ({ true, type, 0.9f, 0.6f, 1.0f, 1.0f, 12.0f });
        shaperTransferCurve (stage, curve);
        // 129 points put index 64 at zero input, which maps to 0 because the silence offset is
        // subtracted.
        ASSERT_EQ (curve.size(), 129u);
        EXPECT_EQ (curve[64], 0.0f) << "type " << type;
    }

    // Wave fold at no amount and no symmetry: the folded input line.
    stage.update ({ true, shape::waveFold, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f });
    shaperTransferCurve (stage, curve);
    // Wave fold with no amount and no symmetry ends at plus and minus 0.4, while index 80 still
    // lies on the identity line.
    EXPECT_NEAR (curve.back(), 0.4f, 1.0e-6f);
    EXPECT_NEAR (curve.front(), -0.4f, 1.0e-6f);
    EXPECT_NEAR (curve[80], identity[80], 1.0e-6f);
}

