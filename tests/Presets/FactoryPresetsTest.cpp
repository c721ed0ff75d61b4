/*
 * Checks the factory presets built from the recipe table. The list is Init followed by one preset
 * per recipe, and each recipe expands into 18 common settings followed by extra blocks chosen by
 * the stage names in its chain and by its reverb mix; every setting must fit its parameter's
 * range. The second half renders a synthetic kick through each preset in a fresh processor at 44.1
 * and 48 kHz and measures loudness, crest, spectral shape and reverb tail. It then requires each
 * preset's nearest neighbour in that feature space to sit at least a fixed distance away. The
 * block constants and joined build the expected extras in the order expansion appends them.
 */
#include "Engine/ChainOrder.h"
#include "Presets/FactoryPresets.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

using namespace morkhaal::test;
using skarn::FactoryPreset;
using skarn::PresetSetting;

namespace
{
// Throws instead of returning null, so a renamed preset fails its test with the missing name in
// the message.
const FactoryPreset& factory (const char* name)
{
    const auto* preset = skarn::findFactory (name);
    if (preset == nullptr)
        throw std::runtime_error (std::string ("no factory preset ") + name);
    return *preset;
}

std::vector<PresetSetting> tail (const std::vector<PresetSetting>& settings, size_t from)
{
    // from is clamped to the size, so a vector shorter than the expected 18 common settings gives
    // an empty tail instead of an iterator past the end.
    return { settings.begin() + (std::ptrdiff_t) std::min (from, settings.size()), settings.end() };
}

void expectSettings (const std::vector<PresetSetting>& actual, const std::vector<PresetSetting>& expected, const juce::String& context)
{
    // An ASSERT inside a void helper returns from the helper only; here it keeps the index loop
    // from running past the shorter vector while the calling test goes on.
    ASSERT_EQ (actual.size(), expected.size()) << context;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (actual[i].id, expected[i].id) << context << " setting " << i;
        EXPECT_FLOAT_EQ (actual[i].value, expected[i].value) << context << " " << expected[i].id;
    }
}

// Each block is the extra settings one chain token adds, in the order expansion writes them;
// reverb2's block also switches that stage on.
const std::vector<PresetSetting> dist3Block { { "ds3_type", 1 }, { "ds3_drive", 55 }, { "ds3_bias", 10 }, { "ds3_out", -2 } };
const std::vector<PresetSetting> dist4Block { { "ds4_type", 5 }, { "ds4_drive", 45 }, { "ds4_tone", 20 }, { "ds4_out", -2 } };
const std::vector<PresetSetting> shaper2Block { { "ws2_type", 6 }, { "ws2_amount", 35 }, { "ws2_harmonics", 65 }, { "ws2_mix", 70 } };
const std::vector<PresetSetting> shaper3Block { { "ws3_type", 2 }, { "ws3_amount", 30 }, { "ws3_harmonics", 55 }, { "ws3_mix", 65 } };
const std::vector<PresetSetting> reverb2Block { { "reverb2On", 1 }, { "rv2_size", 75 }, { "rv2_decay", 3 },
                                                { "rv2_predelay", 45 }, { "rv2_highcut", 4000 }, { "rv2_mix", 16 } };
const std::vector<PresetSetting> eq5Block { { "eq5_b1_freq", 420 }, { "eq5_b1_gain", -7 }, { "eq5_b1_q", 1.1f },
                                            { "eq5_b2_freq", 1800 }, { "eq5_b2_gain", 4 } };
const std::vector<PresetSetting> flanger1Block { { "fl1_delay", 1.8f }, { "fl1_rate", 0.2f }, { "fl1_depth", 45 },
                                                 { "fl1_feedback", 60 }, { "fl1_mix", 40 } };
const std::vector<PresetSetting> filter1Block { { "ft1_type", 0 }, { "ft1_cutoff", 7000 }, { "ft1_slope", 1 },
                                                { "ft1_resonance", 40 }, { "ft1_drive", 35 } };
const std::vector<PresetSetting> clip1Block { { "cl1_drive", 24 }, { "cl1_tone", 220 }, { "cl1_symmetry", 20 },
                                              { "cl1_clipfilter", 5000 }, { "cl1_shelffreq", 9000 },
                                              { "cl1_shelfgain", 4 }, { "cl1_lpfilter", 18000 } };

