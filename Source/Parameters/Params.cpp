#include "Parameters/Params.h"

namespace skarn::pid
{
namespace
{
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
