// What every kind of stage owes the chain, checked once over all of them:
// full-scale noise stays finite and bounded at every host rate and
// oversampling factor, a stage switched off passes audio bit for bit and
// carries on where it stopped, a new processing rate leaves it exactly like a
// fresh stage, every parameter binds to the layout with the table's defaults
// as fallbacks, and display reads see whole settings while audio runs.
// Each kind's own behaviour is tested beside it, in its own file.

#include "DSP/ClipStage.h"
#include "DSP/DistortionShapes.h"
#include "DSP/DistortionStage.h"
#include "DSP/EqParameters.h"
#include "DSP/FilterStage.h"
#include "DSP/FlangerStage.h"
#include "DSP/ParametricEQ.h"
#include "DSP/PhaserStage.h"
#include "DSP/ReverbStage.h"
#include "DSP/TransferCurve.h"
#include "DSP/WaveShaperStage.h"
#include "DSP/WaveShapes.h"
#include "Parameters/ParameterLayout.h"
#include "Parameters/Params.h"

#include "HostlessProcessor.h"
#include "StageFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <tuple>
#include <type_traits>
#include <vector>

using namespace skarn::dsp;
using namespace morkhaal::test;
namespace pid = skarn::pid;

namespace
{
// Each traits struct says how to build and prepare its kind, which settings
// keep it busy (state to freeze and to clear), which settings are its
// loudest and how loud they may get, how to switch it off, how its settings
// are read and compared, and, for kinds with a display, what the display reads.

/** Whether setting the rate a stage already runs at leaves its state alone.
    The reverb starts its room afresh on any rate it is given; the chain only
    ever gives it a new one, so that costs nothing there. */
template <typename Kind, typename = void>
struct KeepsStateAtItsOwnRate : std::true_type {};
template <typename Kind>
struct KeepsStateAtItsOwnRate<Kind, std::void_t<decltype (Kind::clearsOnAnyRate)>> : std::false_type {};

template <typename Stage>
void preparePlain (Stage& stage, double hostRate, int channels, int) { stage.prepare (hostRate, channels); }

//==============================================================================
struct ClipKind
{
    using Stage = ClipStage;
    using Settings = ClipSettings;
    using Parameters = ClipParameters;
    static constexpr pid::Kind kind = pid::Kind::clip;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy()
    {
        Settings s;
        s.symmetry = 0.5f;
        s.shelfGainDb = 6.0f;
        return s;
    }

    // The hottest corner of the ranges.
    static std::vector<Settings> loudest()
    {
        Settings s;
        s.inputDb = 24.0f;
        s.driveDb = 60.0f;
        s.toneHz = 20.0f;
        s.symmetry = -1.0f;
        s.clipFilterHz = 20000.0f;
        s.shelfFreq = 1000.0f;
        s.shelfGainDb = 30.0f;
        s.lpFilterHz = 20000.0f;
        return { s };
    }

    // Clipper swing < 2, auto gain ~0.5, +30 dB shelf: well under 100; and
    // the clipped noise does come out.
    static float peakLimit (const Stage&, const Settings&) { return 100.0f; }
    static constexpr float peakFloor = 1.0f;
    static int sweepSamples (double) { return 40 * 512; }

    static Settings read (const Parameters& p) { return p.read (true); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.input, p.drive, p.tone, p.symmetry, p.clipFilter, p.mix, p.shelfFreq, p.shelfGain, p.lpFilter, p.output };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.inputDb, s.driveDb, s.toneHz, s.symmetry, s.clipFilterHz, s.mix, s.shelfFreq,
                         s.shelfGainDb, s.lpFilterHz, s.outputDb, s.autoGain);
    }

    static Settings displayA() { return busy(); }
    static Settings displayB()
    {
        Settings s;
        s.toneHz = 900.0f;
        s.clipFilterHz = 2000.0f;
        s.shelfGainDb = -12.0f;
        s.lpFilterHz = 5000.0f;
        return s;
    }
    static std::vector<float> display (const Stage& stage)
    {
        std::vector<float> curve;
        stage.readResponseCurve (curve);
        return curve;
    }
};