// Concatenates the blocks in argument order, which is the order the expected results list them in.
std::vector<PresetSetting> joined (std::initializer_list<std::vector<PresetSetting>> blocks)
{
    std::vector<PresetSetting> all;
    for (const auto& b : blocks)
        all.insert (all.end(), b.begin(), b.end());
    return all;
}
} // namespace

//==============================================================================
TEST (FactoryPresets, ListIsInitThenEveryRecipeBuiltOnce)
{
    const auto& list = skarn::factoryPresets();
    // 82 is Init plus one preset per recipe, with the last recipe's preset at index 81.
    ASSERT_EQ (list.size(), 82u);
    // The same address on a second call shows the list is built once and then kept.
    EXPECT_EQ (&list, &skarn::factoryPresets());

    EXPECT_EQ (list[0].name, "Init");
    EXPECT_TRUE (list[0].settings.empty());
    EXPECT_TRUE (list[0].chain.isEmpty());

    std::set<juce::String> names;
    for (size_t i = 0; i < list.size(); ++i)
    {
        EXPECT_EQ (list[i].category, "presets") << list[i].name;
        if (i > 0)
        {
            // Preset i comes from recipe i - 1, because Init takes index 0.
            EXPECT_EQ (list[i].name, juce::String (skarn::recipes[i - 1].name));
        }
        EXPECT_TRUE (names.insert (list[i].name).second) << "duplicate " << list[i].name;
        // findFactory must return a pointer into this list, not a pointer to a copy.
        EXPECT_EQ (skarn::findFactory (list[i].name), &list[i]);
    }

    EXPECT_EQ (list[1].name, "Straight Up");
    EXPECT_EQ (list[81].name, "The End");

    // Lookup is exact: a change of case, a leading or trailing space, an empty name or an extra
    // character all miss.
    for (const char* near : { "init", "INIT", " Init", "Init ", "Straight up", "", "The End." })
        EXPECT_EQ (skarn::findFactory (near), nullptr) << '"' << near << '"';
}

TEST (FactoryPresets, StraightUpExpandsTheCommonColumnsInOrder)
{
    const auto& p = factory ("Straight Up");
    // The 18 common settings come one per recipe column in a fixed order ending with oversample;
    // ws1_type sits at index 11, which a later test relies on.
    expectSettings (p.settings,
                    { { "eq1_hp_freq", 28 }, { "eq1_hp_slope", 2 }, { "eq1_b1_freq", 55 }, { "eq1_b1_gain", 3 },
                      { "eq1_b1_q", 0.9f }, { "ds1_type", 2 }, { "ds1_drive", 38 }, { "ds1_bias", 0 },
                      { "ds1_tone", 0 }, { "ds2_type", 0 }, { "ds2_drive", 22 }, { "ws1_type", 0 },
                      { "ws1_amount", 20 }, { "ws1_harmonics", 45 }, { "eq3_b4_freq", 3200 },
                      { "eq3_b4_gain", 3 }, { "eq3_b4_q", 1.2f }, { "oversample", 2 } },
                    p.name);
    // Chain positions follow the stage catalogue: 0 to 6 are eq1, dist1, eq2, dist2, eq3, shaper1
    // and eq4.
    EXPECT_EQ (p.chain, "0,1,2,3,4,5,6");
}

