#pragma once

// What the files in this folder were written from. WriteGoldenFiles.cpp builds
// them from these tables; GoldenFilesTest.cpp loads the committed files into
// today's engine and expects these values back. A change of an identifier, a
// range or a state attribute that would lose part of an old session therefore
// fails the test instead of passing unnoticed.
//
// The files are regenerated only on purpose (after a deliberate change of the
// format, with these tables updated to match): see README.md here.

namespace morkhaal::golden
{
struct Setting
{
    const char* id;
    float value;   // in the parameter's own units; a choice is its index, a switch 0 or 1
};

/** The editor settings a host state block carries beside the parameters. */
struct SessionSettings
{
    const char* uiMode;
    int uiScale;
    bool updateCheck;
    const char* presetName;
    int stage;
};

//==============================================================================
// A host session: every global, every stage kind and the four macro knobs away
// from their defaults, in a chain that is not a preset's.
inline constexpr const char* sessionFile = "session.state";

inline constexpr Setting sessionValues[] = {
    { "inputGain", -3.5f },      { "outputGain", 2.0f },       { "dryWet", 85.0f },
    { "oversample", 3.0f },      { "autoGain", 0.0f },         { "ceiling", -1.5f },
    { "eq1_hp_freq", 45.0f },    { "eq1_hp_slope", 3.0f },     { "eq1_lp_on", 1.0f },
    { "eq1_lp_freq", 9000.0f },  { "eq1_b2_type", 3.0f },      { "eq1_b2_gain", -9.0f },
    { "eq1_b2_q", 4.5f },        { "eq1_b6_on", 1.0f },        { "eq1_res", 20.0f },
    { "dist1On", 1.0f },         { "ds1_type", 7.0f },         { "ds1_drive", 77.0f },
    { "ds1_bias", -25.0f },      { "ds1_tone", 40.0f },        { "ds1_mix", 90.0f },
    { "ds1_out", -4.0f },        { "ds2_type", 9.0f },         { "ds2_drive", 61.0f },
    { "ws1_type", 6.0f },        { "ws1_amount", 55.0f },      { "ws1_symmetry", -30.0f },
    { "ws1_out", 1.5f },         { "clip1On", 1.0f },          { "cl1_drive", 30.0f },
    { "cl1_tone", 900.0f },      { "cl1_symmetry", 15.0f },    { "cl1_output", -6.0f },
    { "ph1_rate", 1.2f },        { "ph1_stages", 3.0f },       { "ph1_centre", 1500.0f },
    { "ph1_feedback", -70.0f },  { "fl1_delay", 7.5f },        { "fl1_feedback", 80.0f },
    { "fl1_mix", 35.0f },        { "ft1_type", 2.0f },         { "ft1_cutoff", 2500.0f },
    { "ft1_slope", 4.0f },       { "ft1_envamount", -40.0f },  { "reverb1On", 1.0f },
    { "rv1_decay", 3.2f },       { "rv1_predelay", 25.0f },    { "rv1_mix", 33.0f },
    { "eq2On", 0.0f },           { "shaper4On", 0.0f },
    { "macroCrunch", 80.0f },    { "macroBody", 20.0f },       { "macroPunch", 65.0f },
    { "macroSpace", 10.0f },
};

inline constexpr const char* sessionChain = "0,24,1,26,22,28,5,3,20";

inline constexpr SessionSettings sessionSettings { "advanced", 125, false, "Golden Session", 26 };

//==============================================================================
// A user preset saved from a fresh instance: one stage of every kind, the
// spare instances among them, in an order no factory preset uses.
inline constexpr const char* rackPreset = "Golden Rack";

inline constexpr Setting rackValues[] = {
    { "eq7_b1_type", 1.0f },     { "eq7_b1_freq", 140.0f },    { "eq7_b1_gain", 5.5f },
    { "eq7_lp_on", 1.0f },       { "eq7_lp_slope", 2.0f },     { "eq7_out", -2.0f },
    { "ds5_type", 3.0f },        { "ds5_drive", 66.0f },       { "ds5_bias", 12.0f },
    { "ws3_type", 1.0f },        { "ws3_harmonics", 72.0f },   { "ws3_mix", 60.0f },
    { "cl3_input", 4.0f },       { "cl3_drive", 42.0f },       { "cl3_lpfilter", 11000.0f },
    { "ph2_stages", 4.0f },      { "ph2_depth", 85.0f },       { "ph2_spread", 20.0f },
    { "fl2_rate", 0.8f },        { "fl2_delay", 12.0f },       { "fl2_spread", 90.0f },
    { "ft2_type", 1.0f },        { "ft2_cutoff", 180.0f },     { "ft2_resonance", 60.0f },
    { "ft2_lfodepth", 25.0f },   { "reverb2On", 1.0f },        { "rv2_size", 80.0f },
    { "rv2_lowcut", 350.0f },    { "rv2_highcut", 7500.0f },   { "rv2_mix", 21.0f },
    { "dryWet", 70.0f },         { "oversample", 1.0f },
};

inline constexpr const char* rackChain = "0,9,13,18,30,23,25,27,21";

//==============================================================================
// A user preset saved after a host session was restored, so the file also
// carries the session's own root attributes, which loading must ignore.
inline constexpr const char* afterSessionPreset = "Golden After Session";

inline constexpr Setting afterSessionChanges[] = {
    { "ds1_drive", 33.0f },      { "ds1_type", 4.0f },         { "ws2_amount", 48.0f },
    { "eq3_b4_gain", 7.0f },     { "eq3_b4_freq", 5200.0f },   { "reverb1On", 0.0f },
    { "macroCrunch", 5.0f },
};

inline constexpr const char* afterSessionChain = "0,1,2,17,3,4,6";
} // namespace morkhaal::golden
