/*
 * Builds the plug-in's parameter layout into a value tree on a processor with no host, then checks
 * it against the layout table: the number of parameters of each type, their order, host names,
 * defaults, ranges, skews, labels and choice lists. The tree adds every parameter to the fixture's
 * processor, so builtIds reads the order a host sees, while rawValue and floatParam reach values
 * and ranges by id. A second group checks that the slider, combo and toggle relay lists split the
 * layout by type and keep their own order. The last test walks describeLayout against the built
 * parameters one by one.
 */
#include "Parameters/Params.h"
#include "HostlessProcessor.h"
#include "Parameters/ParameterLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace pid = skarn::pid;

using morkhaal::test::HostlessProcessor;

namespace
{
// Pairs a position in an id list with the id expected there, so an order check can name a few
// anchor positions instead of every entry.
struct IdAt
{
    int index;
    const char* id;
};

// The tree keeps values in normalised form, so a default reads back within a
// rounding step of the declared one rather than bit for bit.
void expectValue (float actual, float expected)
{
    // The tolerance is relative above a magnitude of 1 and absolute below it: an expected 20000
    // allows 0.2, while an expected 0 or 0.5 allows 1e-5.
    EXPECT_NEAR (actual, expected, 1.0e-5f * std::max (1.0f, std::abs (expected)));
}

// juce::StringArray's operator[] returns an empty string for an index out of range, so a list that
// is too short fails the comparison instead of reading past its end.
void expectIdsAt (const juce::StringArray& ids, std::initializer_list<IdAt> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (ids[c.index], juce::String (c.id)) << "at " << c.index;
}

class ParameterLayoutTest : public ::testing::Test
{
protected:
    // Declared before tree, so it is constructed first; the tree's constructor then adds each
    // parameter of the layout to this processor, which is where builtIds reads them.
    HostlessProcessor processor;
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "TEST", skarn::createParameterLayout() };

    // Lists the ids in the processor's own parameter order, which is the order a host sees; the
    // reference cast throws std::bad_cast for any parameter that carries no id.
    juce::StringArray builtIds() const
    {
        juce::StringArray ids;
        for (auto* p : processor.getParameters())
            ids.add (dynamic_cast<juce::AudioProcessorParameterWithID&> (*p).paramID);
        return ids;
    }

    float rawValue (const juce::String& id) const
    {
        auto* value = tree.getRawParameterValue (id);
        EXPECT_NE (value, nullptr) << id;
        // A missing id records one failure here and then yields NaN, which also fails any numeric
        // comparison the caller makes, instead of dereferencing null.
        return value != nullptr ? value->load() : std::nanf ("");
    }

    const juce::AudioParameterFloat& floatParam (const juce::String& id) const
    {
        // Throws instead of returning a null reference; gtest catches the exception and fails the
        // test with the id in its message.
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (tree.getParameter (id));
        if (p == nullptr)
            throw std::runtime_error ("no float parameter " + id.toStdString());
        return *p;
    }
};
} // namespace

//==============================================================================
TEST_F (ParameterLayoutTest, HasEveryParameterOnceSplitByType)
{
    // Each parameter adds one to the count of every cast that succeeds; since 348 + 83 + 97 = 528,
    // the three counts together cover the whole layout.
    int floats = 0, choices = 0, toggles = 0;

    for (auto* p : processor.getParameters())
    {
        floats  += dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr ? 1 : 0;
        choices += dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr ? 1 : 0;
        toggles += dynamic_cast<juce::AudioParameterBool*> (p) != nullptr ? 1 : 0;
    }

    const auto ids = builtIds();
    // The count the table derives, pinned: saved sessions hold one record
    // per parameter, so a change here must be deliberate.
    static_assert (skarn::pid::numParameters == 528);
    EXPECT_EQ (ids.size(), skarn::pid::numParameters);
    // A set drops duplicates, so its size equals the count only when every id is unique.
    EXPECT_EQ (std::set<juce::String> (ids.begin(), ids.end()).size(), (size_t) skarn::pid::numParameters);
    EXPECT_EQ (floats, 348);
    EXPECT_EQ (choices, 83);
    EXPECT_EQ (toggles, 97);
}

