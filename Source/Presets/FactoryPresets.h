#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// The factory library. Presets are compiled in as one compact recipe row each
// and expanded into full presets (parameter settings plus a chain) the first
// time the list is asked for.
namespace skarn
{

/** One parameter value a preset sets, in the parameter's own units: a choice
    is its index, a switch 0 or 1. */
struct PresetSetting
{
    juce::String id;
    float value = 0.0f;
};

struct FactoryPreset
{
    juce::String name;
    juce::String category;                 // "presets" for every factory preset
    std::vector<PresetSetting> settings;   // applied in order, over the defaults
    juce::String chain;                    // catalogue positions joined by commas; empty for "Init"
};

/** One row of the factory table. Integer columns are choice indices; the
    chain names stages in order, separated by spaces or commas. */
struct Recipe
{
    const char* name;
    int dist1Type;
    float dist1Drive, dist1Bias, dist1Tone;   // percent
    int dist2Type;
    float dist2Drive;                         // percent
    int shaper1Type;
    float shaper1Amount, shaper1Harmonics;    // percent
    float eq1HighPass;                        // Hz
    float lowBoost;                           // dB, EQ 1 band 1
    float presenceGain;                       // dB, EQ 3 band 4
    float presenceFreq;                       // Hz, EQ 3 band 4
    int oversampling;                         // 0 off, 1 2x, 2 4x, 3 8x
    float reverb1Mix;                         // percent; 0 leaves reverb 1 alone
    const char* chain;
};

constexpr int numRecipes = 81;

/** The factory table, in list order (the list puts "Init" before it). */
extern const std::array<Recipe, numRecipes> recipes;

/** Appends the fixed setting block of every extra stage the chain tokens
    name (exact, case-sensitive token match), in a fixed block order. */
void addChainExtras (const juce::StringArray& chainTokens, std::vector<PresetSetting>& settings);

/** Expands one row into its full preset. */
FactoryPreset expandRecipe (const Recipe& recipe);

/** "Init" followed by every expanded recipe. Built on the first call (safe
    from any thread) and kept for the life of the program. */
const std::vector<FactoryPreset>& factoryPresets();

/** The factory preset named exactly name (case-sensitive), or nullptr. */
const FactoryPreset* findFactory (const juce::String& name);

} // namespace skarn
