#include "DSP/FilterStage.h"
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
#include <thread>
#include <vector>

using skarn::dsp::FilterParameters;
using skarn::dsp::FilterSettings;
using skarn::dsp::FilterStage;

using namespace morkhaal::test;

namespace
{
constexpr double pi = 3.14159265358979323846;

double gridFrequency (int i) { return 20.0 * std::pow (1000.0, (i + 0.5) / 160.0); }

Audio noise (int numChannels, int numSamples, float amplitude, unsigned seed = 7)
{
    return seededNoise (numChannels, numSamples, amplitude, seed);
}

FilterStage::Curve curveFor (const FilterSettings& s, double hostRate, int factor = 1)
{
    FilterStage f;
    configure (f, s, hostRate, factor);
    return f.readResponseCurve();
}

/** A bare low-pass core (no extra poles, no drive, fully wet) for probing. */
FilterSettings probeSettings (float cutoff)
{
    FilterSettings s;
    s.type = 0;
    s.slope = 0;
    s.cutoff = cutoff;
    s.resonance = 0.0f;
    s.mix = 1.0f;
    return s;
}

/** The cutoff each channel's core is designed for, sample by sample. With the
    integrators cleared, a unit input comes out of the low-pass as
    a3 = g^2 / (g^2 + k g + 1), which gives g = tan (pi fc / R) back. The
    envelope and the LFO run on undisturbed, and the input stays loud. */
std::vector<std::vector<double>> probeCutoffs (FilterStage& f, int numChannels, int numSamples)
{
    std::vector<std::vector<double>> fc ((size_t) numChannels);
    std::vector<float> samples ((size_t) numChannels);
    std::vector<float*> ptrs;
    for (auto& s : samples)
        ptrs.push_back (&s);

    const double k = f.damping;
    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < numChannels; ++c)
        {
            auto& ch = f.channels[(size_t) c];
            ch.ic1 = ch.ic2 = 0.0f;
            ch.poles.fill (0.0f);
            samples[(size_t) c] = 1.0f;
        }
        f.process (ptrs.data(), numChannels, 1);
        for (int c = 0; c < numChannels; ++c)
        {
            const double a3 = samples[(size_t) c];
            const double g = (a3 * k + std::sqrt (a3 * a3 * k * k + 4.0 * (1.0 - a3) * a3)) / (2.0 * (1.0 - a3));
            fc[(size_t) c].push_back (f.sampleRate * std::atan (g) / pi);
        }
    }
    return fc;
}

/** Amplitude gain in dB of a small steady sine through the stage. */
double measuredGainDb (const FilterSettings& s, double rate, double freq)
{
    FilterStage f;
    configure (f, s, rate, 1, 1);
    const int n = (int) (0.3 * rate);
    std::vector<std::vector<float>> data (1, std::vector<float> ((size_t) n));
    const float amplitude = 0.01f;
    for (int i = 0; i < n; ++i)
        data[0][(size_t) i] = amplitude * (float) std::sin (2.0 * pi * freq * i / rate);
    run (f, data, 0, n);

    double sum = 0.0;
    const int from = n / 2;
    for (int i = from; i < n; ++i)
        sum += (double) data[0][(size_t) i] * data[0][(size_t) i];
    const double rms = std::sqrt (sum / (n - from));
    return 20.0 * std::log10 (rms * std::sqrt (2.0) / amplitude);
}
} // namespace

