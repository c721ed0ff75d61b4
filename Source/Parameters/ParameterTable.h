#pragma once

// The description of every parameter, one row per parameter of a stage kind.
// Reached through ParameterLayout.h: the layout, its identifier list, the
// relay lists, the readers' fallbacks and the parameter count all derive from
// these rows, so they cannot disagree.

#include "Parameters/Params.h"
#include "Parameters/ParameterRow.h"

#include <cstddef>
#include <iterator>

namespace skarn::table
{

constexpr const char* oversampleChoices[] = { "Off", "2x", "4x", "8x" };

// Declared first, before the stage switches.
constexpr Row leadingGlobals[] = {
    linear (pid::inputGain,  "Input",  -24.0f, 24.0f,   0.0f, 1.0f, "dB"),
    linear (pid::outputGain, "Output", -24.0f, 24.0f,   0.0f, 1.0f, "dB"),
    linear (pid::dryWet,     "Mix",      0.0f, 100.0f, 100.0f, 1.0f, "%"),
    choice (pid::oversample, "Oversampling", oversampleChoices, 2),
    toggle (pid::autoGain,   "Auto Gain", true),
    linear (pid::ceiling,    "Ceiling", -12.0f, 0.0f,  -0.3f, 1.0f, "dB"),
};

// Declared last, after every stage parameter.
constexpr Row macros[] = {
    linear (pid::macroCrunch, "Crunch", 0.0f, 100.0f, 35.0f, 1.0f, "%"),
    linear (pid::macroBody,   "Body",   0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear (pid::macroPunch,  "Punch",  0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear (pid::macroSpace,  "Space",  0.0f, 100.0f,  0.0f, 1.0f, "%"),
};

//==============================================================================
constexpr const char* slopeChoices[] = { "6 dB/oct", "12 dB/oct", "24 dB/oct", "48 dB/oct" };
constexpr const char* bandTypeChoices[] = { "Bell", "Low Shelf", "High Shelf", "Notch", "Band Pass" };

// EQs 1 to 4 are shaped for their places in a fresh chain; the spares start
// as close to a wire as an EQ gets.
constexpr float eqHpFreq[]  = { 28.0f, 32.0f, 32.0f, 26.0f, 20.0f, 20.0f, 20.0f, 20.0f };
constexpr float eqHpSlope[] = { 2.0f, 2.0f, 2.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
constexpr float eqLpOn[]    = { 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
constexpr float eqLpFreq[]  = { 20000.0f, 16000.0f, 14000.0f, 18000.0f, 20000.0f, 20000.0f, 20000.0f, 20000.0f };

constexpr Row eqRows[] = {
    toggle ("hp_on", "HP On", true),
    perInstance (freq ("hp_freq", "HP", 20.0f, 2000.0f, 20.0f, 150.0f), eqHpFreq),
    perInstance (choice ("hp_slope", "HP Slope", slopeChoices, 1), eqHpSlope),
    perInstance (toggle ("lp_on", "LP On", false), eqLpOn),
    perInstance (freq ("lp_freq", "LP", 200.0f, 20000.0f, 20000.0f, 3000.0f), eqLpFreq),
    choice ("lp_slope", "LP Slope", slopeChoices, 1),
    // the six bands go here in the layout
    linear ("res", "Resonance", 0.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("out", "Out", -24.0f, 24.0f, 0.0f, 1.0f, "dB"),
};

constexpr int eqRowsBeforeBands = 6;

// Indexed by band, the same in every EQ.
constexpr float bandOn[]   = { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };
constexpr float bandFreq[] = { 60.0f, 250.0f, 1000.0f, 4000.0f, 700.0f, 8000.0f };

constexpr Row eqBandRows[] = {
    perInstance (toggle ("on", "On", false), bandOn),
    choice ("type", "Type", bandTypeChoices, 0),
    perInstance (freq ("freq", "Freq", 20.0f, 20000.0f, 1000.0f, 800.0f), bandFreq),
    linear ("gain", "Gain", -30.0f, 30.0f, 0.0f, 1.0f, "dB"),
    linear ("q", "Q", 0.1f, 18.0f, 1.0f, 0.35f, ""),
};

//==============================================================================
constexpr const char* distTypeChoices[] = { "Soft Clip", "Hard Clip", "Tube", "Diode", "Tanh",
                                            "Fold", "Sine", "Rectify", "Tape", "Bit Crush" };
constexpr float distType[]  = { 2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
constexpr float distDrive[] = { 38.0f, 22.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f, 15.0f };

constexpr Row distRows[] = {
    perInstance (choice ("type", "Type", distTypeChoices, 0), distType),
    perInstance (linear ("drive", "Drive", 0.0f, 100.0f, 15.0f, 1.0f, "%"), distDrive),
    linear ("bias", "Bias", -100.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("tone", "Tone", -100.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
    linear ("out", "Out", -24.0f, 24.0f, 0.0f, 1.0f, "dB"),
};

constexpr const char* shaperTypeChoices[] = { "Sine Fold", "Chebyshev", "Wave Fold", "Wrap",
                                              "Quantize", "Asymmetric", "Screech" };
constexpr float shaperAmount[] = { 25.0f, 15.0f, 15.0f, 15.0f };

constexpr Row shaperRows[] = {
    choice ("type", "Type", shaperTypeChoices, 0),
    perInstance (linear ("amount", "Amount", 0.0f, 100.0f, 15.0f, 1.0f, "%"), shaperAmount),
    linear ("harmonics", "Harmonics", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear ("symmetry", "Symmetry", -100.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
    linear ("out", "Out", -24.0f, 24.0f, 0.0f, 1.0f, "dB"),
};

constexpr Row reverbRows[] = {
    linear ("size", "Size", 0.0f, 100.0f, 35.0f, 1.0f, "%"),
    linear ("decay", "Decay", 0.1f, 10.0f, 1.0f, 0.4f, "s"),
    linear ("damp", "Damping", 0.0f, 100.0f, 60.0f, 1.0f, "%"),
    linear ("diffusion", "Diffusion", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear ("predelay", "Pre-delay", 0.0f, 200.0f, 6.0f, 0.5f, "ms"),
    linear ("modrate", "Mod Rate", 0.05f, 8.0f, 0.5f, 0.4f, "Hz"),
    linear ("moddepth", "Mod Depth", 0.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("width", "Width", 0.0f, 100.0f, 65.0f, 1.0f, "%"),
    freq ("lowcut", "Low Cut", 20.0f, 1000.0f, 200.0f, 200.0f),
    freq ("highcut", "High Cut", 1000.0f, 20000.0f, 6000.0f, 5000.0f),
    linear ("mix", "Mix", 0.0f, 100.0f, 12.0f, 1.0f, "%"),
};

constexpr const char* phaserStageChoices[] = { "2", "4", "6", "8", "12" };

constexpr Row phaserRows[] = {
    linear ("rate", "Rate", 0.01f, 10.0f, 0.4f, 0.35f, "Hz"),
    linear ("depth", "Depth", 0.0f, 100.0f, 60.0f, 1.0f, "%"),
    linear ("feedback", "Feedback", -100.0f, 100.0f, 40.0f, 1.0f, "%"),
    choice ("stages", "Stages", phaserStageChoices, 0),
    freq ("centre", "Centre", 60.0f, 8000.0f, 600.0f, 600.0f),
    linear ("spread", "Spread", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear ("mix", "Mix", 0.0f, 100.0f, 70.0f, 1.0f, "%"),
};

constexpr Row flangerRows[] = {
    linear ("rate", "Rate", 0.01f, 10.0f, 0.3f, 0.35f, "Hz"),
    linear ("depth", "Depth", 0.0f, 100.0f, 60.0f, 1.0f, "%"),
    linear ("delay", "Delay", 0.1f, 24.0f, 3.0f, 0.5f, "ms"),
    linear ("feedback", "Feedback", -100.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear ("spread", "Spread", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
    linear ("mix", "Mix", 0.0f, 100.0f, 50.0f, 1.0f, "%"),
};

constexpr const char* filterTypeChoices[] = { "Low-pass", "High-pass", "Band-pass", "Notch" };
constexpr const char* filterSlopeChoices[] = { "12", "24", "30", "36", "48" };

constexpr Row filterRows[] = {
    choice ("type", "Type", filterTypeChoices, 0),
    freq ("cutoff", "Cutoff", 20.0f, 20000.0f, 1200.0f, 800.0f),
    linear ("resonance", "Resonance", 0.0f, 100.0f, 15.0f, 1.0f, "%"),
    choice ("slope", "Slope", filterSlopeChoices, 1),
    linear ("drive", "Drive", 0.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("envamount", "Env Amount", -100.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("envattack", "Env Attack", 0.1f, 200.0f, 5.0f, 0.4f, "ms"),
    linear ("envrelease", "Env Release", 5.0f, 1000.0f, 120.0f, 0.4f, "ms"),
    linear ("lforate", "LFO Rate", 0.01f, 20.0f, 0.5f, 0.35f, "Hz"),
    linear ("lfodepth", "LFO Depth", 0.0f, 100.0f, 0.0f, 1.0f, "%"),
    linear ("mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
};

// The clip drive is in dB, unlike the distortion's drive in percent.
constexpr Row clipRows[] = {
    linear ("input", "Input Gain", -24.0f, 24.0f, 0.0f, 1.0f, "dB"),
    linear ("drive", "Drive", 0.0f, 60.0f, 12.0f, 1.0f, "dB"),
    freq ("tone", "Tone", 20.0f, 20000.0f, 120.0f, 1000.0f),
    linear ("symmetry", "Symmetry", -100.0f, 100.0f, 0.0f, 1.0f, "%"),
    freq ("clipfilter", "Clip Filter", 20.0f, 20000.0f, 8000.0f, 2000.0f),
    linear ("mix", "Mix", 0.0f, 100.0f, 100.0f, 1.0f, "%"),
    freq ("shelffreq", "High Shelving", 1000.0f, 20000.0f, 12000.0f, 6000.0f),
    linear ("shelfgain", "Gain", -30.0f, 30.0f, 0.0f, 1.0f, "dB"),
    freq ("lpfilter", "LP Filter", 200.0f, 20000.0f, 20000.0f, 3000.0f),
    linear ("output", "Output Gain", -24.0f, 24.0f, 0.0f, 1.0f, "dB"),
};

//==============================================================================
struct KindTable
{
    pid::Kind kind;
    const char* word;         // names a stage and its switch: "dist1", "dist1On"
    const char* idPrefix;     // starts its other parameters' identifiers: "ds1_drive"
    const char* displayWord;  // starts every host-visible name of the kind
    bool switchedOn;          // default of each instance's stage switch
    const Row* rows;
    int numRows;

    // A kind with bands repeats bandRows once per band ("eq1_b2_gain"),
    // declared in the layout after its first rowsBeforeBands rows.
    const Row* bandRows = nullptr;
    int numBandRows = 0;
    int numBands = 0;
    int rowsBeforeBands = 0;
};

template <std::size_t N>
constexpr KindTable kindTable (pid::Kind kind, const char* word, const char* idPrefix, const char* displayWord,
                               bool switchedOn, const Row (&rows)[N])
{
    return { kind, word, idPrefix, displayWord, switchedOn, rows, static_cast<int> (N) };
}

template <std::size_t N, std::size_t B>
constexpr KindTable kindTable (pid::Kind kind, const char* word, const char* idPrefix, const char* displayWord,
                               bool switchedOn, const Row (&rows)[N], const Row (&bandRows)[B], int numBands,
                               int rowsBeforeBands)
{
    return { kind, word, idPrefix, displayWord, switchedOn, rows, static_cast<int> (N),
             bandRows, static_cast<int> (B), numBands, rowsBeforeBands };
}

// In the order of pid::Kind, which is also the order of the stage blocks in
// the layout. The words and prefixes are in every saved session and preset,
// so they never change. The reverbs start switched off so the reverb at the
// end of a fresh chain stays silent until asked for.
constexpr KindTable kinds[] = {
    kindTable (pid::Kind::eq,         "eq",      "eq", "EQ",      true,  eqRows, eqBandRows, pid::numEqBands, eqRowsBeforeBands),
    kindTable (pid::Kind::distortion, "dist",    "ds", "Dist",    true,  distRows),
    kindTable (pid::Kind::shaper,     "shaper",  "ws", "Shaper",  true,  shaperRows),
    kindTable (pid::Kind::reverb,     "reverb",  "rv", "Reverb",  false, reverbRows),
    kindTable (pid::Kind::phaser,     "phaser",  "ph", "Phaser",  true,  phaserRows),
    kindTable (pid::Kind::flanger,    "flanger", "fl", "Flanger", true,  flangerRows),
    kindTable (pid::Kind::filter,     "filter",  "ft", "Filter",  true,  filterRows),
    kindTable (pid::Kind::clip,       "clip",    "cl", "Clip",    true,  clipRows),
};

constexpr bool kindsInEnumOrder()
{
    for (std::size_t i = 0; i < std::size (kinds); ++i)
        if (kinds[i].kind != static_cast<pid::Kind> (i))
            return false;

    return std::size (kinds) == static_cast<std::size_t> (pid::Kind::none);
}

static_assert (kindsInEnumOrder(), "kinds[] must be indexable by pid::Kind");

constexpr const KindTable& tableFor (pid::Kind kind)
{
    return kinds[static_cast<std::size_t> (kind)];
}

// The switches are declared with the reverbs last, unlike the stage blocks.
constexpr pid::Kind layoutSwitchOrder[] = { pid::Kind::eq,      pid::Kind::distortion, pid::Kind::shaper,
                                            pid::Kind::phaser,  pid::Kind::flanger,    pid::Kind::filter,
                                            pid::Kind::clip,    pid::Kind::reverb };

// How many parameters the rows declare: the globals, one switch per stage,
// each kind's rows once per instance (an EQ's band rows once per band too)
// and the macros.
constexpr int countParameters()
{
    int count = static_cast<int> (std::size (leadingGlobals) + std::size (macros)) + pid::numStages;

    for (const auto& k : kinds)
        count += (k.numRows + k.numBandRows * k.numBands) * pid::instanceCount (k.kind);

    return count;
}

} // namespace skarn::table
