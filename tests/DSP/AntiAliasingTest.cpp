// Antiderivative anti-aliasing: every curve's antiderivative against a
// numerical integral of the curve itself, the steps' fallbacks where
// consecutive inputs meet, and the stages' memory across non-finite input,
// resets and rate changes.

#include "DSP/AntiAliasing.h"
#include "DSP/ClipStage.h"
#include "DSP/DistortionIntegrals.h"
#include "DSP/DistortionStage.h"
#include "DSP/ShaperIntegrals.h"
#include "DSP/WaveShaperStage.h"

#include "StageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using namespace morkhaal::test;
namespace shape = skarn::dsp::shape;
namespace adaa = skarn::dsp::adaa;

namespace
{
using Fn = std::function<double (double)>;

struct CurveCase
{
    juce::String name;
    Fn curve;
    Fn integral;
};

std::vector<CurveCase> curveCases()
{
    std::vector<CurveCase> cases;

    for (const float drive : { 0.0f, 0.38f, 1.0f })
        for (int t = 0; t < shape::numDistortionTypes; ++t)
            cases.push_back ({ "distortion " + juce::String (t) + " at drive " + juce::String (drive),
                               [t, drive] (double x) { return (double) shape::distort (t, (float) x, drive); },
                               [t, drive] (double x) { return shape::distortionIntegral (t, x, drive); } });

    for (const auto& [a, h] : { std::pair { 0.25f, 0.5f }, { 1.0f, 1.0f }, { 0.6f, 0.0f }, { 0.8f, 0.25f } })
        for (int t = 0; t < shape::numShaperTypes; ++t)
            cases.push_back ({ "shaper " + juce::String (t) + " at " + juce::String (a) + "/" + juce::String (h),
                               [t, a = a, h = h] (double x) { return (double) shape::reshape (t, (float) x, a, h); },
                               [t, a = a, h = h] (double x) { return shape::reshapeIntegral (t, x, a, h); } });

    cases.push_back ({ "clip", [] (double x) { return (double) shape::clip ((float) x); }, shape::clipIntegral });
    cases.push_back ({ "hard clip, second antiderivative", adaa::hardClipIntegral, adaa::hardClipIntegral2 });
    cases.push_back ({ "rectify, second antiderivative",
                       [] (double x) { return shape::distortionIntegral<shape::rectify> (x, 1.0); },
                       shape::distortionIntegral2<shape::rectify> });
    cases.push_back ({ "fold, second antiderivative",
                       [] (double x) { return shape::distortionIntegral<shape::fold> (x, 1.0); },
                       shape::distortionIntegral2<shape::fold> });
    cases.push_back ({ "diode, second antiderivative",
                       [] (double x) { return shape::distortionIntegral<shape::diode> (x, 1.0); },
                       shape::distortionIntegral2<shape::diode> });

    for (const auto& [a, h] : { std::pair { 0.25f, 0.5f }, { 1.0f, 1.0f }, { 0.6f, 0.0f } })
    {
        const auto k = shape::makeReshapeIntegralCoeffs (shape::makeReshapeCoeffs (a, h));
        const auto suffix = " at " + juce::String (a) + "/" + juce::String (h) + ", second antiderivative";
        cases.push_back ({ "wave fold" + suffix, [k] (double x) { return shape::reshapeIntegral<shape::waveFold> (x, k); },
                           [k] (double x) { return shape::reshapeIntegral2<shape::waveFold> (x, k); } });
        cases.push_back ({ "wrap" + suffix, [k] (double x) { return shape::reshapeIntegral<shape::wrap> (x, k); },
                           [k] (double x) { return shape::reshapeIntegral2<shape::wrap> (x, k); } });
        cases.push_back ({ "asymmetric" + suffix, [k] (double x) { return shape::reshapeIntegral<shape::asymmetric> (x, k); },
                           [k] (double x) { return shape::reshapeIntegral2<shape::asymmetric> (x, k); } });
    }
    return cases;
}

/** The integral of f over [a, b] by the midpoint rule on fine steps: exact
    enough across the staircases' and the wraps' jumps too. */
double numericalIntegral (const Fn& f, double a, double b)
{
    const int steps = 4000;
    const double h = (b - a) / steps;
    double sum = 0.0;
    for (int i = 0; i < steps; ++i)
        sum += f (a + (i + 0.5) * h);
    return sum * h;
}
} // namespace

