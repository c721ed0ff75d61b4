/*
 * Checks the clip stage against fixed numbers, from the raw clip curve up to the parameter mapping
 * and the threads that read the display. A settings struct goes in through update, prepare sets
 * the rate and channel count, and process then runs blocks in place. The display reads
 * (compensation, response curve, transfer curve) are checked against chosen points, and one test
 * runs them on a second thread while the audio loop keeps updating the stage. The helpers below
 * build reproducible noise, run it through a stage and compare results bit for bit.
 */
#include "DSP/ClipStage.h"
#include "DSP/ClipTransferCurve.h"
#include "Parameters/ParameterLayout.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <vector>

using skarn::dsp::ClipParameters;
using skarn::dsp::ClipSettings;
using skarn::dsp::ClipStage;

namespace
{
// Used only by the one-pole lowpass reference that MixZeroStillRunsThePostSection rebuilds by
// hand.
constexpr double twoPi = 6.283185307179586;

/** Independent channels of uniform noise in -amplitude..amplitude. */
struct Signal
{
    // One vector per channel, all the same length, so the first channel's size gives the block
    // length.
    std::vector<std::vector<float>> data;

    // The seed is fixed, so two Signals built with the same arguments hold the same samples.
    // Channels draw one after another from a single generator, so each channel holds different
    // noise.
    Signal (int numChannels, int numSamples, float amplitude = 1.0f, unsigned seed = 1)
        : data ((size_t) numChannels, std::vector<float> ((size_t) numSamples))
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        for (auto& ch : data)
            for (auto& s : ch)
                s = dist (rng);
    }

    // Passes pointers into the Signal's own vectors, so the stage rewrites the samples in place.
    // There must be at least one channel, because the sample count is read from data.front().
    void processWith (ClipStage& stage)
    {
        std::vector<float*> pointers;
        for (auto& ch : data)
            pointers.push_back (ch.data());
        stage.process (pointers.data(), (int) pointers.size(), (int) data.front().size());
    }
};

bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
{
    // A byte compare, stricter than ==: it tells 0.0f from -0.0f and treats equal NaN bit patterns
    // as equal.
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// Applies the settings first and then prepares, so the stage is ready to process on return. It
// returns the same stage so a call can be chained.
ClipStage& prepared (ClipStage& stage, const ClipSettings& s, double rate = 44100.0, int channels = 2)
{
    stage.update (s);
    stage.prepare (rate, channels);
    return stage;
}
} // namespace

//==============================================================================
TEST (ClipStageTest, ClipperIsLinearToTheKneeThenBendsShortOfFullScale)
{
    using skarn::dsp::shape::clip;
    // Above the knee the expected values fit 0.7 + 0.3·tanh((x − 0.7)/0.3). For example, clip(1) =
    // 0.7 + 0.3·tanh(1) = 0.7 + 0.22848 = 0.92848, and the curve is odd, so negative inputs mirror
    // it.
    const std::pair<float, float> cases[] = {
        { 0.0f, 0.0f },  { 0.5f, 0.5f },  { -0.5f, -0.5f },
        { 0.7f, 0.7f },  { -0.7f, -0.7f },
        { 1.0f, 0.92848f }, { -1.0f, -0.92848f },
        { 1.99054f, 0.99989f },
    };
    for (const auto& [in, expected] : cases)
        EXPECT_NEAR (clip (in), expected, 1.0e-5f) << "input " << in;

    EXPECT_EQ (clip (0.7f), 0.7f);           // the knee itself passes unchanged
    // Short of full scale while tanhf can still tell; far out, single
    // precision rounds the knee to exactly 1, never beyond.
    EXPECT_LT (clip (2.5f), 1.0f);
    EXPECT_GT (clip (-2.5f), -1.0f);
    // With tanhf saturated, 0.7 + 0.3 rounds to exactly 1 in single precision, and the output
    // never passes 1 however large the input.
    EXPECT_EQ (clip (1000.0f), 1.0f);
    EXPECT_EQ (clip (-1.0e30f), -1.0f);
    EXPECT_NEAR (clip (0.7001f), 0.7001f, 1.0e-6f);   // no step at the knee
}