TEST (FactoryPresets, ChainsAndExtrasOfTellingPresets)
{
    const struct
    {
        const char* name;
        size_t numSettings;
        const char* chain;
        // Compared against everything from index 18 onward, as taken by tail.
        std::vector<PresetSetting> afterCommon;  // everything past the 18 common settings
    } cases[] {
        // No shaper in the chain, yet the shaper columns are still written.
        { "Warm Body", 18, "0,1,2,3,4,6", {} },
        { "Tight Snap", 18, "0,1,2,5,4,3,6", {} },
        { "Distorted Love", 20, "0,1,2,3,4,5,6,20", { { "reverb1On", 1 }, { "rv1_mix", 14 } } },
        { "Cathedral", 26, "0,1,2,4,6,20,21", joined ({ { { "reverb1On", 1 }, { "rv1_mix", 40 } }, reverb2Block }) },
        // reverb1 in the chain with a mix of 0: in place, but left switched off.
        { "Chebyshev Ring", 18, "0,1,2,4,5,6,20", {} },
        { "Hardcore", 25, "0,1,2,28,4,5,6", clip1Block },
        { "Overkill", 34, "0,1,2,3,11,12,4,5,17,18,6", joined ({ dist3Block, dist4Block, shaper2Block, shaper3Block }) },
        { "The End", 34, "0,1,2,3,11,12,4,5,17,18,6", joined ({ dist3Block, dist4Block, shaper2Block, shaper3Block }) },
        // A small speaker torn and rattling: the low end gone with a honk in
        // the middle (eq5), a buzzing comb (flanger1), the top rolled off (filter1).
        { "Broken Speaker", 33, "0,1,2,7,3,24,4,5,26,6", joined ({ eq5Block, flanger1Block, filter1Block }) },
        // A chain written without reverb1 still gets it when the mix asks for it.
        { "Melodic Glue", 20, "0,1,2,4,20", { { "reverb1On", 1 }, { "rv1_mix", 22 } } },
    };

    // Worked example: Hardcore's chain holds position 28, clip1, which adds clip1Block's seven
    // settings, so it has 18 + 7 = 25 in all.
    for (const auto& c : cases)
    {
        const auto& p = factory (c.name);
        EXPECT_EQ (p.settings.size(), c.numSettings) << c.name;
        EXPECT_EQ (p.chain, c.chain) << c.name;
        ASSERT_GE (p.settings.size(), 18u);
        expectSettings (tail (p.settings, 18), c.afterCommon, c.name);
        // ws1_type stays at index 11 even for Warm Body, whose chain leaves out position 5,
        // shaper1.
        EXPECT_EQ (p.settings[11].id, "ws1_type") << c.name;
    }
}

TEST (FactoryPresets, ChainExtrasMatchWholeTokensExactlyInBlockOrder)
{
    const struct
    {
        juce::StringArray tokens;
        std::vector<PresetSetting> expected;
    } cases[] {
        // Block order, not token order.
        { { "reverb2", "shaper3", "dist3" }, joined ({ dist3Block, shaper3Block, reverb2Block }) },
        { { "eq5", "eq6" }, { { "eq5_b1_freq", 420 }, { "eq5_b1_gain", -7 }, { "eq5_b1_q", 1.1f },
                              { "eq5_b2_freq", 1800 }, { "eq5_b2_gain", 4 }, { "eq6_b1_freq", 5000 },
                              { "eq6_b1_gain", 6 }, { "eq6_b1_q", 0.8f }, { "eq6_b2_freq", 900 },
                              { "eq6_b2_gain", -4 } } },
        { { "phaser1", "flanger1", "filter1" }, { { "ph1_centre", 900 }, { "ph1_rate", 0.25f }, { "ph1_depth", 70 },
                                                  { "ph1_feedback", -55 }, { "ph1_mix", 45 }, { "fl1_delay", 1.8f },
                                                  { "fl1_rate", 0.2f }, { "fl1_depth", 45 }, { "fl1_feedback", 60 },
                                                  { "fl1_mix", 40 }, { "ft1_type", 0 }, { "ft1_cutoff", 7000 },
                                                  { "ft1_slope", 1 }, { "ft1_resonance", 40 }, { "ft1_drive", 35 } } },
        { { "dist5", "dist6", "shaper4" }, { { "ds5_type", 8 }, { "ds5_drive", 40 }, { "ds5_out", -1 },
                                             { "ds6_type", 3 }, { "ds6_drive", 50 }, { "ds6_bias", 25 },
                                             { "ws4_type", 1 }, { "ws4_amount", 25 }, { "ws4_harmonics", 60 },
                                             { "ws4_mix", 55 } } },
        // The default stages, spares without a block, and near misses add nothing.
        { { "eq1", "dist1", "shaper1", "reverb1", "dist7", "clip2", "Dist3", " dist3", "dist3 ", "dist", "clip1x" }, {} },
    };

    for (const auto& c : cases)
    {
        // Starts with one setting so the test can see that extras are appended after it rather
        // than replacing it.
        std::vector<PresetSetting> settings { { "inputGain", 1.0f } };
        skarn::addChainExtras (c.tokens, settings);
        ASSERT_FALSE (settings.empty());
        EXPECT_EQ (settings.front().id, "inputGain") << "extras append, never replace";
        // The tokens are joined with bars for the failure message, because a token may itself hold
        // spaces.
        expectSettings (tail (settings, 1), c.expected, c.tokens.joinIntoString ("|"));
    }
}

