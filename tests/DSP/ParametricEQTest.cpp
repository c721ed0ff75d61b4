/*
 * Checks the parametric EQ from its parameters down to its output samples. The Tree helper builds
 * a processor with a value tree state and hands EqParameters a lookup into it, so binding and
 * value conversion are tested against real parameter atomics. The design tests call the free eq::
 * functions directly: Butterworth Qs, resonance, one-pole cuts, band shapes, input clamping and
 * the response curve. responseDb turns a design into the closed-form gain that most tests expect.
 * The process tests run ParametricEQ beside a plain per-sample reference channel and compare the
 * raw float bits, and they also check the output against a fitted sine.
 */
#include "DSP/EqParameters.h"
#include "DSP/ParametricEQ.h"
#include "Parameters/Params.h"
#include "HostlessProcessor.h"
#include "Parameters/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <thread>
#include <vector>

// The reference below must round exactly like the stage.
#if defined(__clang__)
 #pragma clang fp contract(off)
#endif

using namespace skarn::dsp;

using morkhaal::test::HostlessProcessor;

namespace
{
// Amplitude ratio to decibels: 0.5 gives about -6.02 dB, and 0 gives minus infinity.
double dB (double magnitude) { return 20.0 * std::log10 (magnitude); }

// Builds the analytic expectation: the settings are designed at the given rate and the cascade's
// magnitude is evaluated at freq. No ParametricEQ instance is involved.
double responseDb (const EqSettings& s, double freq, double rate)
{
    return dB (eq::magnitude (s, eq::design (s, rate), freq, rate));
}

// Everything off but the stage itself: a wire with unity gain.
EqSettings wire()
{
    EqSettings s;
    s.hpOn = false;
    for (auto& b : s.bands)
        b.on = false;
    return s;
}

// The brace list follows the field order on, type, freq, gainDb, q. The argument order differs
// only so that on can default to true.
EqBandSettings bandOf (int type, float freq, float gainDb, float q, bool on = true)
{
    return { on, type, freq, gainDb, q };
}

// processor is declared before state because state's initialiser takes it, and members are built
// in declaration order. The lookup lambda captures this, so a copied Tree would still read the
// original's state.
struct Tree
{
    HostlessProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "TEST", skarn::createParameterLayout() };
    ParameterLookup lookup = [this] (const juce::String& id) { return state.getRawParameterValue (id); };
};
} // namespace

//==============================================================================
TEST (EqParameters, Eq1AtItsDefaultsIsAFourthOrderButterworthHighPass)
{
    Tree tree;
    EqParameters params;
    params.bind (tree.lookup, 1);

    ParametricEQ eqStage;
    eqStage.prepare (44100.0, 2);
    const auto settings = params.read();
    eqStage.update (settings);

    // At its corner a Butterworth high-pass is down by 20 log10 (1/sqrt 2), so the default EQ 1
    // settings must place that corner at 28 Hz.
    EXPECT_NEAR (responseDb (settings, 28.0, 44100.0), -3.0103, 0.001);
    // A fourth-order Butterworth gives |H|^2 = 1 / (1 + (fc/f)^8). At f = fc/2 that is 1/257,
    // which is about -24.1 dB.
    EXPECT_NEAR (responseDb (settings, 14.0, 44100.0), -24.1, 0.1); // 24 dB/oct an octave below

    const auto curve = eqStage.readResponseCurve();
    for (int i = 0; i < ParametricEQ::curvePoints; ++i)
    {
        // Only points from 200 Hz up are checked. Below that the high-pass still pulls the curve
        // down.
        if (ParametricEQ::curveFrequency (i) >= 200.0)
        {
            EXPECT_NEAR (curve[(size_t) i], 0.0f, 1.0e-5f) << "at " << ParametricEQ::curveFrequency (i) << " Hz";
        }
    }
}