TEST (AntiAliasing, AntiderivativesDifferenceToTheIntegralOfTheirCurve)
{
    // Steps of an odd width over the whole range a driven curve meets,
    // across every corner, knee, fold, wrap and step, and beyond the tables.
    for (const auto& c : curveCases())
    {
        double worst = 0.0, at = 0.0;
        for (double x = -70.0; x < 70.0; x += 0.3719)
        {
            const double exact = numericalIntegral (c.curve, x, x + 0.3719);
            const double difference = c.integral (x + 0.3719) - c.integral (x);
            if (std::abs (difference - exact) > worst)
            {
                worst = std::abs (difference - exact);
                at = x;
            }
        }
        EXPECT_LT (worst, 3.0e-4) << c.name << ", worst from x = " << at;
    }
}

TEST (AntiAliasing, TablesMeetTheirClosedFormsAndTails)
{
    // ln cosh has a closed form; the table must agree with it inside the
    // grid, at its edge and along the tail, and carry NaN and infinity.
    const auto& table = skarn::dsp::logCoshTable();
    for (double x : { 0.0, 1.0e-3, 0.3, 1.0, 2.71, 10.0, 23.99, 24.0, 24.01, 100.0, -5.5, -1000.0 })
    {
        const double exact = std::abs (x) + std::log1p (std::exp (-2.0 * std::abs (x))) - std::log (2.0);
        EXPECT_NEAR (table (x), exact, 1.0e-9) << x;
    }
    EXPECT_TRUE (std::isnan (table (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (table (-std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());

    // Its own antiderivative's table: against Simpson's rule on the closed
    // form, odd, and with second differences (what a second-order step
    // takes) that follow tanh across the nodes, the grid's edge and the tail.
    const auto& second = skarn::dsp::logCoshIntegralTable();
    const auto logCosh = [] (double t) { return std::abs (t) + std::log1p (std::exp (-2.0 * std::abs (t))) - std::log (2.0); };
    for (double x : { 1.0e-3, 0.3, 1.0, 2.71, 10.0, 23.99, 24.0, 24.01, 40.0 })
    {
        const int steps = 20000;
        const double h = x / steps;
        double sum = logCosh (0.0) + logCosh (x);
        for (int i = 1; i < steps; ++i)
            sum += (i % 2 == 1 ? 4.0 : 2.0) * logCosh (i * h);
        EXPECT_NEAR (second (x), sum * h / 3.0, 1.0e-9 * std::max (1.0, x * x)) << x;
        EXPECT_EQ (second (-x), -second (x)) << x;
    }
    for (double x = -30.0; x < 30.0; x += 0.0371)
    {
        const double d = 0.01;
        const double curvature = (second (x + d) - 2.0 * second (x) + second (x - d)) / (d * d);
        EXPECT_NEAR (curvature, std::tanh (x), 2.0e-5) << x;
    }
    EXPECT_TRUE (std::isnan (second (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ (second (-std::numeric_limits<double>::infinity()), -std::numeric_limits<double>::infinity());
}

TEST (AntiAliasing, StepsFallBackToTheCurveWhereInputsMeet)
{
    // Equal and nearly equal consecutive inputs: no division by (almost)
    // zero, the curve's own value instead, for both orders.
    const auto curve = [] (double x) { return (double) shape::distort (shape::tube, (float) x, 0.4f); };
    const auto integral = [] (double x) { return shape::distortionIntegral (shape::tube, x, 0.4f); };

    for (const double v : { 0.0, 0.37, -2.5, 40.0 })
    {
        for (const double nudge : { 0.0, 1.0e-12, 1.0e-7 })
        {
            adaa::FirstOrderMemory m { v, integral (v) };
            const double y = adaa::firstOrderStep (v + nudge, m, integral, curve);
            EXPECT_NEAR (y, curve (v), 1.0e-6) << v << " + " << nudge;

            adaa::SecondOrderMemory m2 { v, v, 0.0, 0.0 };
            adaa::refresh (m2, adaa::hardClipIntegral, adaa::hardClipIntegral2);
            const double y2 = adaa::secondOrderStep (v + nudge, m2, adaa::hardClipIntegral, adaa::hardClipIntegral2,
                                                     [] (double x) { return std::clamp (x, -1.0, 1.0); });
            EXPECT_NEAR (y2, std::clamp (v, -1.0, 1.0), 1.0e-6) << v << " + " << nudge;
        }
    }

    // x[n] back at x[n-2] with x[n-1] elsewhere: the midpoint form, which on
    // the linear part of the clip is still the mean of the three inputs.
    adaa::SecondOrderMemory m { 0.2, 0.5, 0.0, 0.0 };
    adaa::refresh (m, adaa::hardClipIntegral, adaa::hardClipIntegral2);
    const double y = adaa::secondOrderStep (0.5, m, adaa::hardClipIntegral, adaa::hardClipIntegral2,
                                            [] (double x) { return std::clamp (x, -1.0, 1.0); });
    EXPECT_NEAR (y, (0.5 + 0.2 + 0.5) / 3.0, 1.0e-9);
}

TEST (AntiAliasing, LinearPartIsTheMeanOfConsecutiveInputs)
{
    // On a straight stretch of the curve, first order is the two-sample mean
    // (half a sample late) and second order the three-sample mean (one late).
    adaa::FirstOrderMemory m1 { 0.1, adaa::hardClipIntegral (0.1) };
    EXPECT_NEAR (adaa::firstOrderStep (0.5, m1, adaa::hardClipIntegral, [] (double x) { return x; }), 0.3, 1.0e-12);

    adaa::SecondOrderMemory m2 { 0.1, -0.3, 0.0, 0.0 };
    adaa::refresh (m2, adaa::hardClipIntegral, adaa::hardClipIntegral2);
    EXPECT_NEAR (adaa::secondOrderStep (0.5, m2, adaa::hardClipIntegral, adaa::hardClipIntegral2, [] (double x) { return x; }),
                 0.1, 1.0e-12);
}

TEST (AntiAliasing, RunsGiveTheSingleStepsBitForBit)
{
    // The chunked passes against the one-sample steps, through equal and
    // nearly equal inputs, a return to the input before last, a NaN and an
    // infinity, in runs of every length up to a few.
    std::vector<double> inputs;
    juce::Random random (21);
    for (int i = 0; i < 200; ++i)
        inputs.push_back (4.0 * random.nextDouble() - 2.0);
    for (const int at : { 20, 21, 22, 60, 90 })
        inputs[(size_t) at] = inputs[(size_t) at - 1];
    inputs[40] = inputs[39] + 1.0e-9;
    inputs[70] = inputs[68];
    inputs[120] = std::numeric_limits<double>::quiet_NaN();
    inputs[150] = std::numeric_limits<double>::infinity();

    const auto same = [] (double a, double b) { return (std::isnan (a) && std::isnan (b)) || juce::exactlyEqual (a, b); };
    const auto curve = [] (double x) { return (double) shape::distort (shape::tube, (float) x, 0.4f); };
    const auto integral = [] (double x) { return shape::distortionIntegral (shape::tube, x, 0.4f); };
    const auto clamp = [] (double x) { return std::clamp (x, -1.0, 1.0); };

    for (const int runLength : { 1, 2, 3, 7, 64 })
    {
        adaa::FirstOrderMemory single;
        adaa::SecondOrderMemory single2;
        double x1 = 0.0, f1 = integral (0.0), x2 = 0.0, x2b = 0.0, f2 = 0.0, slope = 0.0;

        for (size_t start = 0; start < inputs.size(); start += (size_t) runLength)
        {
            const int n = std::min (runLength, (int) (inputs.size() - start));
            const auto size = (size_t) n;
            std::vector<double> x (size + 2), f (size + 2), s (size + 2), y (size), y2 (size);

            x[0] = x1;
            f[0] = f1;
            std::copy_n (inputs.begin() + (long) start, n, x.begin() + 1);
            adaa::firstOrderRun (x.data(), f.data(), y.data(), n, integral, curve);
            x1 = x[(size_t) n];
            f1 = f[(size_t) n];

            std::vector<double> xx (size + 2), ff (size + 2);
            xx[0] = x2b;
            xx[1] = x2;
            ff[1] = f2;
            s[1] = slope;
            std::copy_n (inputs.begin() + (long) start, n, xx.begin() + 2);
            adaa::secondOrderRun (xx.data(), ff.data(), s.data(), y2.data(), n, adaa::hardClipIntegral,
                                  adaa::hardClipIntegral2, clamp);
            x2b = xx[(size_t) n];
            x2 = xx[(size_t) n + 1];
            f2 = ff[(size_t) n + 1];
            slope = s[(size_t) n + 1];

            for (int i = 0; i < n; ++i)
            {
                const double v = inputs[start + (size_t) i];
                const double expected = adaa::firstOrderStep (v, single, integral, curve);
                EXPECT_PRED2 (same, y[(size_t) i], expected) << "first order, run " << runLength << ", sample " << start + (size_t) i;
                const double expected2 = adaa::secondOrderStep (v, single2, adaa::hardClipIntegral, adaa::hardClipIntegral2, clamp);
                EXPECT_PRED2 (same, y2[(size_t) i], expected2) << "second order, run " << runLength << ", sample " << start + (size_t) i;
            }
        }
    }
}

TEST (AntiAliasing, LibraryFreeFloorCosineAndChebyshevMatchTheirReferences)
{
    // The per-sample pass's own floor and cosine against the library's, and
    // the Chebyshev antiderivative as a polynomial against its recurrence.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double v : { 0.0, 0.5, -0.5, 1.0, -1.0, 2.5, -2.5, 0.9999999999999999, -1.0e-300, 3.0e9, -123456.75, 1.0e15 + 0.5 })
        EXPECT_EQ (adaa::floorOf (v), std::floor (v)) << v;
    EXPECT_TRUE (std::isnan (adaa::floorOf (nan)));
    EXPECT_EQ (adaa::floorOf (-inf), -inf);

    for (double u = -400.0; u < 400.0; u += 0.0917)
        EXPECT_NEAR (adaa::cosine (u), std::cos (u), 4.0e-16) << u;
    EXPECT_TRUE (std::isnan (adaa::cosine (nan)));
    EXPECT_TRUE (std::isnan (adaa::cosine (inf)));

    for (float h = 0.0f; h <= 1.0f; h += 0.1f)
    {
        const auto k = shape::makeReshapeIntegralCoeffs (shape::makeReshapeCoeffs (0.5f, h));
        for (double c = -1.0; c <= 1.0; c += 0.0625)
            EXPECT_NEAR (shape::detail::chebyshevIntegralPolynomial (c, k), adaa::chebyshevIntegral (k.r.order, c), 1.0e-13)
                << "order " << k.r.order << " at " << c;
    }
}

namespace
{
struct SmoothedStage
{
    const char* name;
    std::function<std::vector<float> (const Audio& input, bool nonFiniteFirst, double rateChange)> render;
};

/** Renders `input` through a stage with the anti-aliased curves on: optionally
    after a block with a NaN and an infinity in it and the reset the processor
    then does, or after running at another rate first. */
template <typename Stage, typename Settings>
std::vector<float> renderSmoothed (const Settings& settings, const Audio& input, bool nonFiniteFirst, double otherRate)
{
    Stage stage;
    stage.prepare (96000.0, 1);
    stage.setAntiAliasing (true);
    stage.update (settings);

    if (nonFiniteFirst || otherRate > 0.0)
    {
        if (otherRate > 0.0)
            stage.setProcessingRate (otherRate);
        Audio first = seededNoise (1, 256, 3.0f, 5);
        if (nonFiniteFirst)
        {
            first[0][17] = std::numeric_limits<float>::quiet_NaN();
            first[0][90] = std::numeric_limits<float>::infinity();
        }
        run (stage, first, 0, 256);
        if (nonFiniteFirst)
            stage.reset();
        if (otherRate > 0.0)
            stage.setProcessingRate (96000.0);
    }

    Audio audio = input;
    run (stage, audio, 0, (int) audio[0].size());
    return audio[0];
}
} // namespace

TEST (AntiAliasing, StagesForgetNonFiniteInputAndEarlierRatesCompletely)
{
    // After a reset, and after a change of processing rate, a stage's curve
    // memory holds nothing of what came before: its output is sample for
    // sample that of a stage that never saw it.
    skarn::dsp::DistortionSettings distortion;
    distortion.type = shape::hardClip;
    distortion.drive = 0.9f;
    skarn::dsp::DistortionSettings tape = distortion;
    tape.type = shape::tape;
    skarn::dsp::DistortionSettings diode = distortion;
    diode.type = shape::diode;
    skarn::dsp::WaveShaperSettings shaper;
    shaper.type = shape::screech;
    shaper.amount = 0.7f;
    skarn::dsp::WaveShaperSettings fold = shaper;
    fold.type = shape::waveFold;
    // Of first order at the test's 96 kHz and of second at 192 kHz.
    skarn::dsp::WaveShaperSettings wrap = shaper;
    wrap.type = shape::wrap;
    skarn::dsp::ClipSettings clip;
    clip.driveDb = 30.0f;

    const SmoothedStage stages[] {
        { "distortion, hard clip", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::DistortionStage> (distortion, in, bad, rate); } },
        { "distortion, tape", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::DistortionStage> (tape, in, bad, rate); } },
        { "shaper, screech", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::WaveShaperStage> (shaper, in, bad, rate); } },
        { "distortion, diode", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::DistortionStage> (diode, in, bad, rate); } },
        { "shaper, wave fold", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::WaveShaperStage> (fold, in, bad, rate); } },
        { "shaper, wrap", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::WaveShaperStage> (wrap, in, bad, rate); } },
        { "clip", [&] (const Audio& in, bool bad, double rate) { return renderSmoothed<skarn::dsp::ClipStage> (clip, in, bad, rate); } },
    };

    const Audio input = seededNoise (1, 512, 0.8f, 9);
    for (const auto& s : stages)
    {
        const auto fresh = s.render (input, false, 0.0);
        for (const auto v : fresh)
            ASSERT_TRUE (std::isfinite (v)) << s.name;

        EXPECT_EQ (s.render (input, true, 0.0), fresh) << s.name << " after NaN and infinity";
        EXPECT_EQ (s.render (input, false, 192000.0), fresh) << s.name << " after another rate";
    }
}

TEST (AntiAliasing, OffLeavesEveryStageAsItWas)
{
    // The setting off is the curve at each sample, whatever ran before with
    // it on: the same output as a stage that never had it.
    skarn::dsp::DistortionSettings s;
    s.type = shape::fold;
    s.drive = 0.7f;
    const Audio input = seededNoise (1, 512, 0.8f, 3);

    skarn::dsp::DistortionStage plain, toggled;
    for (auto* stage : { &plain, &toggled })
    {
        stage->prepare (48000.0, 1);
        stage->update (s);
    }

    Audio warm = seededNoise (1, 256, 0.8f, 4);
    Audio warmCopy = warm;
    run (plain, warm, 0, 256);
    toggled.setAntiAliasing (true);
    run (toggled, warmCopy, 0, 256);
    EXPECT_NE (warm, warmCopy);

    // The DC blocker's memory differs after different curves; clear both.
    plain.reset();
    toggled.reset();
    toggled.setAntiAliasing (false);

    Audio a = input, b = input;
    run (plain, a, 0, 512);
    run (toggled, b, 0, 512);
    EXPECT_EQ (a, b);
}