TEST (FactoryPresets, ExpansionSplitsAtSpacesAndCommasAndSkipsUnknownStages)
{
    // Copies the first recipe so every other column keeps a valid value, then changes only the
    // chain and the reverb mix.
    skarn::Recipe r = skarn::recipes[0];
    r.chain = " eq1,,dist1  DIST3 , shaper2,\tdist4,nonsense\treverb2 ";
    r.reverb1Mix = 20.0f;

    // Splitting at spaces and commas gives eq1, dist1, DIST3, shaper2, "\tdist4" and
    // "nonsense\treverb2"; trimmed and lower-cased, the first five map to 0, 1, 11, 17 and 12, the
    // last names no stage and is skipped, and reverb1 (20) is appended because of its mix of 20.
    const auto p = skarn::expandRecipe (r);
    // The chain trims and lower-cases each token, the extras take only exact
    // ones; a tab is no separator, so the last token names nothing; reverb1
    // joins because of its mix.
    EXPECT_EQ (p.chain, "0,1,11,17,12,20");
    // The reverb1 pair comes before shaper2's block. DIST3 and "\tdist4" add no block, because
    // extras match tokens exactly, even though the chain accepts both.
    expectSettings (tail (p.settings, 18), joined ({ { { "reverb1On", 1 }, { "rv1_mix", 20 } }, shaper2Block }), "hand-made row");
}

TEST (FactoryPresets, EverySettingNamesAParameterWithinItsRange)
{
    MorkhaalAudioProcessor processor;

    for (const auto& preset : skarn::factoryPresets())
    {
        std::set<juce::String> seen;
        for (const auto& s : preset.settings)
        {
            // RangedAudioParameter covers floats, choices and toggles, so one range check serves
            // all three; a choice's value is its index, so it must lie between 0 and the last
            // index.
            auto* param = dynamic_cast<juce::RangedAudioParameter*> (processor.parameters.getParameter (s.id));
            ASSERT_NE (param, nullptr) << preset.name << ": " << s.id;
            const auto& range = param->getNormalisableRange();
            EXPECT_GE (s.value, range.start) << preset.name << ": " << s.id;
            EXPECT_LE (s.value, range.end) << preset.name << ": " << s.id;
            EXPECT_TRUE (seen.insert (s.id).second) << preset.name << " sets " << s.id << " twice";
        }

        // Already in the normal form a chain takes, so loading it changes nothing.
        if (preset.chain.isNotEmpty())
        {
            // Parsing and printing the chain back must give the same text, so loading a factory
            // chain leaves it exactly as written.
            EXPECT_EQ (skarn::chainOrderToText (skarn::parseChainOrder (preset.chain)), preset.chain) << preset.name;
        }
    }
}