// The host shows parameters in this order; block starts catch a misplaced block.
TEST_F (ParameterLayoutTest, FollowsTheFixedOrder)
{
    const auto ids = builtIds();
    // The anchors sit at the first parameter of each block: 0 to 5 hold the globals, 6 to 37 hold
    // one switch per stage for all 32 stages, each stage's own parameters start at 38, and the
    // macros end the list at 524 to 527.
    expectIdsAt (ids, {
        { 0, "inputGain" },     { 3, "oversample" },   { 5, "ceiling" },
        { 6, "eq1On" },         { 14, "dist1On" },     { 22, "shaper1On" },   { 26, "phaser1On" },
        { 30, "filter1On" },    { 32, "clip1On" },     { 36, "reverb1On" },   { 37, "reverb2On" },
        { 38, "eq1_hp_on" },    { 43, "eq1_lp_slope" }, { 44, "eq1_b1_on" },  { 48, "eq1_b1_q" },
        { 73, "eq1_b6_q" },     { 74, "eq1_res" },     { 75, "eq1_out" },     { 76, "eq2_hp_on" },
        { 342, "ds1_type" },    { 390, "ws1_type" },   { 414, "rv1_size" },   { 436, "ph1_rate" },
        { 450, "fl1_rate" },    { 462, "ft1_type" },   { 484, "cl1_input" },  { 523, "cl4_output" },
        { 524, "macroCrunch" }, { 527, "macroSpace" },
    });
}

TEST_F (ParameterLayoutTest, LayoutIdsMatchTheBuiltOrder)
{
    // layoutIds comes from the table without building a tree, so this equality lets it stand in
    // for the built order.
    EXPECT_EQ (pid::layoutIds(), builtIds());
}

TEST_F (ParameterLayoutTest, HostVisibleNames)
{
    // Each case pairs an id with the full name a host shows; names are read with a limit of 100
    // characters, long enough that none of these is cut.
    const std::pair<const char*, const char*> cases[] = {
        { "inputGain", "Input" },                  { "dryWet", "Mix" },
        { "oversample", "Oversampling" },          { "macroCrunch", "Crunch" },
        { "eq1On", "EQ 1 On" },                    { "dist3On", "Dist 3 On" },
        { "reverb2On", "Reverb 2 On" },            { "eq2_hp_slope", "EQ 2 HP Slope" },
        { "eq1_b3_freq", "EQ 1 Band 3 Freq" },     { "ds1_drive", "Dist 1 Drive" },
        { "rv1_predelay", "Reverb 1 Pre-delay" },  { "ft2_envamount", "Filter 2 Env Amount" },
        { "cl4_shelffreq", "Clip 4 High Shelving" },
    };

    for (const auto& [id, name] : cases)
    {
        auto* p = tree.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        EXPECT_EQ (p->getName (100), juce::String (name)) << id;
    }
}

TEST_F (ParameterLayoutTest, FreshTreeDefaults)
{
    // Values are in each parameter's own units, and a choice reads back as its index: oversample
    // 2.0 is the third entry, "4x", of the list checked in ChoiceLists.
    const std::pair<juce::String, float> cases[] = {
        { pid::oversample, 2.0f }, { pid::ceiling, -0.3f }, { pid::autoGain, 1.0f }, { pid::dryWet, 100.0f },
        { pid::macroCrunch, 35.0f }, { pid::macroSpace, 0.0f },
        // EQ cut filters differ per instance
        { "eq1_hp_freq", 28.0f }, { "eq1_hp_slope", 2.0f }, { "eq1_lp_on", 0.0f },
        { "eq3_hp_freq", 32.0f }, { "eq3_hp_slope", 2.0f }, { "eq3_lp_on", 1.0f },
        { "eq3_lp_freq", 14000.0f }, { "eq3_lp_slope", 1.0f },
        { "eq4_hp_freq", 26.0f }, { "eq4_hp_slope", 1.0f }, { "eq4_lp_freq", 18000.0f },
        { "eq8_hp_freq", 20.0f }, { "eq8_lp_on", 0.0f }, { "eq8_lp_freq", 20000.0f },
        { "ds1_type", 2.0f }, { "ds1_drive", 38.0f },
        { "ds2_type", 0.0f }, { "ds2_drive", 22.0f },
        { "ds5_type", 0.0f }, { "ds5_drive", 15.0f },
        { "ws1_amount", 25.0f }, { "ws2_amount", 15.0f }, { "ws4_amount", 15.0f },
        { "rv1_lowcut", 200.0f }, { "rv2_mix", 12.0f }, { "ft1_slope", 1.0f }, { "cl1_lpfilter", 20000.0f },
    };

    for (const auto& [id, expected] : cases)
    {
        // SCOPED_TRACE attaches the id to any failure inside expectValue, which has no way to
        // report it itself.
        SCOPED_TRACE (id);
        expectValue (rawValue (id), expected);
    }
}