TEST (ClipStageTest, AutoGainNormalisesAHalfSwingAboveTheBiasPoint)
{
    struct Case { float inputDb, driveDb, symmetry; bool autoGain; float expected; };
    // The compensation is the half swing 0.5 divided by what the clip makes of it after drive. At
    // the defaults, 0.5 · 10^(12/20) = 1.99054 clips to 0.99989, giving 0.5 / 0.99989 = 0.50006.
    // In the last case the expected 0.5 / 0.6 matches a swing from clip(0.4) = 0.4 up to a
    // saturated 1.
    const Case cases[] = {
        { 0.0f, 12.0f, 0.0f, true, 0.50006f },      // defaults: 1.99054 clips to 0.99989
        { 0.0f, 12.0f, 0.0f, false, 1.0f },
        { 0.0f, 0.0f, 0.0f, true, 1.0f },           // 0.5 stays below the knee
        { -200.0f, 0.0f, 0.0f, true, 1.0f },        // no swing left: no division by ~0
        { 0.0f, 60.0f, 1.0f, true, 0.5f / 0.6f },         // saturated: clip reaches 1.0f in single precision
    };

    for (const auto& c : cases)
    {
        // Each case uses a fresh, unprepared stage, because the compensation is read right after
        // update with no prepare or process.
        ClipStage stage;
        ClipSettings s;
        s.inputDb = c.inputDb;
        s.driveDb = c.driveDb;
        s.symmetry = c.symmetry;
        s.autoGain = c.autoGain;
        stage.update (s);
        EXPECT_NEAR (stage.displayState().compensation, c.expected, 2.0e-5f)
            << "in " << c.inputDb << " drive " << c.driveDb << " sym " << c.symmetry;
    }
}

TEST (ClipStageTest, TransferCurveHasNoOffsetAndHoldsHalfSwingAtAnyDrive)
{
    // Reused across cases; clipTransferCurve refills it each time, and the size check confirms it
    // is resized rather than appended to.
    std::vector<float> curve;
    for (const float drive : { 0.0f, 12.0f, 30.0f, 60.0f })
    {
        for (const float symmetry : { -1.0f, 0.0f, 0.6f })
        {
            ClipStage stage;
            ClipSettings s;
            s.driveDb = drive;
            s.symmetry = symmetry;
            stage.update (s);
            skarn::dsp::clipTransferCurve (stage, curve);

            // The grid runs from −1.6 to 1.6 in 129 points, a step of 0.025. So index 64 is x = 0,
            // and index 84 is 64 + 0.5 / 0.025, which is x = 0.5.
            ASSERT_EQ (curve.size(), 129u);
            EXPECT_NEAR (curve[64], 0.0f, 1.0e-6f) << drive << " dB, symmetry " << symmetry;
            EXPECT_NEAR (curve[84], 0.5f, 1.0e-5f) << drive << " dB, symmetry " << symmetry;   // x = 0.5
            // Non-decreasing across the whole grid, for every drive and symmetry tried, including
            // the asymmetric ones.
            for (size_t i = 1; i < curve.size(); ++i)
                EXPECT_GE (curve[i], curve[i - 1]);
        }
    }

    ClipStage dry;
    ClipSettings s;
    s.mix = 0.0f;
    dry.update (s);
    skarn::dsp::clipTransferCurve (dry, curve);
    // With mix at 0 the curve is the input line itself, so its ends are the grid's ends.
    EXPECT_FLOAT_EQ (curve.front(), -1.6f);
    EXPECT_FLOAT_EQ (curve.back(), 1.6f);
}

//==============================================================================
TEST (ClipStageTest, ResponseCurveOfTheFilters)
{
    ClipSettings s;
    s.toneHz = 20.0f;
    s.clipFilterHz = 20000.0f;
    s.lpFilterHz = 20000.0f;
    s.shelfGainDb = 0.0f;

    ClipStage stage;
    std::vector<float> curve;
    stage.update (s);
    stage.readResponseCurve (curve);
    // The curve always has 160 points. Before prepare there are no channels to read filters from,
    // so every point is 0 dB.
    ASSERT_EQ (curve.size(), 160u);
    for (const auto v : curve)
        EXPECT_EQ (v, 0.0f) << "no channels prepared: flat";

    // Prepares at 44.1 kHz in stereo. Only the lowpass near 20 kHz should then shape the response,
    // because the tone is at 20 Hz and the shelf is at 0 dB.
    prepared (stage, s);
    EXPECT_NEAR (stage.responseDbAt (1000.0), -0.03, 0.01);
    EXPECT_NEAR (stage.responseDbAt (10000.0), -0.93, 0.005);
    stage.readResponseCurve (curve);
    EXPECT_NEAR (curve.back(), -1.97, 0.005);   // 19573 Hz

    // The switch does not hide the curve, gains and mix are not part of it.
    s.on = false;
    // The switch, drive, output gain and mix all change here, yet the 10 kHz reading must stay the
    // same.
    s.driveDb = 40.0f;
    s.outputDb = -12.0f;
    s.mix = 0.3f;
    stage.update (s);
    EXPECT_NEAR (stage.responseDbAt (10000.0), -0.93, 0.005);
}