TEST (FactoryPresets, RecipeColumnsStayWithinTheirBounds)
{
    using R = skarn::Recipe;
    // Pointers to members let one loop check each numeric column of every recipe against its
    // bounds.
    const struct
    {
        const char* column;
        float R::*field;
        float lo, hi;
    } floats[] {
        { "dist 1 drive", &R::dist1Drive, 12, 100 }, { "dist 1 bias", &R::dist1Bias, -60, 70 },
        { "dist 1 tone", &R::dist1Tone, -70, 70 },   { "dist 2 drive", &R::dist2Drive, 8, 90 },
        { "shaper amount", &R::shaper1Amount, 6, 80 }, { "shaper harmonics", &R::shaper1Harmonics, 25, 85 },
        { "high-pass", &R::eq1HighPass, 22, 60 },    { "low boost", &R::lowBoost, -10, 12 },
        { "presence gain", &R::presenceGain, -8, 14 }, { "presence freq", &R::presenceFreq, 1400, 7000 },
    };
    const struct
    {
        const char* column;
        int R::*field;
        int lo, hi;
    } ints[] {
        { "dist 1 type", &R::dist1Type, 1, 9 }, { "dist 2 type", &R::dist2Type, 0, 9 },
        { "shaper type", &R::shaper1Type, 0, 6 }, { "oversampling", &R::oversampling, 1, 3 },
    };

    // Only these six recipes carry a reverb1 mix, and every other recipe must hold exactly 0.
    const std::map<juce::String, float> reverbMixes { { "Distorted Love", 14 }, { "Euphoric", 18 }, { "Melodic Glue", 22 },
                                                      { "Long Tail", 26 },      { "Hall Of Pain", 30 }, { "Cathedral", 40 } };
    std::map<int, int> oversamplingCounts;

    for (const auto& r : skarn::recipes)
    {
        for (const auto& c : floats)
        {
            EXPECT_GE (r.*c.field, c.lo) << r.name << ": " << c.column;
            EXPECT_LE (r.*c.field, c.hi) << r.name << ": " << c.column;
        }
        for (const auto& c : ints)
        {
            EXPECT_GE (r.*c.field, c.lo) << r.name << ": " << c.column;
            EXPECT_LE (r.*c.field, c.hi) << r.name << ": " << c.column;
        }

        const auto mix = reverbMixes.find (r.name);
        EXPECT_FLOAT_EQ (r.reverb1Mix, mix == reverbMixes.end() ? 0.0f : mix->second) << r.name;
        ++oversamplingCounts[r.oversampling];
    }

    // 58 + 20 + 3 = 81, one per recipe, so together with the 1-to-3 bound above no recipe holds
    // any other oversampling value.
    EXPECT_EQ (oversamplingCounts[3], 58);
    EXPECT_EQ (oversamplingCounts[2], 20);
    EXPECT_EQ (oversamplingCounts[1], 3);
}

//==============================================================================
namespace
{
constexpr int renderBlock = 512;
constexpr double kickSeconds = 0.35;
constexpr double renderSeconds = 0.5;  // the rest shows what the reverbs leave
// -0.3 dB as a linear gain is 10^(-0.015) ≈ 0.966, the same value as the ceiling parameter's
// default in decibels.
const float ceilingGain = std::pow (10.0f, -0.3f / 20.0f);

/** A synthetic kick: a sine swept from about 150 Hz down to 50 Hz under an
    exponential decay, plus a short noise click for the beater. */
juce::AudioBuffer<float> makeKick (double rate)
{
    // The buffer is 0.5 s long, but only the first 0.35 s holds the kick, and clear leaves the
    // rest silent for the tail measurement; at 48 kHz that is 24000 samples with the kick in the
    // first 16800.
    const auto length = (int) (renderSeconds * rate);
    juce::AudioBuffer<float> kick (2, length);
    kick.clear();
    // A fixed seed means every run renders the same click.
    juce::Random noise (7);

    for (int i = 0; i < (int) (kickSeconds * rate); ++i)
    {
        const double t = i / rate;
        // The phase is the integral of a frequency of 50 + 100·e^(−t/0.035) Hz: 150 Hz at t = 0,
        // falling toward 50 Hz within a few tens of milliseconds.
        const double phase = juce::MathConstants<double>::twoPi * (50.0 * t + 100.0 * 0.035 * (1.0 - std::exp (-t / 0.035)));
        // Ramps linearly to zero over the last 10 ms of the kick so it ends without a step.
        const double fade = juce::jmin (1.0, (kickSeconds - t) / 0.01);
        const double body = 0.5 * std::exp (-t / 0.15) * std::sin (phase);
        const double click = 0.15 * std::exp (-t / 0.0015) * (noise.nextDouble() * 2.0 - 1.0);
        const auto sample = (float) (fade * (body + click));
        kick.setSample (0, i, sample);
        kick.setSample (1, i, sample);
    }
    return kick;
}

/** Loads a factory preset into a fresh processor the way the preset store
    does: every listed value through its parameter's range, then the chain. */
void apply (MorkhaalAudioProcessor& p, const FactoryPreset& preset)
{
    for (const auto& s : preset.settings)
        setParam (p, s.id, s.value);

    // Init has an empty chain, so it resets to the default order.
    if (preset.chain.isNotEmpty())
        p.setChainOrder (preset.chain);
    else
        p.resetChainOrder();
}

juce::AudioBuffer<float> render (const FactoryPreset& preset, const juce::AudioBuffer<float>& kick, double rate)
{
    MorkhaalAudioProcessor p;
    apply (p, preset);
    p.prepareToPlay (rate, renderBlock);

    // Starts as a copy of the kick and is overwritten block by block with the processed audio.
    juce::AudioBuffer<float> out (kick);
    juce::AudioBuffer<float> block (2, renderBlock);
    for (int start = 0; start < out.getNumSamples(); start += renderBlock)
    {
        // The last block can be shorter: at 48 kHz, 24000 samples leave 448 after 46 full blocks
        // of 512.
        const auto n = juce::jmin (renderBlock, out.getNumSamples() - start);
        // Passing avoidReallocating keeps the block's memory when it shrinks for that last,
        // shorter block.
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, out, c, start, n);
        process (p, block);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, start, block, c, 0, n);
    }
    return out;
}