//==============================================================================
struct DistortionKind
{
    using Stage = DistortionStage;
    using Settings = DistortionSettings;
    using Parameters = DistortionParameters;
    static constexpr pid::Kind kind = pid::Kind::distortion;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy()
    {
        Settings s;
        s.tone = 0.5f;
        s.drive = 0.5f;
        return s;
    }

    // Every curve (and one past the last) at the ends of drive, tone and
    // auto gain, with the bias at both ends and at rest.
    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (int type = 0; type <= shape::numDistortionTypes; ++type)
            for (const float drive : { 0.0f, 1.0f })
                for (const float bias : { -1.0f, 0.0f, 0.95f })
                    for (const float tone : { -1.0f, 1.0f })
                        for (const bool autoGain : { false, true })
                            all.push_back ({ true, type, drive, bias, tone, 1.0f, 0.0f, autoGain });
        return all;
    }

    // |f| over the reachable range: the shelves lift a full-scale signal at
    // most a few times; twice that for the DC blocker's overshoot.
    static float peakLimit (const Stage& stage, const Settings& s)
    {
        const auto reach = 8.0f * stage.getDriveGain() + 1.0f;
        const auto fMax = s.type == shape::rectify ? 1.4f * reach + 0.7f : 1.5f;
        return 2.0f * fMax * stage.getCompensation() + 1.0e-3f;
    }
    static constexpr float peakFloor = 0.0f;
    static int sweepSamples (double) { return 2048; }

    static Settings read (const Parameters& p) { return p.read (true); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.type, p.drive, p.bias, p.tone, p.mix, p.out };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.type, s.drive, s.bias, s.tone, s.mix, s.outDb, s.autoGain);
    }

    static Settings displayA() { return { true, shape::tube, 0.2f, 0.1f, 0.0f, 0.7f, 0.0f, true }; }
    static Settings displayB() { return { true, shape::bitCrush, 0.9f, -0.3f, 0.5f, 0.4f, 0.0f, true }; }
    static std::vector<float> display (const Stage& stage)
    {
        std::vector<float> curve;
        distortionTransferCurve (stage, curve);
        return curve;
    }
};

//==============================================================================
struct ShaperKind
{
    using Stage = WaveShaperStage;
    using Settings = WaveShaperSettings;
    using Parameters = WaveShaperParameters;
    static constexpr pid::Kind kind = pid::Kind::shaper;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy() { return { true, shape::asymmetric, 0.6f, 0.5f, 0.4f, 1.0f, 0.0f }; }

    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (int type = 0; type <= shape::numShaperTypes; ++type)
            for (const float amount : { 0.0f, 1.0f })
                for (const float harmonics : { 0.0f, 1.0f })
                    for (const float symmetry : { -1.0f, 1.0f })
                        all.push_back ({ true, type, amount, harmonics, symmetry, 1.0f, 0.0f });
        return all;
    }

    // Largest |reshape| on inputs within +-1.6 (Chebyshev passes its input
    // and adds up to 2), twice over for the offset, twice again for the
    // blocker's overshoot.
    static float peakLimit (const Stage&, const Settings&) { return 4.0f * 3.6f; }
    static constexpr float peakFloor = 0.0f;
    static int sweepSamples (double) { return 2048; }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.type, p.amount, p.harmonics, p.symmetry, p.mix, p.out };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.type, s.amount, s.harmonics, s.symmetry, s.mix, s.outDb);
    }

    static Settings displayA() { return { true, shape::chebyshevShape, 0.8f, 0.3f, 0.5f, 0.9f, 0.0f }; }
    static Settings displayB() { return { true, shape::screech, 0.4f, 0.9f, -0.2f, 0.6f, 0.0f }; }
    static std::vector<float> display (const Stage& stage)
    {
        std::vector<float> curve;
        shaperTransferCurve (stage, curve);
        return curve;
    }
};