TEST (ClipStageTest, ResponseFrequenciesAreGuarded)
{
    // 0.49 x 44.1 kHz = 21609 Hz: 20 kHz is designed as asked, 30 kHz at the limit.
    auto curveFor = [] (float lpHz, float toneHz)
    {
        ClipSettings s;
        s.lpFilterHz = lpHz;
        s.toneHz = toneHz;
        ClipStage stage;
        prepared (stage, s);
        std::vector<float> curve;
        stage.readResponseCurve (curve);
        return curve;
    };

    // A lowpass above 0.49 × 44.1 kHz gives the same curve as one set right at that limit, while
    // 20 kHz stays below it and is designed as asked.
    EXPECT_EQ (curveFor (30000.0f, 120.0f), curveFor (21609.0f, 120.0f));
    EXPECT_NE (curveFor (20000.0f, 120.0f), curveFor (21609.0f, 120.0f));
    // Tone frequencies at or below 1 Hz give one curve and 2 Hz gives another, so the low end is
    // floored somewhere between the two.
    EXPECT_EQ (curveFor (20000.0f, 0.25f), curveFor (20000.0f, 1.0f));
    EXPECT_NE (curveFor (20000.0f, 2.0f), curveFor (20000.0f, 1.0f));
}

//==============================================================================
TEST (ClipStageTest, ChannelsAreIndependentHoweverTheyArePassed)
{
    ClipSettings s;
    s.symmetry = -0.3f;
    s.shelfGainDb = -4.0f;

    // Reference: every channel of a three-channel block run alone as mono.
    Signal block (3, 700);
    std::vector<std::vector<float>> expected;
    for (int c = 0; c < 3; ++c)
    {
        ClipStage mono;
        prepared (mono, s, 48000.0, 1);
        // A copy, so the block itself stays unprocessed and can later be run through the
        // three-channel stage.
        auto ch = block.data[(size_t) c];
        float* head = ch.data();
        float* tail = ch.data() + 333;
        // 333 + 367 = 700 samples split across two calls must match one uninterrupted run, bit for
        // bit, once compared with the multichannel result.
        mono.process (&head, 1, 333);
        mono.process (&tail, 1, 700 - 333);   // split blocks must join seamlessly
        expected.push_back (ch);
    }

    ClipStage multi;
    // One stage prepared for three channels must give, on each channel, exactly what a separate
    // mono stage gives.
    prepared (multi, s, 48000.0, 3);
    block.processWith (multi);
    for (size_t c = 0; c < 3; ++c)
        EXPECT_TRUE (bitIdentical (block.data[c], expected[c])) << "channel " << c;

    // More channels passed than prepared: the extra one is left alone.
    ClipStage stereo;
    // Prepared for two channels but handed three: the third channel must come back byte for byte
    // unchanged.
    prepared (stereo, s, 48000.0, 2);
    Signal wide (3, 64);
    const auto third = wide.data[2];
    wide.processWith (stereo);
    EXPECT_TRUE (bitIdentical (wide.data[2], third));

    // The same buffer passed as both channels runs through channel 0, then channel 1.
    ClipStage aliased, first, second;
    prepared (aliased, s, 48000.0, 2);
    prepared (first, s, 48000.0, 1);
    prepared (second, s, 48000.0, 1);
    Signal one (1, 128);
    // A copy of the same noise, run through two mono stages one after the other.
    auto serial = one;
    // Both channel pointers alias one buffer, so channel 1 processes what channel 0 has just
    // written. The result must equal two mono stages in series.
    float* twice[] = { one.data[0].data(), one.data[0].data() };
    aliased.process (twice, 2, 128);
    serial.processWith (first);
    serial.processWith (second);
    EXPECT_TRUE (bitIdentical (one.data[0], serial.data[0]));
}