TEST_F (ParameterLayoutTest, FreshEqBandsAreTheSameInEveryEq)
{
    // Indexed by band - 1. Unlike the cut filters checked in FreshTreeDefaults, these band
    // frequencies are the same in every EQ, with bands 1 to 4 starting on and bands 5 and 6 off.
    const float freqs[] = { 60.0f, 250.0f, 1000.0f, 4000.0f, 700.0f, 8000.0f };

    for (int eq : { 1, 3, 8 })
        for (int band = 1; band <= pid::numEqBands; ++band)
        {
            SCOPED_TRACE ("EQ " + std::to_string (eq) + " band " + std::to_string (band));
            expectValue (rawValue (pid::eqBand (eq, band, "on")), band <= 4 ? 1.0f : 0.0f);
            expectValue (rawValue (pid::eqBand (eq, band, "type")), 0.0f);
            expectValue (rawValue (pid::eqBand (eq, band, "freq")), freqs[band - 1]);
            expectValue (rawValue (pid::eqBand (eq, band, "gain")), 0.0f);
            expectValue (rawValue (pid::eqBand (eq, band, "q")), 1.0f);
        }
}

TEST_F (ParameterLayoutTest, OnlyTheReverbsStartSwitchedOff)
{
    for (int position = 0; position < pid::numStages; ++position)
    {
        // kindOf gives each catalogue position its kind, so the rule follows the catalogue rather
        // than a fixed list of positions.
        const bool isReverb = pid::kindOf (position) == pid::Kind::reverb;
        EXPECT_FLOAT_EQ (rawValue (pid::switchId (position)), isReverb ? 0.0f : 1.0f) << position;
    }
}

// Every frequency knob shows its centre at half travel.
TEST_F (ParameterLayoutTest, FrequencyKnobsPutTheCentreAtHalfTravel)
{
    const std::pair<const char*, float> cases[] = {
        { "eq1_hp_freq", 150.0f },  { "eq1_lp_freq", 3000.0f },  { "eq1_b1_freq", 800.0f },
        { "rv1_lowcut", 200.0f },   { "rv1_highcut", 5000.0f },  { "ph1_centre", 600.0f },
        { "ft1_cutoff", 800.0f },   { "cl1_tone", 1000.0f },     { "cl1_clipfilter", 2000.0f },
        { "cl1_shelffreq", 6000.0f }, { "cl1_lpfilter", 3000.0f },
    };

    for (const auto& [id, centre] : cases)
    {
        const auto& p = floatParam (id);
        // The tolerance is 1e-4 of the centre, for example 0.015 Hz around 150 Hz.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), centre, centre * 1.0e-4f) << id;
        EXPECT_EQ (p.getLabel(), "Hz") << id;
    }

    // JUCE maps a proportion p to start + (end - start) * p^(1/skew), so a skew of log(0.5) /
    // log(f) puts half travel at the fraction f of the range; here f = 130 / 1980 ≈ 0.0657, which
    // gives 0.693 / 2.723 ≈ 0.254.
    const float expectedSkew = std::log (0.5f) / std::log (130.0f / 1980.0f);
    EXPECT_NEAR (expectedSkew, 0.254f, 0.001f);
    // Read from EQ 2 rather than EQ 1, so this shows that a second instance carries the same
    // high-pass skew.
    EXPECT_FLOAT_EQ (floatParam ("eq2_hp_freq").getNormalisableRange().skew, expectedSkew);
}