//==============================================================================
struct FilterKind
{
    using Stage = FilterStage;
    using Settings = FilterSettings;
    using Parameters = FilterParameters;
    static constexpr pid::Kind kind = pid::Kind::filter;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy()
    {
        Settings s;
        s.resonance = 0.8f;
        s.lfoDepth = 0.6f;
        s.lfoRate = 7.0f;
        s.envAmount = 0.5f;
        s.drive = 0.3f;
        return s;
    }

    // Driven +24 dB into full resonance, every mode swept by the envelope
    // and the LFO.
    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (int type = 0; type < 4; ++type)
        {
            Settings s;
            s.type = type;
            s.cutoff = 2000.0f;
            s.resonance = 1.0f;
            s.slope = 4;
            s.drive = 1.0f;
            s.envAmount = type % 2 == 0 ? 1.0f : -1.0f;
            s.lfoDepth = 1.0f;
            s.lfoRate = 20.0f;
            all.push_back (s);
        }
        return all;
    }

    // The tanh on the first integrator caps the resonant loop and the
    // make-up takes 12 dB back: a few times full scale at most.
    static float peakLimit (const Stage&, const Settings&) { return 16.0f; }
    static constexpr float peakFloor = 0.0f;
    static int sweepSamples (double rate) { return (int) (0.15 * rate); }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.type, p.cutoff, p.resonance, p.slope, p.drive, p.envAmount, p.envAttack,
                 p.envRelease, p.lfoRate, p.lfoDepth, p.mix };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.type, s.cutoff, s.resonance, s.slope, s.drive, s.envAmount, s.envAttackMs,
                         s.envReleaseMs, s.lfoRate, s.lfoDepth, s.mix);
    }

    static Settings displayA()
    {
        Settings s;
        s.cutoff = 300.0f;
        s.resonance = 0.2f;
        return s;
    }
    static Settings displayB()
    {
        Settings s;
        s.type = 1;
        s.cutoff = 6000.0f;
        s.resonance = 1.0f;
        s.slope = 4;
        return s;
    }
    static Stage::Curve display (const Stage& stage) { return stage.readResponseCurve(); }
};

//==============================================================================
struct FlangerKind
{
    using Stage = FlangerStage;
    using Settings = FlangerSettings;
    using Parameters = FlangerParameters;
    static constexpr pid::Kind kind = pid::Kind::flanger;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy()
    {
        Settings s;
        s.feedback = 0.8f;
        s.rate = 4.0f;
        return s;
    }

    // The deepest, fastest sweeps at the ends of the feedback, over the
    // longest and the shortest delay.
    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (const float feedback : { 0.95f, -0.95f })
        {
            Settings s;
            s.feedback = feedback;
            s.depth = 1.0f;
            s.rate = 10.0f;
            s.delayMs = feedback > 0.0f ? 24.0f : 0.1f;
            s.mix = 1.0f;
            all.push_back (s);
        }
        return all;
    }

    // |feedback| <= 0.95 keeps the comb's loop gain below 1: at most 1 / 0.05.
    static float peakLimit (const Stage&, const Settings&) { return 20.0f; }
    static constexpr float peakFloor = 0.0f;
    static int sweepSamples (double rate) { return (int) (0.15 * rate); }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.rate, p.depth, p.delay, p.feedback, p.spread, p.mix };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.rate, s.depth, s.delayMs, s.feedback, s.spread, s.mix);
    }
};