TEST (ClipStageTest, MixZeroStillRunsThePostSection)
{
    ClipSettings s;
    s.mix = 0.0f;
    s.lpFilterHz = 2000.0f;
    s.outputDb = 6.0f;         // shelf at 0 dB is transparent

    ClipStage stage;
    prepared (stage, s);
    Signal sig (1, 512, 0.5f);
    const auto input = sig.data[0];
    sig.processWith (stage);

    // A one-pole lowpass y = (1 − p)·x + p·y, with p = exp(−2π·2000/44100), followed by +6 dB
    // (×1.995). With mix at 0 this is the whole expected path, to within 1e-6.
    const double p = std::exp (-twoPi * 2000.0 / 44100.0);
    const float gain = std::pow (10.0f, 6.0f / 20.0f);
    double state = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
    {
        state = (1.0 - p) * input[i] + p * state;
        ASSERT_NEAR (sig.data[0][i], (float) state * gain, 1.0e-6f) << "sample " << i;
    }
}

TEST (ClipStageTest, SymmetryOffsetIsBlockedFromTheOutput)
{
    ClipSettings s;
    s.symmetry = 1.0f;
    s.toneHz = 20.0f;

    ClipStage stage;
    prepared (stage, s);
    // One second of silence at 44.1 kHz. Any step or offset the blocker let through would show up
    // as a nonzero sample.
    std::vector<float> silence (44100, 0.0f);
    float* p = silence.data();
    stage.process (&p, 1, (int) silence.size());

    // clip(0.4) = 0.4 on silence: the blocker starts where that leaves it,
    // so nothing of it comes out, not even a step at the start.
    for (size_t i = 0; i < silence.size(); ++i)
        ASSERT_EQ (silence[i], 0.0f) << i;
}

TEST (ClipStageTest, RateChangeClearsStateAndRedesigns)
{
    ClipSettings s;
    s.shelfGainDb = 9.0f;
    ClipStage stage;
    prepared (stage, s);

    const float before = stage.responseDbAt (15000.0);
    Signal noise (2, 512);
    noise.processWith (stage);

    // Runs 64 silent samples and sums two of the outputs. A nonzero result means filter state from
    // the noise is still ringing, and zero means the state was cleared.
    auto tailAfter = [] (ClipStage& st)
    {
        Signal silent (2, 64, 0.0f);
        silent.processWith (st);
        return std::fabs (silent.data[0][0]) + std::fabs (silent.data[1][63]);
    };

    // Setting the rate the stage already has keeps the state, so the tail still rings.
    stage.setProcessingRate (44100.0);          // unchanged: state kept
    EXPECT_GT (tailAfter (stage), 0.0f);

    // A new rate clears the state and redesigns the filters, so the 15 kHz response moves by more
    // than 0.05 dB from the value taken at 44.1 kHz.
    stage.setProcessingRate (176400.0);
    EXPECT_EQ (stage.getSampleRate(), 176400.0);
    EXPECT_EQ (tailAfter (stage), 0.0f);
    EXPECT_GT (std::fabs (stage.responseDbAt (15000.0) - before), 0.05f);

    noise.processWith (stage);
    // Reset clears the state as well, even right after the noise has filled it.
    stage.reset();
    EXPECT_EQ (tailAfter (stage), 0.0f);
}