TEST (EqParameters, EachInstanceBindsItsOwnSwitchAndBands)
{
    Tree tree;
    for (int instance = 1; instance <= 8; ++instance)
    {
        EqParameters params;
        params.bind (tree.lookup, instance);
        // value is a pointer to the parameter's atomic, so equal pointers prove the binding reads
        // the very atomic the tree owns.
        EXPECT_EQ (params.on.value, tree.lookup (skarn::pid::switchId (skarn::pid::positionOf (skarn::pid::Kind::eq, instance))).value);
        // Band ids count from 1 and the array counts from 0, so bands[5] is band 6.
        EXPECT_EQ (params.bands[5].q.value, tree.lookup (skarn::pid::eqBand (instance, 6, "q")).value);
    }
}

TEST (EqParameters, ConversionsRoundSwitchesAndScalePercent)
{
    Tree tree;
    EqParameters params;
    params.bind (tree.lookup, 2);

    // Raw values are written straight into the atomics. Switches round at 0.5, so 0.4 is off and
    // 0.6 is on. Choices round to the nearest index, so 2.6 becomes 3 and 3.4 becomes 3. res is a
    // percentage, so 150 clamps to 1.0. out passes through in dB.
    params.on.value->store (0.4f);
    params.lpOn.value->store (0.6f);
    params.hpSlope.value->store (2.6f);
    params.bands[1].type.value->store (3.4f);
    params.res.value->store (150.0f);
    params.out.value->store (-7.5f);

    const auto s = params.read();
    EXPECT_FALSE (s.on);
    EXPECT_TRUE (s.lpOn);
    EXPECT_EQ (s.hpSlope, 3);
    EXPECT_EQ (s.bands[1].type, 3);
    EXPECT_FLOAT_EQ (s.res, 1.0f);
    EXPECT_FLOAT_EQ (s.outDb, -7.5f);

    // A percentage inside the range is simply divided by 100.
    params.res.value->store (25.0f);
    EXPECT_FLOAT_EQ (params.read().res, 0.25f);
}

//==============================================================================
TEST (EqDesign, ButterworthSectionQs)
{
    // n is the number of second-order sections and k is the section index. Every entry satisfies Q
    // = 1 / (2 cos ((2k+1) pi / (4n))). For n = 4 and k = 3, cos (7 pi / 16) = 0.19509 gives
    // 2.56292. The Qs rise with k, so the last section is the sharpest.
    struct Case { int n, k; double q; };
    for (const auto& c : { Case { 1, 0, 0.70711 }, Case { 2, 0, 0.54120 }, Case { 2, 1, 1.30656 },
                           Case { 4, 0, 0.50980 }, Case { 4, 1, 0.60134 }, Case { 4, 2, 0.89998 }, Case { 4, 3, 2.56292 } })
        EXPECT_NEAR (eq::butterworthQ (c.n, c.k), c.q, 1.0e-5) << c.n << " sections, k = " << c.k;
}

// A cookbook section peaks at exactly its Q at the design frequency, so the
// cascade reads the product of its Qs there: 1/sqrt 2 for any Butterworth
// slope, and 12 times that when resonance sharpens only the last section.
TEST (EqDesign, ResonanceSharpensOnlyTheLastSectionOfEitherCut)
{
    const double rate = 48000.0;
    for (int slope = 1; slope <= 3; ++slope)
        for (bool highPass : { true, false })
            for (float res : { 0.0f, 0.5f, 1.0f })
            {
                // Slopes 1 to 3 design biquad sections. Slope 0 is the one-pole, which the next
                // test covers.
                auto s = wire();
                s.res = res;
                (highPass ? s.hpOn : s.lpOn) = true;
                (highPass ? s.hpSlope : s.lpSlope) = slope;
                (highPass ? s.hpFreq : s.lpFreq) = 1000.0f;

                // Resonance multiplies the last section's Q by 1 + 11 res. With res 0.5 the gain
                // at the corner is 6.5 / sqrt 2, which is about 13.25 dB.
                const auto expected = dB ((1.0 + 11.0 * res) / std::sqrt (2.0));
                EXPECT_NEAR (responseDb (s, 1000.0, rate), expected, 1.0e-6)
                    << (highPass ? "high" : "low") << "-pass, slope " << slope << ", res " << res;
            }
}