/** What the ear tells kicks apart by: loudness, punch against body, where the
    energy sits in the spectrum, and how much is left after the kick. */
struct Features
{
    static constexpr int numBands = 5;

    float peakDb = 0, rmsDb = 0, crestDb = 0;
    float centroidOctaves = 0;            // log2 (centroid / 1 kHz)
    // Each band is in dB relative to the total energy over all bins; the band edges are set in
    // measure.
    std::array<float, numBands> bandDb {};  // share of the energy per band
    float tailDb = 0;                     // energy well after the kick against the kick's
};

// Power is floored at 1e-12, so silence reads -120 dB instead of minus infinity.
float toDb (double power) { return (float) (10.0 * std::log10 (juce::jmax (power, 1.0e-12))); }

Features measure (const juce::AudioBuffer<float>& out, double rate)
{
    Features f;
    // Only channel 0 is measured.
    const auto* x = out.getReadPointer (0);
    const auto n = out.getNumSamples();
    const auto kickEnd = (int) (kickSeconds * rate);
    // The tail starts a little after the kick, once the distortions' own
    // ringing has died away, so it holds what the reverbs add.
    const auto tailStart = (int) ((kickSeconds + 0.1) * rate);

    double peak = 0, kickEnergy = 0, tailEnergy = 0;
    for (int i = 0; i < n; ++i)
    {
        const auto e = (double) x[i] * x[i];
        peak = juce::jmax (peak, (double) std::abs (x[i]));
        if (i < kickEnd)
            kickEnergy += e;
        else if (i >= tailStart)
            tailEnergy += e;
    }
    f.peakDb = toDb (peak * peak);
    // The RMS covers only the kick's span, so the silence after it does not lower the figure.
    f.rmsDb = toDb (kickEnergy / kickEnd);
    f.crestDb = f.peakDb - f.rmsDb;
    // The tail energy is taken relative to the kick's energy and floored at -90 dB, so a preset
    // with no tail reads -90.
    f.tailDb = juce::jmax (-90.0f, toDb (tailEnergy / juce::jmax (kickEnergy, 1.0e-12)));

    // Welch: averaged power spectra of half-overlapping Hann frames.
    constexpr int order = 12, size = 1 << order;
    // Frames are 4096 points long and step by 2048: at 48 kHz the 24000 samples give 10 frames
    // with bins about 11.7 Hz apart, and any samples after the last whole frame are not analysed.
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<double> power (size / 2, 0.0);
    // JUCE's frequency-only transform needs a buffer twice the FFT size; it is zeroed for each
    // frame because the transform writes to the whole of it.
    std::vector<float> frame (2 * size);
    for (int start = 0; start + size <= n; start += size / 2)
    {
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy (x + start, x + start + size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), size);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (int k = 0; k < size / 2; ++k)
            power[(size_t) k] += (double) frame[(size_t) k] * frame[(size_t) k];
    }

    const double edges[] { 0, 120, 500, 2000, 6000, 1.0e9 };
    std::array<double, Features::numBands> bands {};
    double total = 0, weighted = 0;
    // Bin 0, the DC level, is left out of every sum. The power is never scaled, because only
    // ratios of it are used.
    for (int k = 1; k < size / 2; ++k)
    {
        const auto hz = k * rate / size;
        const auto pk = power[(size_t) k];
        total += pk;
        weighted += pk * hz;
        for (int b = 0; b < Features::numBands; ++b)
            if (hz >= edges[b] && hz < edges[b + 1])
                bands[(size_t) b] += pk;
    }
    // The centroid is floored at 1 Hz before the log, so a silent output gives log2(0.001) ≈ -10
    // octaves instead of NaN.
    f.centroidOctaves = (float) std::log2 (juce::jmax (weighted / juce::jmax (total, 1.0e-12), 1.0) / 1000.0);
    for (int b = 0; b < Features::numBands; ++b)
        f.bandDb[(size_t) b] = juce::jmax (-90.0f, toDb (bands[(size_t) b] / juce::jmax (total, 1.0e-12)));
    return f;
}