//==============================================================================
struct PhaserKind
{
    using Stage = PhaserStage;
    using Settings = PhaserSettings;
    using Parameters = PhaserParameters;
    static constexpr pid::Kind kind = pid::Kind::phaser;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    static Settings busy()
    {
        Settings s;
        s.stagesIndex = 3;
        s.feedback = 0.7f;
        s.rate = 3.0f;
        return s;
    }

    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (const float feedback : { 0.95f, -0.95f })
        {
            Settings s;
            s.stagesIndex = 4;
            s.feedback = feedback;
            s.depth = 1.0f;
            s.rate = 10.0f;
            s.centre = 8000.0f;
            s.mix = 1.0f;
            all.push_back (s);
        }
        return all;
    }

    // Allpasses have unit gain and |feedback| is at most 0.95, so the worst
    // case is a resonance of 1 / 0.05 = 20.
    static float peakLimit (const Stage&, const Settings&) { return 20.0f; }
    static constexpr float peakFloor = 0.0f;
    static int sweepSamples (double rate) { return (int) (0.15 * rate); }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.rate, p.depth, p.feedback, p.stages, p.centre, p.spread, p.mix };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.rate, s.depth, s.feedback, s.stagesIndex, s.centre, s.spread, s.mix);
    }
};

//==============================================================================
struct ReverbKind
{
    using Stage = ReverbStage;
    using Settings = ReverbSettings;
    using Parameters = ReverbParameters;
    static constexpr pid::Kind kind = pid::Kind::reverb;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { s.prepare (rate, channels, maxBlock); }
    static constexpr bool clearsOnAnyRate = true;

    static Settings busy()
    {
        Settings s;
        s.on = true;
        s.mix = 0.5f;
        s.modDepth = 0.5f;
        s.decay = 6.0f;
        return s;
    }

    // The longest, brightest, widest room.
    static std::vector<Settings> loudest()
    {
        Settings s;
        s.on = true;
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
        return { s };
    }

    // The longest room settles near 9 after ten seconds of this; a filter or
    // line gone unstable runs far past it, a dead one stays silent.
    static float peakLimit (const Stage&, const Settings&) { return 32.0f; }
    static constexpr float peakFloor = 0.05f;
    static int sweepSamples (double rate) { return (int) (0.5 * rate); }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        return { p.on, p.size, p.decay, p.damp, p.diffusion, p.predelay, p.modRate,
                 p.modDepth, p.width, p.lowCut, p.highCut, p.mix };
    }
    static auto fields (const Settings& s)
    {
        return std::tie (s.on, s.size, s.decay, s.damp, s.diffusion, s.predelayMs, s.modRate, s.modDepth, s.width,
                         s.lowCut, s.highCut, s.mix);
    }
};

//==============================================================================
struct EqKind
{
    using Stage = ParametricEQ;
    using Settings = EqSettings;
    using Parameters = EqParameters;
    static constexpr pid::Kind kind = pid::Kind::eq;

    static void prepare (Stage& s, double rate, int channels, int maxBlock) { preparePlain (s, rate, channels, maxBlock); }

    // Steep resonant cuts and every kind of band.
    static Settings busy()
    {
        Settings s;
        s.hpOn = s.lpOn = true;
        s.hpSlope = s.lpSlope = 3;
        s.hpFreq = 200.0f;
        s.lpFreq = 3000.0f;
        s.res = 1.0f;
        s.bands = { EqBandSettings { true, 0, 300.0f, 6.0f, 1.0f }, { true, 1, 120.0f, -4.0f, 0.7f },
                    { true, 2, 6000.0f, 3.0f, 0.7f }, { true, 3, 1500.0f, 0.0f, 3.0f },
                    { true, 4, 900.0f, 0.0f, 0.5f }, { false, 0, 2500.0f, -5.0f, 2.0f } };
        return s;
    }

