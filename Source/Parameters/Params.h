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

struct CatalogueEntry
{
    Kind kind;
    int instance;
};

// The front interleaves the stages of a fresh chain; the spares follow by kind.
inline constexpr CatalogueEntry catalogue[numStages] = {
    { Kind::eq, 1 },         { Kind::distortion, 1 }, { Kind::eq, 2 },         { Kind::distortion, 2 },
    { Kind::eq, 3 },         { Kind::shaper, 1 },     { Kind::eq, 4 },         { Kind::eq, 5 },
    { Kind::eq, 6 },         { Kind::eq, 7 },         { Kind::eq, 8 },         { Kind::distortion, 3 },
    { Kind::distortion, 4 }, { Kind::distortion, 5 }, { Kind::distortion, 6 }, { Kind::distortion, 7 },
    { Kind::distortion, 8 }, { Kind::shaper, 2 },     { Kind::shaper, 3 },     { Kind::shaper, 4 },
    { Kind::reverb, 1 },     { Kind::reverb, 2 },     { Kind::phaser, 1 },     { Kind::phaser, 2 },
    { Kind::flanger, 1 },    { Kind::flanger, 2 },    { Kind::filter, 1 },     { Kind::filter, 2 },
    { Kind::clip, 1 },       { Kind::clip, 2 },       { Kind::clip, 3 },       { Kind::clip, 4 },
};

constexpr bool inCatalogue (int position) noexcept
{
    return position >= 0 && position < numStages;
}

// Kind::none for anything outside the catalogue.
constexpr Kind kindOf (int position) noexcept
{
    return inCatalogue (position) ? catalogue[position].kind : Kind::none;
}

// 1-based instance number within the stage's kind; 0 outside the catalogue.
constexpr int instanceOf (int position) noexcept
{
    return inCatalogue (position) ? catalogue[position].instance : 0;
}

// Catalogue position of a kind's instance; -1 if there is no such stage.
constexpr int positionOf (Kind kind, int instance) noexcept
{
    for (int position = 0; position < numStages; ++position)
        if (catalogue[position].kind == kind && catalogue[position].instance == instance)
            return position;

    return -1;
}

// Number of instances of a kind in the catalogue (0 for Kind::none): the
// size of every per-kind pool and table.
constexpr int instanceCount (Kind kind) noexcept
{
    int count = 0;

    for (const auto& entry : catalogue)
        if (entry.kind == kind)
            ++count;

    return count;
}

// The word that names a stage and its switch ("eq", "dist", ...); empty for
// Kind::none.
const char* kindWord (Kind kind) noexcept;

// The prefix of a stage's other parameters ("eq", "ds", "ws", ...); empty
// for Kind::none.
const char* idPrefix (Kind kind) noexcept;

// Stage parameter identifiers: the kind's prefix, instance number, '_' and
// suffix; empty for Kind::none.
juce::String stageParameter (Kind kind, int instance, const char* suffix);

// A band's parameter of a kind with bands: "eq1_b2_gain".
juce::String bandParameter (Kind kind, int instance, int band, const char* suffix);

// The same for one kind, where a caller knows which.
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
