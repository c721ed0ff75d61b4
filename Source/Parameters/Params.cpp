#include "Parameters/Params.h"

namespace skarn::pid
{
namespace
{
struct CatalogueEntry
{
    Kind kind;
    int instance;
};

// The front interleaves the stages of a fresh chain; the spares follow by kind.
constexpr CatalogueEntry catalogue[numStages] = {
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

// The word that names a stage and its switch (the other parameters use a
// two-letter prefix instead).
const char* kindWord (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::eq:         return "eq";
        case Kind::distortion: return "dist";
        case Kind::shaper:     return "shaper";
        case Kind::reverb:     return "reverb";
        case Kind::phaser:     return "phaser";
        case Kind::flanger:    return "flanger";
        case Kind::filter:     return "filter";
        case Kind::clip:       return "clip";
        case Kind::none:       break;
    }
    return "";
}

juce::String prefixed (const char* prefix, int index, const char* suffix)
{
    return juce::String (prefix) + juce::String (index) + "_" + suffix;
}
} // namespace

Kind kindOf (int position) noexcept
{
    return inCatalogue (position) ? catalogue[position].kind : Kind::none;
}

int instanceOf (int position) noexcept
{
    return inCatalogue (position) ? catalogue[position].instance : 0;
}

int positionOf (Kind kind, int instance) noexcept
{
    for (int position = 0; position < numStages; ++position)
        if (catalogue[position].kind == kind && catalogue[position].instance == instance)
            return position;

    return -1;
}

int instanceCount (Kind kind) noexcept
{
    int count = 0;

    for (const auto& entry : catalogue)
        if (entry.kind == kind)
            ++count;

    return count;
}

juce::String eq (int stage, const char* suffix)       { return prefixed ("eq", stage, suffix); }
juce::String dist (int index, const char* suffix)     { return prefixed ("ds", index, suffix); }
juce::String shaper (int index, const char* suffix)   { return prefixed ("ws", index, suffix); }
juce::String reverb (int index, const char* suffix)   { return prefixed ("rv", index, suffix); }
juce::String phaser (int index, const char* suffix)   { return prefixed ("ph", index, suffix); }
juce::String flanger (int index, const char* suffix)  { return prefixed ("fl", index, suffix); }
juce::String filter (int index, const char* suffix)   { return prefixed ("ft", index, suffix); }
juce::String clip (int index, const char* suffix)     { return prefixed ("cl", index, suffix); }

juce::String eqBand (int stage, int band, const char* suffix)
{
    return "eq" + juce::String (stage) + "_b" + juce::String (band) + "_" + suffix;
}

juce::String stageName (int position)
{
    if (! inCatalogue (position))
        return {};

    return kindWord (catalogue[position].kind) + juce::String (catalogue[position].instance);
}

juce::String switchId (int position)
{
    const auto name = stageName (position);
    return name.isEmpty() ? name : name + "On";
}

} // namespace skarn::pid