    // Every band boosting +30 dB, the resonant cuts at their sharpest and
    // the output at +24 dB, with the cuts steep and gentle.
    static std::vector<Settings> loudest()
    {
        std::vector<Settings> all;
        for (const int slope : { 0, 3 })
        {
            Settings s;
            s.hpOn = s.lpOn = true;
            s.hpSlope = s.lpSlope = slope;
            s.hpFreq = 20.0f;
            s.lpFreq = 20000.0f;
            s.res = 1.0f;
            s.outDb = 24.0f;
            s.bands = { EqBandSettings { true, 0, 60.0f, 30.0f, 18.0f }, { true, 1, 200.0f, 30.0f, 0.1f },
                        { true, 2, 12000.0f, 30.0f, 0.1f }, { true, 0, 1000.0f, 30.0f, 0.1f },
                        { true, 0, 5000.0f, 30.0f, 18.0f }, { true, 4, 3000.0f, 30.0f, 18.0f } };
            all.push_back (s);
        }
        return all;
    }

    // A linear stage: what stays under this with +24 dB out and bands at
    // +30 dB is stable; a section gone unstable runs far past it.
    static float peakLimit (const Stage&, const Settings&) { return 1.0e5f; }
    static constexpr float peakFloor = 1.0f;
    static int sweepSamples (double rate) { return (int) (0.15 * rate); }

    static Settings read (const Parameters& p) { return p.read(); }
    static std::vector<BoundParameter> bound (const Parameters& p)
    {
        std::vector<BoundParameter> all { p.on, p.hpOn, p.hpFreq, p.hpSlope, p.lpOn, p.lpFreq, p.lpSlope, p.res, p.out };
        for (const auto& b : p.bands)
            all.insert (all.end(), { b.on, b.type, b.freq, b.gain, b.q });
        return all;
    }
    static auto fields (const Settings& s) { return std::tie (s); }

    static Settings displayA() { return busy(); }
    static Settings displayB()
    {
        Settings s;
        s.hpSlope = s.lpSlope = 0;
        s.hpFreq = 80.0f;
        s.lpFreq = 5000.0f;
        s.bands[0].gainDb = 9.0f;
        s.bands[2].type = 2;
        s.bands[2].gainDb = -7.0f;
        s.res = 0.5f;
        s.outDb = -3.0f;
        return s;
    }
    static auto display (const Stage& stage) { return stage.readResponseCurve(); }
};

//==============================================================================
template <typename Kind>
class StageKind : public ::testing::Test
{
protected:
    using Stage = typename Kind::Stage;
    using Settings = typename Kind::Settings;

    static void configure (Stage& stage, const Settings& s, double hostRate, int factor, int maxBlock)
    {
        Kind::prepare (stage, hostRate, 2, maxBlock);
        stage.setProcessingRate (hostRate * factor);
        stage.update (s);
    }

    static bool same (const Settings& a, const Settings& b) { return Kind::fields (a) == Kind::fields (b); }
};

class KindNames
{
public:
    template <typename T>
    static std::string GetName (int)
    {
        if (std::is_same_v<T, ClipKind>) return "Clip";
        if (std::is_same_v<T, DistortionKind>) return "Distortion";
        if (std::is_same_v<T, ShaperKind>) return "Shaper";
        if (std::is_same_v<T, FilterKind>) return "Filter";
        if (std::is_same_v<T, FlangerKind>) return "Flanger";
        if (std::is_same_v<T, PhaserKind>) return "Phaser";
        if (std::is_same_v<T, ReverbKind>) return "Reverb";
        if (std::is_same_v<T, EqKind>) return "EQ";
        return "unknown";
    }
};

using AllKinds = ::testing::Types<EqKind, DistortionKind, ShaperKind, ReverbKind, PhaserKind, FlangerKind, FilterKind, ClipKind>;
TYPED_TEST_SUITE (StageKind, AllKinds, KindNames);

/** A fresh tree holding the whole layout at its defaults. */
struct Tree
{
    HostlessProcessor processor;
    juce::AudioProcessorValueTreeState state { processor, nullptr, "TEST", skarn::createParameterLayout() };
};
} // namespace

