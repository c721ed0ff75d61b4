#include "Parameters/Params.h"

namespace skarn::pid
{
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

const char* idPrefix (Kind kind) noexcept
{
    switch (kind)
    {
        case Kind::eq:         return "eq";
        case Kind::distortion: return "ds";
        case Kind::shaper:     return "ws";
        case Kind::reverb:     return "rv";
        case Kind::phaser:     return "ph";
        case Kind::flanger:    return "fl";
        case Kind::filter:     return "ft";
        case Kind::clip:       return "cl";
        case Kind::none:       break;
    }
    return "";
}

namespace
{
juce::String prefixed (const char* prefix, int index, const char* suffix)
{
    return juce::String (prefix) + juce::String (index) + "_" + suffix;
}
} // namespace

juce::String eq (int stage, const char* suffix)       { return prefixed (idPrefix (Kind::eq), stage, suffix); }
juce::String dist (int index, const char* suffix)     { return prefixed (idPrefix (Kind::distortion), index, suffix); }
juce::String shaper (int index, const char* suffix)   { return prefixed (idPrefix (Kind::shaper), index, suffix); }
juce::String reverb (int index, const char* suffix)   { return prefixed (idPrefix (Kind::reverb), index, suffix); }
juce::String phaser (int index, const char* suffix)   { return prefixed (idPrefix (Kind::phaser), index, suffix); }
juce::String flanger (int index, const char* suffix)  { return prefixed (idPrefix (Kind::flanger), index, suffix); }
juce::String filter (int index, const char* suffix)   { return prefixed (idPrefix (Kind::filter), index, suffix); }
juce::String clip (int index, const char* suffix)     { return prefixed (idPrefix (Kind::clip), index, suffix); }

juce::String eqBand (int stage, int band, const char* suffix)
{
    return eq (stage, "b") + juce::String (band) + "_" + suffix;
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