/** Each feature over roughly the smallest difference a listener notices on
    a kick, so a distance of 1 is about one just-noticeable step. */
float distance (const Features& a, const Features& b)
{
    // Each difference is divided by its step before squaring: 1 dB of RMS counts as 1, and so do
    // 0.15 octave of centroid and 3 dB of tail. Peak is not used on its own and enters only
    // through crest.
    const auto sq = [] (float d, float jnd) { return (d / jnd) * (d / jnd); };
    float sum = sq (a.rmsDb - b.rmsDb, 1.0f) + sq (a.crestDb - b.crestDb, 1.0f)
              + sq (a.centroidOctaves - b.centroidOctaves, 0.15f) + sq (a.tailDb - b.tailDb, 3.0f);
    for (int k = 0; k < Features::numBands; ++k)
        sum += sq (a.bandDb[(size_t) k] - b.bandDb[(size_t) k], 1.5f);
    return std::sqrt (sum);
}

void print (const juce::String& name, const Features& f)
{
    std::cout << std::left << std::setw (18) << name << std::right << std::fixed << std::setprecision (1)
              << " peak " << std::setw (5) << f.peakDb << " rms " << std::setw (6) << f.rmsDb
              << " crest " << std::setw (5) << f.crestDb << " cent " << std::setw (6) << std::setprecision (2)
              << 1000.0 * std::exp2 (f.centroidOctaves) << std::setprecision (1) << " bands";
    for (auto b : f.bandDb)
        std::cout << ' ' << std::setw (6) << b;
    std::cout << " tail " << std::setw (6) << f.tailDb << '\n';
}
} // namespace

// Voicing aid: MORKHAAL_PRINT_PRESET_FEATURES=1 prints every preset's
// measurements and its nearest neighbour.
TEST (FactoryPresetSound, EveryPresetRendersAKickCleanlyAndSoundsUnlikeTheOthers)
{
    // The closest pair is Init and Straight Up, the fresh sound with a little
    // low and presence lift (about two steps apart); every voiced pair sits
    // further apart than that.
    constexpr float minimumDistance = 1.5f;
    const bool printing = std::getenv ("MORKHAAL_PRINT_PRESET_FEATURES") != nullptr;
    const auto& list = skarn::factoryPresets();

    for (const double rate : { 44100.0, 48000.0 })
    {
        const auto kick = makeKick (rate);
        std::vector<Features> features;

        for (const auto& preset : list)
        {
            const auto out = render (preset, kick, rate);
            bool finite = true;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    finite = finite && std::isfinite (out.getSample (c, i));
            // Stops at the first preset whose output holds a NaN or an infinity, before measure
            // would take those values in.
            ASSERT_TRUE (finite) << preset.name << " at " << rate;
            // Checks the peak of channel 0 against the output ceiling.
            EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), ceilingGain) << preset.name << " at " << rate;
            features.push_back (measure (out, rate));
        }

        for (size_t i = 0; i < list.size(); ++i)
        {
            // The first candidate is always some preset other than i, so a preset is never its own
            // nearest neighbour.
            size_t nearest = i == 0 ? 1 : 0;
            for (size_t j = 0; j < list.size(); ++j)
                if (j != i && distance (features[i], features[j]) < distance (features[i], features[nearest]))
                    nearest = j;

            const auto d = distance (features[i], features[nearest]);
            if (printing)
            {
                print (list[i].name, features[i]);
                std::cout << "    nearest " << list[nearest].name << " at " << d << '\n';
            }
            // The check runs from each preset's side, so a pair that is too close is reported
            // twice, once under each name.
            EXPECT_GE (d, minimumDistance) << list[i].name << " sounds like " << list[nearest].name << " at " << rate;
        }
    }
}