//==============================================================================
TEST (ClipStageTest, ParametersMapWithClampsAndFallBackOneByOne)
{
    std::map<juce::String, std::atomic<float>> values;
    // Returns nullptr for any id not yet in the map. std::map never moves its nodes, so the
    // pointers it hands out stay valid as more entries are added.
    auto lookup = [&values] (const juce::String& id) -> std::atomic<float>*
    {
        const auto it = values.find (id);
        return it == values.end() ? nullptr : &it->second;
    };

    // The global auto gain switch is passed in, not read per stage.
    ClipParameters params;
    // Bound while the map is empty, so every lookup is null and read falls back to the defaults.
    // Only autoGain follows the argument passed to read.
    params.bind (lookup, 3);
    const ClipSettings defaults;
    EXPECT_FALSE (params.read (false).autoGain);
    EXPECT_TRUE (params.read (true).autoGain);

    const std::pair<const char*, float> set[] = {
        { "clip3On", 0.0f },        { "cl3_input", -7.0f },    { "cl3_drive", 75.0f },
        { "cl3_tone", 640.0f },     { "cl3_symmetry", 150.0f }, { "cl3_clipfilter", 3000.0f },
        { "cl3_mix", -5.0f },       { "cl3_shelffreq", 5000.0f }, { "cl3_shelfgain", -3.0f },
        { "cl3_lpfilter", 9000.0f }, { "cl3_output", 2.5f },
    };
    for (const auto& [id, v] : set)
        values[id].store (v);
    // Bound again because the first bind found no entries. The values are now in the map, so this
    // lookup finds them.
    params.bind (lookup, 3);

    const auto r = params.read (true);
    EXPECT_FALSE (r.on);
    EXPECT_EQ (r.inputDb, -7.0f);
    // Out-of-range values are clamped: drive 75 to 60 dB, symmetry 150 to 1, and mix −5 to 0.
    // In-range values pass through unchanged.
    EXPECT_EQ (r.driveDb, 60.0f);
    EXPECT_EQ (r.toneHz, 640.0f);
    EXPECT_EQ (r.symmetry, 1.0f);
    EXPECT_EQ (r.clipFilterHz, 3000.0f);
    EXPECT_EQ (r.mix, 0.0f);
    EXPECT_EQ (r.shelfFreq, 5000.0f);
    EXPECT_EQ (r.shelfGainDb, -3.0f);
    EXPECT_EQ (r.lpFilterHz, 9000.0f);
    EXPECT_EQ (r.outputDb, 2.5f);

    // Non-finite values fall back one by one.
    values["cl3_drive"].store (std::numeric_limits<float>::quiet_NaN());
    // An infinite symmetry falls back to the default 0 rather than being clamped to 1. A NaN on
    // the switch falls back to on.
    values["cl3_symmetry"].store (std::numeric_limits<float>::infinity());
    values["clip3On"].store (std::numeric_limits<float>::quiet_NaN());
    const auto damaged = params.read (true);
    EXPECT_EQ (damaged.driveDb, defaults.driveDb);
    EXPECT_EQ (damaged.symmetry, 0.0f);
    EXPECT_TRUE (damaged.on);
}

//==============================================================================
// Display reads on one thread while the audio thread updates and processes.
TEST (ClipStageTest, DisplayReadsRunBesideTheAudioThread)
{
    ClipStage stage;
    prepared (stage, ClipSettings {}, 48000.0);

    std::atomic<bool> done { false };
    std::atomic<bool> badValue { false };

    // Reads both display curves in a loop until the audio loop finishes. A response below −60 dB
    // or any non-finite value counts as a failure.
    std::thread reader ([&]
    {
        std::vector<float> curve, transfer;
        while (! done.load())
        {
            stage.readResponseCurve (curve);
            skarn::dsp::clipTransferCurve (stage, transfer);
            for (const auto v : curve)
                if (! std::isfinite (v) || v < -60.0f)
                    badValue = true;
            for (const auto v : transfer)
                if (! std::isfinite (v))
                    badValue = true;
        }
    });

    Signal block (2, 128);
    ClipSettings s;
    for (int i = 0; i < 3000; ++i)
    {
        // Sweeps tone, shelf gain, drive and mix through different cycles on every block, so
        // updates land while the reader is mid-read.
        s.toneHz = 20.0f + (float) (i % 50) * 30.0f;
        s.shelfGainDb = (float) (i % 13) - 6.0f;
        s.driveDb = (float) (i % 60);
        s.mix = (float) (i % 11) * 0.1f;
        stage.update (s);
        block.processWith (stage);
        // Every 500 blocks the rate changes, to 96 kHz at multiples of 1000 and to 48 kHz
        // otherwise, so redesigns and state clears also overlap the reader.
        if (i % 500 == 0)
            stage.setProcessingRate (i % 1000 == 0 ? 96000.0 : 48000.0);
    }

    done = true;
    reader.join();
    EXPECT_FALSE (badValue.load());
}