//==============================================================================
TEST (FilterStageTest, DerivedValuesFollowResonanceDriveSlopeAndType)
{
    const struct { float resonance; double k; } dampingCases[] = {
        { 0.0f, 2.0 }, { 0.15f, 1.47699 }, { 1.0f, 1.0 / 12.0 },
    };
    for (const auto& c : dampingCases)
    {
        FilterSettings s;
        s.resonance = c.resonance;
        FilterStage f;
        f.update (s);
        EXPECT_NEAR (f.damping, c.k, 1.0e-5) << "resonance " << c.resonance;
    }

    const struct { float drive; double gain, makeup; } driveCases[] = {
        { 0.0f, 1.0, 1.0 }, { 0.5f, 3.98107, 0.501187 }, { 1.0f, 15.8489, 0.251189 },
    };
    for (const auto& c : driveCases)
    {
        FilterSettings s;
        s.drive = c.drive;
        FilterStage f;
        f.update (s);
        EXPECT_NEAR (f.driveGain, c.gain, 1.0e-4) << "drive " << c.drive;
        EXPECT_NEAR (f.makeup, c.makeup, 1.0e-5) << "drive " << c.drive;
    }

    // Types 0 and 1 take the slope; band-pass and notch ignore it. Slope
    // indices outside 0..4 are clamped.
    const int polesBySlope[] = { 0, 0, 0, 2, 3, 4, 6, 6, 6 };   // slopes -2..6
    for (int type = 0; type < 4; ++type)
        for (int slope = -2; slope <= 6; ++slope)
        {
            FilterSettings s;
            s.type = type;
            s.slope = slope;
            FilterStage f;
            f.update (s);
            EXPECT_EQ (f.extraPoles, type >= 2 ? 0 : polesBySlope[slope + 2]) << "type " << type << " slope " << slope;
        }
}

TEST (FilterStageTest, CutoffIsHeldBetween20HzAnd045TimesTheProcessingRate)
{
    const struct { float cutoff; double host; int factor; double expected; } cases[] = {
        { 10.0f, 44100.0, 1, 20.0 },
        { 1000.0f, 44100.0, 1, 1000.0 },
        { 30000.0f, 44100.0, 1, 19845.0 },
        { 30000.0f, 44100.0, 2, 30000.0 },
        { 30000.0f, 48000.0, 1, 21600.0 },
    };
    for (const auto& c : cases)
    {
        FilterStage f;
        configure (f, probeSettings (c.cutoff), c.host, c.factor);
        const auto fc = probeCutoffs (f, 2, 1);
        EXPECT_NEAR (fc[0][0], c.expected, c.expected * 1.0e-4) << "cutoff " << c.cutoff << " at " << c.host * c.factor;
        EXPECT_NEAR (fc[1][0], c.expected, c.expected * 1.0e-4);
    }
}

TEST (FilterStageTest, EnvelopeMovesTheCutoffUpToThreeOctavesWithinTheLimits)
{
    const struct { float cutoff; float amount; double expected; } cases[] = {
        { 1000.0f, 1.0f, 8000.0 },
        { 1000.0f, -1.0f, 125.0 },
        { 1000.0f, 0.5f, 1000.0 * std::pow (2.0, 1.5) },
        { 5000.0f, 1.0f, 19845.0 },    // 40 kHz asked, limited at 44.1 kHz
        { 100.0f, -1.0f, 20.0 },
    };
    for (const auto& c : cases)
    {
        auto s = probeSettings (c.cutoff);
        s.envAmount = c.amount;
        FilterStage f;
        configure (f, s, 44100.0);
        // A held full-scale input: after 50 ms of a 5 ms attack the follower
        // sits above one half, where the envelope's push is complete.
        const auto fc = probeCutoffs (f, 2, 2205);
        EXPECT_NEAR (fc[0].back(), c.expected, c.expected * 1.0e-4) << "amount " << c.amount;
        EXPECT_NEAR (fc[0].front(), c.cutoff, c.cutoff * 0.05) << "the envelope starts from silence";
    }
}

TEST (FilterStageTest, LfoSwingsTwoOctavesEachWayWithTheSecondChannelAQuarterCycleAhead)
{
    auto s = probeSettings (1000.0f);
    s.lfoDepth = 1.0f;
    s.lfoRate = 20.0f;
    FilterStage f;
    configure (f, s, 44100.0, 1, 3);

    const int period = 2205;   // 20 Hz at 44.1 kHz
    const auto fc = probeCutoffs (f, 3, 3 * period);

    const auto window = [&] (int c) { return std::vector<double> (fc[(size_t) c].begin() + period, fc[(size_t) c].begin() + 2 * period); };
    for (int c = 0; c < 3; ++c)
    {
        const auto w = window (c);
        EXPECT_NEAR (*std::min_element (w.begin(), w.end()), 250.0, 0.05) << "channel " << c;
        EXPECT_NEAR (*std::max_element (w.begin(), w.end()), 4000.0, 0.5) << "channel " << c;
    }

    const auto peakAt = [] (const std::vector<double>& v) { return (int) (std::max_element (v.begin(), v.end()) - v.begin()); };
    const int lead = (peakAt (window (0)) - peakAt (window (1)) + period) % period;
    EXPECT_NEAR (lead, period / 4.0, 1.5);
    EXPECT_EQ (fc[1], fc[2]) << "every channel after the first shares the same offset";
}