TEST (EqDesign, SixDbSlopeRunsTheOnePoleUntouchedByResonance)
{
    auto s = wire();
    s.hpOn = s.lpOn = true;
    s.hpSlope = s.lpSlope = 0;
    s.hpFreq = 100.0f;
    s.lpFreq = 5000.0f;

    // Slope 0 selects a one-pole for each cut and leaves both section counts at zero.
    const auto d = eq::design (s, 44100.0);
    EXPECT_TRUE (d.hpOnePole && d.lpOnePole);
    EXPECT_EQ (d.hpSections + d.lpSections, 0);

    // First-order corners: about -3 dB each, 6 dB/oct far from them.
    EXPECT_NEAR (responseDb (s, 100.0, 44100.0), -3.0, 0.1);
    // Far below a first-order corner the high-pass gains 6 dB for each doubling of frequency, so
    // the 5 Hz to 10 Hz step must be about 6 dB.
    EXPECT_NEAR (responseDb (s, 10.0, 44100.0) - responseDb (s, 5.0, 44100.0), 6.0, 0.1);

    auto resonant = s;
    resonant.res = 1.0f;
    // The one-pole has no Q for resonance to act on, so the response must be identical at every
    // frequency, not just close.
    for (double f : { 30.0, 100.0, 1000.0, 5000.0, 12000.0 })
        EXPECT_DOUBLE_EQ (responseDb (resonant, f, 44100.0), responseDb (s, f, 44100.0));

    auto lpOff = s;
    lpOff.lpOn = false;
    // lpSlope is set to the steepest value while the low-pass is off. A cut that is off must
    // design no sections whatever its slope.
    lpOff.lpSlope = 3;
    auto highPassOnly = wire();
    highPassOnly.hpOn = true;
    highPassOnly.hpSlope = 0;
    highPassOnly.hpFreq = 100.0f;
    EXPECT_EQ (eq::design (lpOff, 44100.0).lpSections, 0);
    for (double f : { 1000.0, 15000.0 })
        EXPECT_DOUBLE_EQ (responseDb (lpOff, f, 44100.0), responseDb (highPassOnly, f, 44100.0));
}

