/*
 * Builds parameter identifiers and stage names from the stage catalogue and the per-kind table.
 * stageParameter joins a kind's prefix, the instance number, "_" and a suffix. The per-kind
 * wrappers fix the kind, bandParameter nests a band into the suffix, and stageName and switchId
 * name catalogue positions. Kind::none gives empty strings.
 */
#include "Parameters/Params.h"
#include "Parameters/ParameterTable.h"

namespace skarn::pid
{
const char* kindWord (Kind kind) noexcept
{
    // Kind::none is answered before the table is consulted.
    return kind == Kind::none ? "" : table::tableFor (kind).word;
}

const char* idPrefix (Kind kind) noexcept
{
    return kind == Kind::none ? "" : table::tableFor (kind).idPrefix;
}

juce::String stageParameter (Kind kind, int instance, const char* suffix)
{
    if (kind == Kind::none)
        return {};

    // The instance is not checked against the catalogue; e.g. Kind::distortion, 3 and "drive" give
    // "ds3_drive".
    return juce::String (idPrefix (kind)) + juce::String (instance) + "_" + suffix;
}

juce::String eq (int stage, const char* suffix)       { return stageParameter (Kind::eq, stage, suffix); }
juce::String dist (int index, const char* suffix)     { return stageParameter (Kind::distortion, index, suffix); }
juce::String shaper (int index, const char* suffix)   { return stageParameter (Kind::shaper, index, suffix); }
juce::String reverb (int index, const char* suffix)   { return stageParameter (Kind::reverb, index, suffix); }
juce::String phaser (int index, const char* suffix)   { return stageParameter (Kind::phaser, index, suffix); }
juce::String flanger (int index, const char* suffix)  { return stageParameter (Kind::flanger, index, suffix); }
juce::String filter (int index, const char* suffix)   { return stageParameter (Kind::filter, index, suffix); }
juce::String clip (int index, const char* suffix)     { return stageParameter (Kind::clip, index, suffix); }

juce::String bandParameter (Kind kind, int instance, int band, const char* suffix)
{
    // Band 2 and "gain" make the suffix "b2_gain". The temporary String lives until stageParameter
    // returns.
    return stageParameter (kind, instance, ("b" + juce::String (band) + "_" + suffix).toRawUTF8());
}

juce::String eqBand (int stage, int band, const char* suffix) { return bandParameter (Kind::eq, stage, band, suffix); }

juce::String stageName (int position)
{
    if (! inCatalogue (position))
        return {};

    // Position 3 holds distortion instance 2, giving "dist2".
    return kindWord (catalogue[position].kind) + juce::String (catalogue[position].instance);
}

juce::String switchId (int position)
{
    const auto name = stageName (position);
    // An empty name stays empty rather than becoming "On".
    return name.isEmpty() ? name : name + "On";
}

} // namespace skarn::pid