TEST_F (ParameterLayoutTest, FloatRangesSkewsAndLabels)
{
    struct Case { const char* id; float minimum, maximum, skew; const char* label; };
    const Case cases[] = {
        { "inputGain",     -24.0f,  24.0f, 1.0f,  "dB" },
        { "ceiling",       -12.0f,   0.0f, 1.0f,  "dB" },
        { "eq1_b2_q",        0.1f,  18.0f, 0.35f, "" },
        { "rv1_decay",       0.1f,  10.0f, 0.4f,  "s" },
        { "rv2_predelay",    0.0f, 200.0f, 0.5f,  "ms" },
        { "ph2_rate",       0.01f,  10.0f, 0.35f, "Hz" },
        { "ft1_envrelease",  5.0f, 1000.0f, 0.4f, "ms" },
        { "cl2_drive",       0.0f,  60.0f, 1.0f,  "dB" },
        { "ds4_bias",     -100.0f, 100.0f, 1.0f,  "%" },
    };

    for (const auto& c : cases)
    {
        const auto& p = floatParam (c.id);
        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, c.minimum) << c.id;
        EXPECT_FLOAT_EQ (range.end, c.maximum) << c.id;
        EXPECT_FLOAT_EQ (range.skew, c.skew) << c.id;
        // A zero interval makes the knob continuous, and a skew that is not symmetric applies from
        // the start of the range rather than around its middle.
        EXPECT_FLOAT_EQ (range.interval, 0.0f) << c.id;
        EXPECT_FALSE (range.symmetricSkew) << c.id;
        EXPECT_EQ (p.getLabel(), juce::String (c.label)) << c.id;
    }
}

TEST_F (ParameterLayoutTest, ChoiceLists)
{
    // A missing or non-choice id returns a one-entry placeholder list, so the comparisons fail
    // with a readable value instead of dereferencing null.
    const auto choicesOf = [this] (const char* id)
    {
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id));
        return p != nullptr ? p->choices : juce::StringArray { "<missing>" };
    };

    EXPECT_EQ (choicesOf ("oversample"), juce::StringArray ({ "Off", "2x", "4x", "8x" }));
    EXPECT_EQ (choicesOf ("eq5_lp_slope"), juce::StringArray ({ "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" }));
    EXPECT_EQ (choicesOf ("eq1_b6_type"), juce::StringArray ({ "Bell", "Low Shelf", "High Shelf", "Notch", "Band Pass" }));
    EXPECT_EQ (choicesOf ("ft2_slope"), juce::StringArray ({ "12", "24", "30", "36", "48" }));
    EXPECT_EQ (choicesOf ("ph1_stages").size(), 5);
    EXPECT_EQ (choicesOf ("ws3_type").size(), 7);

    const auto distTypes = choicesOf ("ds8_type");
    ASSERT_EQ (distTypes.size(), 10);
    EXPECT_EQ (distTypes[2], "Tube");
    EXPECT_EQ (distTypes[9], "Bit Crush");
}

//==============================================================================
TEST_F (ParameterLayoutTest, RelayListsPartitionTheLayoutByType)
{
    // These totals equal the per-type counts in HasEveryParameterOnceSplitByType and so sum to
    // 528.
    const auto sliders = pid::sliderParams();
    const auto combos = pid::comboParams();
    const auto toggles = pid::toggleParams();

    EXPECT_EQ (sliders.size(), 348);
    EXPECT_EQ (combos.size(), 83);
    EXPECT_EQ (toggles.size(), 97);

    // The set is shared by all three checks, so an id that appears in two different lists is also
    // reported as listed twice.
    std::set<juce::String> seen;

    // isRightType is taken as a generic parameter, so each call can pass its own cast test as a
    // lambda.
    const auto check = [&] (const juce::StringArray& ids, auto isRightType, const char* listName)
    {
        for (const auto& id : ids)
        {
            EXPECT_TRUE (seen.insert (id).second) << id << " listed twice";
            EXPECT_TRUE (isRightType (tree.getParameter (id))) << id << " in " << listName;
        }
    };

    check (sliders, [] (auto* p) { return dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr; }, "sliders");
    check (combos,  [] (auto* p) { return dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr; }, "combos");
    check (toggles, [] (auto* p) { return dynamic_cast<juce::AudioParameterBool*> (p) != nullptr; }, "toggles");

    const auto layout = pid::layoutIds();
    // Together with the counts and the duplicate check, this shows the three lists split the
    // layout with nothing missing and nothing extra.
    EXPECT_EQ (seen, std::set<juce::String> (layout.begin(), layout.end()));
}