//==============================================================================
TYPED_TEST (StageKind, FullScaleNoiseStaysFiniteAndBoundedAtEveryRateAndFactor)
{
    using Kind = TypeParam;
    constexpr int hostBlock = 512;
    const auto loudest = Kind::loudest();

    for (const double host : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int factor : { 1, 2, 4, 8 })
            for (size_t k = 0; k < loudest.size(); ++k)
            {
                SCOPED_TRACE (testing::Message() << "settings " << k << " at " << host << " x" << factor);
                typename Kind::Stage stage;
                this->configure (stage, loudest[k], host, factor, hostBlock);

                const int n = Kind::sweepSamples (host * factor);
                auto data = seededNoise (2, n, 1.0f, (unsigned) (k + 7 * (size_t) factor));
                for (int start = 0; start < n; start += hostBlock * factor)
                    run (stage, data, start, std::min (hostBlock * factor, n - start));

                const auto [finite, peak] = levelOf (data);
                ASSERT_TRUE (finite);
                EXPECT_LE (peak, Kind::peakLimit (stage, loudest[k]));
                EXPECT_GE (peak, Kind::peakFloor);
            }
}

TYPED_TEST (StageKind, SwitchedOffPassesAudioBitExactAndResumesWhereItStopped)
{
    using Kind = TypeParam;
    // The switched-off block runs longer than eight blocks of the size the
    // stage was prepared for, past any scratch sized from it.
    constexpr int block = 256, offBlock = 8 * block + 1;
    const auto on = Kind::busy();
    auto off = on;
    off.on = false;

    const auto input = seededNoise (2, 2 * block + offBlock, 0.5f, 11);
    auto interrupted = input;
    auto straight = input;

    typename Kind::Stage paused, reference;
    this->configure (paused, on, 48000.0, 1, block);
    this->configure (reference, on, 48000.0, 1, block);

    run (paused, interrupted, 0, block);
    paused.update (off);
    run (paused, interrupted, block, offBlock);
    paused.update (on);
    run (paused, interrupted, block + offBlock, block);

    // The reference never sees the switched-off stretch.
    run (reference, straight, 0, block);
    run (reference, straight, block + offBlock, block);

    EXPECT_EQ (interrupted, straight);
    EXPECT_NE (straight[0][0], input[0][0]) << "the busy settings must change the audio";
}

TYPED_TEST (StageKind, RateChangeLeavesTheStageExactlyLikeAFreshOne)
{
    using Kind = TypeParam;
    constexpr int block = 256;
    const auto s = Kind::busy();

    auto used = [&s] (typename Kind::Stage& stage)
    {
        TestFixture::configure (stage, s, 44100.0, 1, block);
        for (int b = 0; b < 20; ++b)
        {
            auto noise = seededNoise (2, block, 1.0f, (unsigned) b + 10);
            run (stage, noise, 0, block);
        }
    };

    // Output of a stage over silence, then noise: both must agree bit for bit.
    auto outputOf = [] (typename Kind::Stage& stage, int length)
    {
        Audio silence (2, std::vector<float> ((size_t) length, 0.0f));
        auto noise = seededNoise (2, length, 1.0f, 5);
        run (stage, silence, 0, length);
        run (stage, noise, 0, length);
        silence.insert (silence.end(), noise.begin(), noise.end());
        return silence;
    };

    // The same rate again is no change: what the stage holds stays.
    if constexpr (KeepsStateAtItsOwnRate<Kind>::value)
    {
        typename Kind::Stage kept, fresh;
        used (kept);
        kept.setProcessingRate (44100.0);
        kept.update (s);
        this->configure (fresh, s, 44100.0, 1, block);
        EXPECT_NE (outputOf (kept, block), outputOf (fresh, block)) << "the unchanged rate cleared the stage";
    }

    for (const int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (factor);
        typename Kind::Stage changed, fresh;
        used (changed);
        changed.setProcessingRate (44100.0 * factor);
        changed.update (s);
        this->configure (fresh, s, 44100.0, factor, block);
        EXPECT_EQ (outputOf (changed, block * factor), outputOf (fresh, block * factor));
    }
}