TEST (EqDesign, BandShapesMeetTheirTheory)
{
    struct Case { const char* name; EqBandSettings band; double freq; double expectedDb; double tolerance; };
    // Band types 0 to 4 are bell, low shelf, high shelf, notch and band pass. The band pass and
    // the notch ignore gainDb, so their centre and far-away levels do not move with it. Band pass
    // skirt: at 100 Hz, f/f0 = 0.05 with Q 1 gives |H| of about 0.05, which is about -26 dB.
    const Case cases[] = {
        { "bell peak", bandOf (0, 1000.0f, 9.0f, 2.0f), 1000.0, 9.0, 1.0e-9 },
        { "bell far away", bandOf (0, 1000.0f, 9.0f, 2.0f), 30.0, 0.0, 0.01 },
        { "low shelf floor", bandOf (1, 200.0f, -6.0f, 0.707f), 20.0, -6.0, 0.05 },
        { "low shelf top", bandOf (1, 200.0f, -6.0f, 0.707f), 15000.0, 0.0, 0.01 },
        { "low shelf midpoint", bandOf (1, 200.0f, -6.0f, 0.707f), 200.0, -3.0, 1.0e-9 },
        { "high shelf top", bandOf (2, 3000.0f, 8.0f, 0.707f), 20000.0, 8.0, 0.05 },
        { "high shelf floor", bandOf (2, 3000.0f, 8.0f, 0.707f), 50.0, 0.0, 0.01 },
        { "notch far away", bandOf (3, 1000.0f, 12.0f, 4.0f), 50.0, 0.0, 0.01 },
        { "band pass peak", bandOf (4, 2000.0f, 12.0f, 1.0f), 2000.0, 0.0, 1.0e-9 },
        { "band pass skirt", bandOf (4, 2000.0f, 12.0f, 1.0f), 100.0, -26.0, 0.5 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (dB (eq::band (c.band, 48000.0).magnitudeAt (c.freq, 48000.0)), c.expectedDb, c.tolerance) << c.name;

    // The notch centre is checked in linear magnitude because its dB value heads toward minus
    // infinity.
    EXPECT_LT (eq::band (bandOf (3, 1000.0f, 12.0f, 4.0f), 48000.0).magnitudeAt (1000.0, 48000.0), 1.0e-6) << "notch centre";
}

TEST (EqDesign, OutOfRangeInputsAreAbsorbed)
{
    ParametricEQ eqStage;
    eqStage.prepare (44100.0, 2);

    // Compares each of the five coefficients exactly, so clamped and unclamped inputs must yield
    // identical designs.
    auto expectSame = [] (const BiquadCoeffs& a, const BiquadCoeffs& b, const char* what)
    {
        EXPECT_DOUBLE_EQ (a.b0, b.b0) << what;
        EXPECT_DOUBLE_EQ (a.b1, b.b1) << what;
        EXPECT_DOUBLE_EQ (a.b2, b.b2) << what;
        EXPECT_DOUBLE_EQ (a.a1, b.a1) << what;
        EXPECT_DOUBLE_EQ (a.a2, b.a2) << what;
    };

    const auto bell = bandOf (0, 800.0f, 5.0f, 1.5f);
    auto withType = [bell] (int type) { auto b = bell; b.type = type; return b; };
    auto withFreq = [bell] (float f) { auto b = bell; b.freq = f; return b; };
    auto withQ = [bell] (float q) { auto b = bell; b.q = q; return b; };

    // Band types outside 0 to 4 fall back to the bell design.
    expectSame (eqStage.coeffsForBand (withType (7)), eqStage.coeffsForBand (bell), "type 7 is a bell");
    expectSame (eqStage.coeffsForBand (withType (-1)), eqStage.coeffsForBand (bell), "type -1 is a bell");
    expectSame (eqStage.coeffsForBand (withFreq (0.5f)), eqStage.coeffsForBand (withFreq (1.0f)), "0.5 Hz designs at 1 Hz");
    // 0.49 x 44100 = 21609 exactly, the ceiling that designFrequency applies to the design
    // frequency.
    expectSame (eqStage.coeffsForBand (withFreq (30000.0f)), eqStage.coeffsForBand (withFreq (21609.0f)), "30 kHz designs at 0.49 fs");
    expectSame (eqStage.coeffsForBand (withQ (0.001f)), eqStage.coeffsForBand (withQ (0.04f)), "Q floors at 0.05");

    EXPECT_DOUBLE_EQ (eq::designFrequency (30000.0, 44100.0), 21609.0);
    EXPECT_DOUBLE_EQ (eq::designFrequency (0.5, 44100.0), 1.0);

    // At 4x the same band is no longer clamped: the rate the design uses is
    // the processing rate.
    eqStage.setProcessingRate (4.0 * 44100.0);
    const auto at4x = eqStage.coeffsForBand (withFreq (30000.0f));
    // At 176400 Hz the ceiling is 86436 Hz, so 30 kHz is designed where it lies and the bell peaks
    // at its full 5 dB.
    EXPECT_NEAR (dB (at4x.magnitudeAt (30000.0, 4.0 * 44100.0)), 5.0, 1.0e-9);
}

TEST (EqDesign, CurveIsFlatWhenOffSkipsBandsThatAreOffAndFloorsAtMinus60)
{
    auto s = wire();
    // Band 2 is off but carries 12 dB, so it would show in the curve if off bands were not
    // skipped. Band 3 is a notch that stays on.
    s.bands[2] = bandOf (0, 1000.0f, 12.0f, 1.0f, false);
    s.bands[3] = bandOf (3, 500.0f, 0.0f, 2.0f);
    s.outDb = 3.0f;

    ParametricEQ eqStage;
    eqStage.prepare (48000.0, 2);
    // Before any update the curve is the value-initialised array, all zeros.
    EXPECT_EQ (eqStage.readResponseCurve(), decltype (eqStage.readResponseCurve()) {}) << "nothing designed yet";

    eqStage.update (s);
    const auto curve = eqStage.readResponseCurve();
    // The notch is far from both ends, so the end points sit at outDb.
    EXPECT_NEAR (curve[0], 3.0f, 0.01f);
    EXPECT_NEAR (curve[159], 3.0f, 0.01f);
    for (int i = 0; i < ParametricEQ::curvePoints; ++i)
        EXPECT_NEAR (curve[(size_t) i], (float) responseDb (s, ParametricEQ::curveFrequency (i), 48000.0), 1.0e-4f);

    s.on = false;
    eqStage.update (s);
    // Switching the stage off returns the curve to all zeros, a flat 0 dB.
    EXPECT_EQ (eqStage.readResponseCurve(), decltype (eqStage.readResponseCurve()) {});

    EXPECT_NEAR (ParametricEQ::curveFrequency (0), 20.44, 0.01);
    EXPECT_NEAR (ParametricEQ::curveFrequency (159), 19573.0, 1.0);
    // Anything at or below -60 dB maps to -60: zero, a negative magnitude, NaN, and 1e-4, which is
    // -80 dB.
    EXPECT_EQ (toCurveDb (0.0), -60.0f);
    EXPECT_EQ (toCurveDb (-1.0), -60.0f);
    EXPECT_EQ (toCurveDb (std::numeric_limits<double>::quiet_NaN()), -60.0f);
    EXPECT_EQ (toCurveDb (1.0e-4), -60.0f);
}

//==============================================================================
namespace
{
// The stage as its description reads, one channel, one sample at a time,
// every band that is on run whether flat or not.
struct ReferenceChannel
{
    // Section slots 0-3 hold the high-pass, 4-7 the low-pass and 8-13 the six bands, as process
    // indexes them.
    std::array<BiquadState, ParametricEQ::numSections> sections;
    double hpState = 0.0, lpState = 0.0;

    // The order is: on switch, high-pass one-pole, high-pass sections, bands, low-pass one-pole,
    // low-pass sections, output gain. When the stage is off the input returns unchanged and no
    // state is touched.
    float process (float in, const EqSettings& s, const EqDesign& d)
    {
        if (! s.on)
            return in;

        auto x = in;
        if (d.hpOnePole)
        {
            // y is a one-pole low-pass smoother kept in double. The high-pass output is x - y. The
            // result is rounded to float once per sample, and the stage must round at the same
            // point.
            const double y = (1.0 - d.hpPole) * x + d.hpPole * hpState;
            hpState = y;
            x = (float) (x - y);
        }
        for (int k = 0; k < d.hpSections; ++k)
            x = sections[(size_t) k].process (x, d.hpCoeffs[(size_t) k]);
        for (size_t b = 0; b < 6; ++b)
            if (s.bands[b].on)
                x = sections[8 + b].process (x, d.bandCoeffs[b]);
        if (d.lpOnePole)
        {
            const double y = (1.0 - d.lpPole) * x + d.lpPole * lpState;
            lpState = y;
            x = (float) y;
        }
        for (int k = 0; k < d.lpSections; ++k)
            x = sections[(size_t) (4 + k)].process (x, d.lpCoeffs[(size_t) k]);
        // The linear output gain is applied last, after every filter.
        return x * d.outGain;
    }
};

// One piece of a scenario: settings held for a number of blocks of blockSize samples.
struct Step
{
    EqSettings settings;
    int blocks, blockSize;
};

// Compares bit patterns instead of float values, so a NaN matches a NaN and -0 differs from +0.
std::vector<std::uint32_t> bitsOf (const std::vector<float>& v)
{
    std::vector<std::uint32_t> bits (v.size());
    std::memcpy (bits.data(), v.data(), v.size() * sizeof (float));
    return bits;
}

// Four bands are on at 0 dB and two are off. The reference runs every band that is on, so however
// the stage treats flat bands, its bits must match.
EqSettings flatBandsBehindHighPass()
{
    auto s = wire();
    s.hpOn = true;
    s.hpFreq = 28.0f;
    s.bands = { bandOf (0, 60.0f, 0.0f, 1.0f), bandOf (1, 250.0f, 0.0f, 0.7f), bandOf (2, 4000.0f, 0.0f, 2.0f),
                bandOf (0, 9000.0f, 0.0f, 1.0f), bandOf (0, 700.0f, 4.0f, 1.0f, false), bandOf (0, 8000.0f, 0.0f, 1.0f, false) };
    return s;
}

// Covers both one-pole cuts, every band type plus out-of-range type 7, half resonance and -3 dB of
// output gain.
EqSettings everyKindOfSection()
{
    auto s = wire();
    s.hpOn = s.lpOn = true;
    s.hpSlope = s.lpSlope = 0;
    s.hpFreq = 80.0f;
    s.lpFreq = 5000.0f;
    s.bands = { bandOf (0, 300.0f, 6.0f, 1.0f), bandOf (1, 120.0f, -4.0f, 0.7f), bandOf (2, 6000.0f, 3.0f, 0.7f),
                bandOf (3, 1500.0f, 0.0f, 3.0f), bandOf (4, 900.0f, 0.0f, 0.5f), bandOf (7, 2500.0f, -5.0f, 2.0f) };
    s.res = 0.5f;
    s.outDb = -3.0f;
    return s;
}

// The steepest slope on both cuts with full resonance, so the filter states hold large values.
EqSettings steepResonantCuts()
{
    auto s = wire();
    s.hpOn = s.lpOn = true;
    s.hpSlope = s.lpSlope = 3;
    s.hpFreq = 200.0f;
    s.lpFreq = 3000.0f;
    s.res = 1.0f;
    return s;
}

// Takes the settings by value, applies the change and returns the copy, so the base scenarios stay
// untouched.
template <typename Fn>
EqSettings with (EqSettings s, Fn&& change)
{
    change (s);
    return s;
}
} // namespace

// Runs scenarios through the stage and through the reference, for one, two
// and three prepared channels (the pairing of channels and the odd one out),
// with one more channel passed in than prepared, which must stay untouched.
// While a moved control glides the stage runs designs the reference does not
// know; once the glide has ended the reference takes over the stage's filter
// states and must again match every following sample, bit for bit.
TEST (ParametricEQProcess, MatchesTheReferenceBitForBit)
{
    const auto flat = flatBandsBehindHighPass();
    const auto busy = everyKindOfSection();
    const auto steep = steepResonantCuts();

    struct Scenario { const char* name; std::vector<Step> steps; int nanAt; };
    // nanAt -1 means no NaN. At 70 the NaN falls in the second 64-sample block, at offset 70 - 64
    // = 6 of channel 0.
    const Scenario scenarios[] = {
        { "flat bands, a boost comes and goes",
          { { flat, 3, 256 }, { with (flat, [] (auto& s) { s.bands[1].gainDb = 9.0f; }), 2, 256 }, { flat, 40, 512 } }, -1 },
        { "one-poles and every band type, slopes moved",
          { { busy, 2, 100 }, { with (busy, [] (auto& s) { s.lpSlope = 3; s.hpSlope = 1; }), 3, 37 }, { busy, 2, 1 }, { busy, 1, 300 } }, -1 },
        { "steep resonant cuts, stage switched off and on",
          { { steep, 2, 128 }, { with (steep, [] (auto& s) { s.on = false; }), 2, 128 }, { steep, 2, 128 } }, -1 },
        { "NaN through flat bands",
          { { with (flat, [] (auto& s) { s.hpOn = false; }), 6, 64 } }, 70 },
    };

    const double rate = 96000.0;
    for (const auto& scenario : scenarios)
        for (int prepared = 1; prepared <= 3; ++prepared)
        {
            SCOPED_TRACE (testing::Message() << scenario.name << ", " << prepared << " channel(s)");
            ParametricEQ stage;
            stage.prepare (rate, prepared);
            std::vector<ReferenceChannel> reference ((size_t) prepared);

            // Seeded by the channel count, so each run repeats the same noise.
            juce::Random random (prepared);
            int sampleIndex = 0;
            for (const auto& step : scenario.steps)
            {
                // The reference always uses the step's target design. It has no notion of a glide.
                const auto design = eq::design (step.settings, rate);
                for (int block = 0; block < step.blocks; ++block)
                {
                    // One channel more than prepared is passed in. The reference never processes
                    // that last channel, so its expected output is its input.
                    std::vector<std::vector<float>> audio ((size_t) prepared + 1, std::vector<float> ((size_t) step.blockSize));
                    for (auto& ch : audio)
                        for (auto& v : ch)
                            v = random.nextFloat() - 0.5f;
                    if (scenario.nanAt >= sampleIndex && scenario.nanAt < sampleIndex + step.blockSize)
                        audio[0][(size_t) (scenario.nanAt - sampleIndex)] = std::numeric_limits<float>::quiet_NaN();
                    sampleIndex += step.blockSize;

                    auto expected = audio;
                    for (size_t c = 0; c < (size_t) prepared; ++c)
                        for (auto& v : expected[c])
                            v = reference[c].process (v, step.settings, design);

                    std::vector<float*> pointers;
                    for (auto& ch : audio)
                        pointers.push_back (ch.data());
                    // update comes before isGliding so the flag describes the block about to be
                    // processed.
                    stage.update (step.settings);
                    const bool gliding = stage.isGliding();
                    stage.process (pointers.data(), prepared + 1, step.blockSize);

                    // While gliding, only the extra, untouched channel can be compared. Otherwise
                    // every channel is compared.
                    for (size_t c = gliding ? (size_t) prepared : 0; c < audio.size(); ++c)
                        ASSERT_EQ (bitsOf (audio[c]), bitsOf (expected[c])) << "channel " << c << ", sample " << sampleIndex;

                    // The glide ended inside this block. The reference adopts the stage's section
                    // and one-pole states so that later blocks can match exactly.
                    if (gliding && ! stage.isGliding())
                    {
                        EXPECT_EQ (stage.getAppliedSettings(), step.settings) << "the glide ends on its target";
                        for (size_t c = 0; c < (size_t) prepared; ++c)
                        {
                            const auto& ch = stage.getChannel ((int) c);
                            for (size_t k = 0; k < ch.sections.size(); ++k)
                                reference[c].sections[k] = { ch.sections[k].z1, ch.sections[k].z2 };
                            reference[c].hpState = ch.highPass.state;
                            reference[c].lpState = ch.lowPass.state;
                        }
                    }
                }
            }
        }
}

TEST (ParametricEQProcess, MeasuredSineResponseAgreesWithTheCurve)
{
    auto s = wire();
    s.hpOn = s.lpOn = true;
    s.hpSlope = 1;
    s.hpFreq = 50.0f;
    s.lpSlope = 2;
    s.lpFreq = 12000.0f;
    s.res = 0.3f;
    s.bands[0] = bandOf (0, 1000.0f, 8.0f, 2.0f);
    s.bands[1] = bandOf (2, 6000.0f, -6.0f, 0.7f);
    s.outDb = 2.0f;

    const double rate = 48000.0;
    for (double freq : { 45.0, 300.0, 1000.0, 4000.0, 11000.0, 15000.0 })
    {
        ParametricEQ stage;
        stage.prepare (rate, 1);
        stage.update (s);

        // One second of sine is processed in blocks of 480. Only the last 9600 samples are fitted,
        // after the filter transients have died out.
        const int length = 48000, measured = 9600;
        std::vector<float> x ((size_t) length);
        for (int i = 0; i < length; ++i)
            x[(size_t) i] = 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * freq * i / rate);
        for (int start = 0; start < length; start += 480)
        {
            float* p = x.data() + start;
            stage.process (&p, 1, 480);
        }

        // Least-squares fit of a sine and a cosine at the test frequency.
        double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
        for (int i = length - measured; i < length; ++i)
        {
            // Accumulates the sums for the normal equations of y ≈ a sin w + b cos w.
            const double w = 2.0 * juce::MathConstants<double>::pi * freq * i / rate, sn = std::sin (w), cs = std::cos (w), y = x[(size_t) i];
            ss += sn * sn; cc += cs * cs; sc += sn * cs; ys += y * sn; yc += y * cs;
        }
        const double det = ss * cc - sc * sc;
        // Solves the two-by-two system by Cramer's rule. hypot (a, b) is the output amplitude, and
        // dividing by the input's 0.5 gives the gain.
        const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;

        // The measured gain must agree with the closed-form design within 0.01 dB.
        EXPECT_NEAR (dB (std::hypot (a, b) / 0.5), responseDb (s, freq, rate), 0.01) << freq << " Hz";
    }
}

TEST (ParametricEQProcess, ControlMovesKeepFilterStateARateChangeClearsIt)
{
    auto s = steepResonantCuts();
    std::vector<float> noise (512), silence (512);
    juce::Random random (3);
    for (auto& v : noise)
        v = random.nextFloat() - 0.5f;

    // Processes noise, applies the change, then processes silence. The first two output samples
    // are non-zero only if filter state carried over the change.
    auto tailAfter = [&] (auto&& betweenBlocks)
    {
        ParametricEQ stage;
        stage.prepare (44100.0, 1);
        stage.update (s);
        auto block = noise;
        float* p = block.data();
        stage.process (&p, 1, 512);
        betweenBlocks (stage);
        std::copy (silence.begin(), silence.end(), block.begin());
        stage.process (&p, 1, 512);
        return std::abs (block[0]) + std::abs (block[1]);
    };

    // Control moves, even ones that change the section count, keep the filter state.
    EXPECT_GT (tailAfter ([&] (auto& e) { e.update (with (s, [] (auto& t) { t.bands[0].gainDb = 6.0f; t.lpFreq = 2000.0f; })); }), 0.0f);
    EXPECT_GT (tailAfter ([&] (auto& e) { e.update (with (s, [] (auto& t) { t.hpSlope = 1; t.res = 0.0f; })); }), 0.0f);
    // Setting the rate the stage already runs at keeps the state. A different rate, or reset,
    // clears it.
    EXPECT_GT (tailAfter ([] (auto& e) { e.setProcessingRate (44100.0); }), 0.0f);
    EXPECT_EQ (tailAfter ([] (auto& e) { e.setProcessingRate (88200.0); }), 0.0f);
    EXPECT_EQ (tailAfter ([] (auto& e) { e.reset(); }), 0.0f);

    // The redesign after a rate change follows the new rate, settings kept.
    ParametricEQ stage;
    stage.prepare (44100.0, 2);
    stage.update (s);
    // A rate change redesigns from the stored settings at the new rate, so the curve matches a
    // fresh design at 176400 Hz.
    stage.setProcessingRate (176400.0);
    EXPECT_DOUBLE_EQ (stage.getSampleRate(), 176400.0);
    const auto curve = stage.readResponseCurve();
    EXPECT_NEAR (curve[100], (float) responseDb (s, ParametricEQ::curveFrequency (100), 176400.0), 1.0e-4f);
}