//==============================================================================
TEST (FilterStageTest, ResponseCurveValuesAtTheCutoff)
{
    // The cutoff sits exactly on grid point 80, so point 80 is the corner.
    const auto corner = (float) gridFrequency (80);
    const double perPole = 20.0 * std::log10 (std::sqrt (0.5));
    const struct { int type; float resonance; int slope; double expectedDb; } cases[] = {
        { 0, 1.0f, 0, 21.5836 },                    // 1/k = 12 at full resonance
        { 1, 1.0f, 0, 21.5836 },
        { 0, 0.0f, 0, -6.0206 },                    // Q 0.5
        { 0, 0.0f, 4, -6.0206 + 6 * perPole },      // 48 dB/oct: six one-poles at -3 dB
        { 1, 0.15f, 2, -20.0 * std::log10 (1.47699) + 3 * perPole },
        { 2, 1.0f, 4, 0.0 },                        // band-pass: unity at the centre, slope ignored
        { 3, 0.5f, 1, -60.0 },                      // notch: zero at the centre, floored
    };
    for (const auto& c : cases)
    {
        FilterSettings s;
        s.type = c.type;
        s.resonance = c.resonance;
        s.slope = c.slope;
        s.cutoff = corner;
        FilterStage f;
        configure (f, s, 48000.0);
        const auto curve = f.readResponseCurve();
        EXPECT_NEAR (curve[80], c.expectedDb, 0.01) << "type " << c.type << " slope " << c.slope;
        for (float v : curve)
            EXPECT_GE (v, -60.0f);
    }
}

TEST (FilterStageTest, ResponseCurveTakesOneFirstOrderSkirtPerExtraPole)
{
    // One octave into the stop band (16 grid steps, a frequency ratio of
    // 1000^0.1 = 1.995), each extra pole takes 10 log10 (1 + W^2) more: about
    // 7 dB, on its way to 6 dB/oct. At 192 kHz the warped ratio W is within
    // 0.1 % of the plain one.
    const double ratio = std::pow (1000.0, 0.1);
    const double perPole = 10.0 * std::log10 (1.0 + ratio * ratio);
    for (int type = 0; type < 2; ++type)
    {
        FilterSettings s;
        s.type = type;
        s.resonance = 0.3f;
        s.slope = 0;
        s.cutoff = (float) gridFrequency (80);
        const int point = type == 0 ? 96 : 64;
        const auto bare = curveFor (s, 192000.0)[(size_t) (point)];
        for (int slope = 1; slope < 5; ++slope)
        {
            s.slope = slope;
            const auto curve = curveFor (s, 192000.0);
            const int poles = FilterStage::extraPolesFor (slope);
            EXPECT_NEAR (bare - curve[(size_t) point], poles * perPole, 0.02 * poles) << "type " << type << " slope " << slope;
        }
    }
}

TEST (FilterStageTest, ResponseCurveIsFlatWhenOffAndFollowsTheProcessingRate)
{
    FilterSettings s;
    s.on = false;
    s.resonance = 1.0f;
    FilterStage off;
    configure (off, s, 44100.0);
    for (float v : off.readResponseCurve())
        EXPECT_EQ (v, 0.0f);

    // 30 kHz cannot run at 44.1 kHz; the curve shows the 19845 Hz it runs at.
    s.on = true;
    s.cutoff = 30000.0f;
    FilterStage high;
    configure (high, s, 44100.0);
    s.cutoff = 19845.0f;
    FilterStage limited;
    configure (limited, s, 44100.0);
    EXPECT_EQ (high.readResponseCurve(), limited.readResponseCurve());

    // Oversampled, the same 30 kHz is no longer limited.
    s.cutoff = 30000.0f;
    high.setProcessingRate (88200.0);
    high.update (s);
    EXPECT_NE (high.readResponseCurve(), limited.readResponseCurve());
}