TYPED_TEST (StageKind, EveryParameterBindsToItsOwnInstanceWithTheTablesDefaultsAsFallbacks)
{
    using Kind = TypeParam;
    Tree tree;
    std::set<juce::String> askedByAll;

    for (int instance = 1; instance <= pid::instanceCount (Kind::kind); ++instance)
    {
        SCOPED_TRACE (testing::Message() << "instance " << instance);
        std::vector<juce::String> asked;
        typename Kind::Parameters fromTree;
        fromTree.bind ([&] (const juce::String& id)
        {
            asked.push_back (id);
            return tree.state.getRawParameterValue (id);
        }, instance);

        for (const auto& p : Kind::bound (fromTree))
            EXPECT_NE (p.value, nullptr);
        EXPECT_EQ (asked.size(), Kind::bound (fromTree).size());
        for (const auto& id : asked)
            EXPECT_TRUE (askedByAll.insert (id).second) << id << " is bound twice";

        // Nothing bound, and values no reader may pass on, read as the
        // table's defaults for this instance. (A tree holds them only as
        // near as its normalised range rounds, so they are stored as is.)
        std::map<juce::String, std::atomic<float>> tableDefaults;
        for (const auto& id : skarn::pid::layoutIds())
            tableDefaults[id].store (skarn::pid::defaultValueOf (id));
        typename Kind::Parameters atDefaults;
        atDefaults.bind ([&tableDefaults] (const juce::String& id) -> std::atomic<float>*
        {
            const auto it = tableDefaults.find (id);
            return it == tableDefaults.end() ? nullptr : &it->second;
        }, instance);
        const auto defaults = Kind::read (atDefaults);

        typename Kind::Parameters unbound;
        unbound.bind ({}, instance);
        EXPECT_TRUE (TestFixture::same (Kind::read (unbound), defaults)) << "unbound";

        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity() })
        {
            std::map<juce::String, std::atomic<float>> values;
            for (const auto& id : skarn::pid::layoutIds())
                values[id].store (bad);
            typename Kind::Parameters damaged;
            damaged.bind ([&values] (const juce::String& id) -> std::atomic<float>*
            {
                const auto it = values.find (id);
                return it == values.end() ? nullptr : &it->second;
            }, instance);
            EXPECT_TRUE (TestFixture::same (Kind::read (damaged), defaults)) << bad;
        }
    }
}

//==============================================================================
// The kinds that show something of their settings: every display read made
// while the audio thread alternates two settings shows one of them, whole.
template <typename Kind>
class StageDisplay : public StageKind<Kind>
{
};

using DisplayKinds = ::testing::Types<EqKind, DistortionKind, ShaperKind, FilterKind, ClipKind>;
TYPED_TEST_SUITE (StageDisplay, DisplayKinds, KindNames);

TYPED_TEST (StageDisplay, ReadsSeeWholeSettingsWhileTheAudioThreadUpdates)
{
    using Kind = TypeParam;
    const auto a = Kind::displayA(), b = Kind::displayB();

    auto displayOf = [] (const typename Kind::Settings& s)
    {
        typename Kind::Stage stage;
        TestFixture::configure (stage, s, 48000.0, 1, 64);
        return Kind::display (stage);
    };
    const auto expectA = displayOf (a), expectB = displayOf (b);
    ASSERT_NE (expectA, expectB);

    typename Kind::Stage stage;
    this->configure (stage, a, 48000.0, 1, 64);
    const auto count = readWhileSettingsAlternate (stage, a, b, expectA, expectB,
                                                   [&stage] { return Kind::display (stage); }, 5000, 64);
    EXPECT_EQ (count.torn, 0) << "of " << count.reads << " reads";
}