// The page builds the same three lists by rule, so their order matters too.
TEST_F (ParameterLayoutTest, RelayListsKeepTheirOwnOrder)
{
    // The anchors show that each list keeps layout order filtered by type: the float globals
    // first, then eq1's float parameters from 4, and the four macros at the end from 344.
    expectIdsAt (pid::sliderParams(), {
        { 0, "inputGain" },   { 3, "ceiling" },      { 4, "eq1_hp_freq" }, { 5, "eq1_lp_freq" },
        { 6, "eq1_res" },     { 7, "eq1_out" },      { 8, "eq1_b1_freq" }, { 9, "eq1_b1_gain" },
        { 10, "eq1_b1_q" },   { 26, "eq2_hp_freq" }, { 180, "ds1_drive" }, { 220, "ws1_amount" },
        { 240, "rv1_size" },  { 262, "ph1_rate" },   { 274, "fl1_rate" },  { 286, "ft1_cutoff" },
        { 304, "cl1_input" }, { 343, "cl4_output" }, { 344, "macroCrunch" }, { 347, "macroSpace" },
    });

    expectIdsAt (pid::comboParams(), {
        { 0, "oversample" },  { 1, "eq1_hp_slope" }, { 2, "eq1_lp_slope" }, { 3, "eq1_b1_type" },
        { 8, "eq1_b6_type" }, { 9, "eq2_hp_slope" }, { 65, "ds1_type" },    { 73, "ws1_type" },
        { 77, "ph1_stages" }, { 79, "ft1_type" },    { 80, "ft1_slope" },   { 82, "ft2_slope" },
    });

    // Toggles begin with autoGain, then the 32 stage switches at positions 1 to 32, then each
    // stage's own toggles from 33.
    expectIdsAt (pid::toggleParams(), {
        { 0, "autoGain" },    { 1, "eq1On" },        { 9, "dist1On" },      { 17, "shaper1On" },
        { 21, "reverb1On" },  { 23, "phaser1On" },   { 32, "clip4On" },     { 33, "eq1_hp_on" },
        { 34, "eq1_lp_on" },  { 35, "eq1_b1_on" },   { 41, "eq2_hp_on" },   { 96, "eq8_b6_on" },
    });
}

//==============================================================================
// The page's contract is written from this description, so it must be the
// layout the host sees, parameter for parameter.
TEST_F (ParameterLayoutTest, DescriptionIsTheBuiltLayout)
{
    const auto described = pid::describeLayout();
    const auto& built = processor.getParameters();
    // The sizes are ASSERTed first so the index loop never runs past the end of either list.
    ASSERT_EQ (described.size(), (size_t) built.size());

    for (size_t i = 0; i < described.size(); ++i)
    {
        const auto& d = described[i];
        auto* p = built[(int) i];
        SCOPED_TRACE (d.id.toStdString());
        EXPECT_EQ (dynamic_cast<juce::AudioProcessorParameterWithID&> (*p).paramID, d.id);
        // A row name must be either the whole host name or its last words after a space; for
        // example, a host name "Dist 1 Drive" passes with a row name of "Drive".
        EXPECT_TRUE (p->getName (100).endsWith (" " + d.rowName) || p->getName (100) == d.rowName);

        if (auto* f = dynamic_cast<juce::AudioParameterFloat*> (p))
        {
            const auto& range = f->getNormalisableRange();
            // Only linear and frequency declarations become float parameters, and their range
            // ends, skew and label are compared with EXPECT_EQ, so they must match exactly.
            EXPECT_TRUE (d.decl == skarn::table::Decl::linear || d.decl == skarn::table::Decl::freq);
            EXPECT_EQ (range.start, d.minimum);
            EXPECT_EQ (range.end, d.maximum);
            EXPECT_EQ (range.skew, d.skew);
            EXPECT_EQ (f->getLabel(), d.label);
            // The host default is stored normalised, so it is mapped back through the range and
            // compared within expectValue's tolerance.
            expectValue (range.convertFrom0to1 (p->getDefaultValue()), d.defaultValue);
        }
        else if (auto* c = dynamic_cast<juce::AudioParameterChoice*> (p))
        {
            EXPECT_EQ (d.decl, skarn::table::Decl::choice);
            EXPECT_EQ (c->choices, d.choices);
            // A choice's normalised default times its last index gives the chosen index: a default
            // of 2 in a four-entry list is stored as 2/3, and 2/3 × 3 rounds to 2.
            EXPECT_EQ (juce::roundToInt (p->getDefaultValue() * (float) (c->choices.size() - 1)), juce::roundToInt (d.defaultValue));
        }
        else
        {
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            EXPECT_EQ (d.decl, skarn::table::Decl::toggle);
            // The description's default counts as on only when it is above 0.5.
            EXPECT_EQ (p->getDefaultValue() >= 0.5f, d.defaultValue > 0.5f);
        }
    }
}