TEST (FilterStageTest, SmallSignalProcessingAgreesWithTheResponseCurve)
{
    // The curve leaves out the saturation, which a -40 dBFS sine never
    // reaches, so the running filter must match it in every mode and slope.
    const double rate = 96000.0;
    for (int type = 0; type < 4; ++type)
        for (int slope = 0; slope < 5; ++slope)
        {
            FilterSettings s;
            s.type = type;
            s.slope = slope;
            s.resonance = 0.5f;
            s.cutoff = (float) gridFrequency (80);
            const auto curve = curveFor (s, rate);

            // A high-pass one-pole made as the input minus its
            // impulse-invariant low-pass passes only sqrt (p) at most; the
            // curve, drawn from the analog prototype, leaves that out.
            const double p = std::exp (-2.0 * pi * s.cutoff / rate);
            const double onePoleLoss = type == 1 ? FilterStage::extraPolesFor (slope) * 10.0 * std::log10 (p) : 0.0;

            for (int point : { 48, 64, 96, 112 })
            {
                if (curve[(size_t) point] <= -60.0f)
                    continue;   // floored: the curve no longer says how deep
                const double expected = curve[(size_t) point] + onePoleLoss;
                EXPECT_NEAR (measuredGainDb (s, rate, gridFrequency (point)), expected, 0.3)
                    << "type " << type << " slope " << slope << " point " << point;
            }
        }
}

//==============================================================================
namespace
{
/** The filter written out sample by sample, one channel at a time, with
    nothing hoisted or skipped: the stage must match it bit for bit. */
struct ReferenceFilter
{
    struct State
    {
        float ic1 = 0, ic2 = 0, env = 0;
        float poles[6] {};
        double phase = 0;
    };

    double rate;
    FilterSettings s;
    State st[2];

    float step (int c, float x)
    {
        auto& z = st[c];
        const int type = s.type;
        const int extra = (type == 2 || type == 3) ? 0 : FilterStage::extraPolesFor (s.slope);
        const auto k = (float) (1.0 / (std::pow ((double) s.resonance, 2.2) * 11.5 + 0.5));
        const auto drive = (float) std::pow (10.0, 24.0 * (double) s.drive / 20.0);
        const auto makeup = (float) (1.0 / std::sqrt ((double) drive));
        const auto att = (float) std::exp (-1.0 / ((double) s.envAttackMs * rate * 0.001));
        const auto rel = (float) std::exp (-1.0 / ((double) s.envReleaseMs * rate * 0.001));

        const float a = std::abs (x);
        const float co = a <= z.env ? rel : att;
        z.env = co * z.env + (1.0f - co) * a;
        const float envMod = std::min (2.0f * z.env, 1.0f) * (3.0f * s.envAmount);
        z.phase += (double) s.lfoRate / rate;
        if (z.phase >= 1.0)
            z.phase -= std::floor (z.phase);
        const auto lfo = (float) std::sin (2.0 * pi * (z.phase + (c == 0 ? 0.0 : 0.25)));
        double fc = (double) s.cutoff * std::exp2 (2.0 * (double) s.lfoDepth * (double) lfo + (double) envMod);
        fc = fc < 20.0 ? 20.0 : std::min (fc, 0.45 * rate);

        const auto g = (float) std::tan (pi * fc / rate);
        const float a1 = 1.0f / ((k + g) * g + 1.0f);
        const float a2 = a1 * g;
        const float a3 = g * a2;
        const float d = drive * x;
        const float e = d - z.ic2;
        const float bp = a1 * z.ic1 + a2 * e;
        const float lp = a2 * z.ic1 + z.ic2 + a3 * e;
        z.ic1 = std::tanh (2.0f * bp - z.ic1);
        z.ic2 = 2.0f * lp - z.ic2;
        float y = type == 1 ? d - k * bp - lp : type == 2 ? k * bp : type == 3 ? d - k * bp : lp;
        if (extra > 0)
        {
            const float p = std::exp (-6.28318530717958647692f * (float) fc / (float) rate);
            for (int j = 0; j < extra; ++j)
            {
                if (type == 1)
                {
                    const float l = (1.0f - p) * y + p * z.poles[j];
                    z.poles[j] = l;
                    y = y - l;
                }
                else
                {
                    y = (1.0f - p) * y + p * z.poles[j];
                    z.poles[j] = y;
                }
            }
        }
        return x * (1.0f - s.mix) + y * makeup * s.mix;
    }
};
} // namespace

