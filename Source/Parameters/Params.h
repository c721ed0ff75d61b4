#pragma once

#include <juce_core/juce_core.h>

// Parameter identifiers and the stage catalogue. Every identifier used by the
// engine, the page relays, the saved states and the presets is built here, so
// a typo can only happen once.
namespace skarn::pid
{

// Catalogue positions. Saved chains refer to stages by these numbers, so the
// values are frozen: a new stage may only be appended.
enum Stage : int
{
    eq1 = 0,
    dist1 = 1,
    eq2 = 2,
    dist2 = 3,
    eq3 = 4,
    shaper1 = 5,
    eq4 = 6,
    eq5 = 7,
    eq6 = 8,
    eq7 = 9,
    eq8 = 10,
    dist3 = 11,
    dist4 = 12,
    dist5 = 13,
    dist6 = 14,
    dist7 = 15,
    dist8 = 16,
    shaper2 = 17,
    shaper3 = 18,
    shaper4 = 19,
    reverb1 = 20,
    reverb2 = 21,
    phaser1 = 22,
    phaser2 = 23,
    flanger1 = 24,
    flanger2 = 25,
    filter1 = 26,
    filter2 = 27,
    clip1 = 28,
    clip2 = 29,
    clip3 = 30,
    clip4 = 31
};

constexpr int numStages = 32;
constexpr int numEqBands = 6;

enum class Kind
{
    eq,
    distortion,
    shaper,
    reverb,
    phaser,
    flanger,
    filter,
    clip,
    none
};

// Kind::none for anything outside the catalogue.
Kind kindOf (int position) noexcept;

// 1-based instance number within the stage's kind; 0 outside the catalogue.
int instanceOf (int position) noexcept;

// Catalogue position of a kind's instance; -1 if there is no such stage.
int positionOf (Kind kind, int instance) noexcept;

// Number of instances of a kind in the catalogue (0 for Kind::none).
int instanceCount (Kind kind) noexcept;

// Stage parameter identifiers: prefix, instance number, '_' and suffix.
juce::String eq (int stage, const char* suffix);
juce::String eqBand (int stage, int band, const char* suffix);
juce::String dist (int index, const char* suffix);
juce::String shaper (int index, const char* suffix);
juce::String reverb (int index, const char* suffix);
juce::String phaser (int index, const char* suffix);
juce::String flanger (int index, const char* suffix);
juce::String filter (int index, const char* suffix);
juce::String clip (int index, const char* suffix);

// "eq1", "dist1", ... "clip4"; empty outside the catalogue, so a lookup by
// name never matches an unknown stage.
juce::String stageName (int position);

// The stage's on/off switch, e.g. "dist1On"; empty outside the catalogue.
juce::String switchId (int position);

inline constexpr const char* inputGain   = "inputGain";
inline constexpr const char* outputGain  = "outputGain";
inline constexpr const char* dryWet      = "dryWet";
inline constexpr const char* oversample  = "oversample";
inline constexpr const char* autoGain    = "autoGain";
inline constexpr const char* ceiling     = "ceiling";
inline constexpr const char* macroCrunch = "macroCrunch";
inline constexpr const char* macroBody   = "macroBody";
inline constexpr const char* macroPunch  = "macroPunch";
inline constexpr const char* macroSpace  = "macroSpace";

} // namespace skarn::pid