TEST (FilterStageTest, MatchesAPlainSampleBySampleFilterBitForBit)
{
    // Defaults (a fixed cutoff, designed once per block), every mode swept by
    // the LFO and the envelope, the limits, and an unknown type (low-pass).
    std::vector<FilterSettings> cases (6);
    cases[1].lfoDepth = 0.7f;
    cases[1].lfoRate = 5.0f;
    cases[1].envAmount = 0.5f;
    cases[1].drive = 0.4f;
    cases[1].resonance = 0.8f;
    cases[1].slope = 4;
    cases[1].mix = 0.6f;
    cases[2].type = 1;
    cases[2].slope = 3;
    cases[2].envAmount = -0.6f;
    cases[2].cutoff = 3000.0f;
    cases[3].type = 2;
    cases[3].lfoDepth = 1.0f;
    cases[3].lfoRate = 13.0f;
    cases[3].resonance = 1.0f;
    cases[4].type = 3;
    cases[4].drive = 1.0f;
    cases[4].cutoff = 10.0f;
    cases[4].mix = 0.3f;
    cases[5].type = 7;
    cases[5].slope = 2;
    cases[5].cutoff = 25000.0f;

    for (size_t n = 0; n < cases.size(); ++n)
    {
        FilterStage f;
        configure (f, cases[n], 44100.0);
        ReferenceFilter ref { 44100.0, cases[n], {} };

        auto data = noise (2, 4000, 0.8f, (unsigned) n);
        auto expected = data;
        for (int c = 0; c < 2; ++c)
            for (auto& x : expected[(size_t) c])
                x = ref.step (c, x);

        for (int start = 0, block = 1; start < 4000; start += block, block = block * 3 % 700 + 1)
        {
            f.update (cases[n]);
            run (f, data, start, std::min (block, 4000 - start));
        }
        EXPECT_EQ (data, expected) << "case " << n;
    }
}

//==============================================================================
TEST (FilterStageTest, ParametersConvertAndClampRawValues)
{
    std::map<juce::String, std::atomic<float>> values;
    for (const auto& id : skarn::pid::layoutIds())
        values[id].store (std::numeric_limits<float>::quiet_NaN());
    const skarn::dsp::ParameterLookup lookup = [&] (const juce::String& id) -> std::atomic<float>*
    {
        const auto it = values.find (id);
        return it == values.end() ? nullptr : &it->second;
    };

    // Conversions and clamps of out-of-range raw values.
    FilterParameters bound;
    bound.bind (lookup, 1);
    const auto set = [&] (const char* suffix, float v) { values[skarn::pid::filter (1, suffix)].store (v); };
    values[skarn::pid::switchId (skarn::pid::filter1)].store (0.4f);
    set ("type", 2.6f);
    set ("cutoff", 5.0f);
    set ("resonance", 150.0f);
    set ("slope", 9.0f);
    set ("drive", -20.0f);
    set ("envamount", -250.0f);
    set ("envattack", 0.0f);
    set ("envrelease", 5000.0f);
    set ("lforate", 50.0f);
    set ("lfodepth", 42.0f);
    set ("mix", 250.0f);
    const auto s = bound.read();
    EXPECT_FALSE (s.on);
    EXPECT_EQ (s.type, 3);
    EXPECT_EQ (s.cutoff, 5.0f);        // passed as is; the stage limits it
    EXPECT_EQ (s.resonance, 1.0f);
    EXPECT_EQ (FilterStage::extraPolesFor (s.slope), 6);
    EXPECT_EQ (s.drive, 0.0f);
    EXPECT_EQ (s.envAmount, -1.0f);
    EXPECT_FLOAT_EQ (s.envAttackMs, 0.1f);
    EXPECT_EQ (s.envReleaseMs, 1000.0f);
    EXPECT_EQ (s.lfoRate, 20.0f);
    EXPECT_FLOAT_EQ (s.lfoDepth, 0.42f);
    EXPECT_EQ (s.mix, 1.0f);
}
