/*
 * Expands the compact recipe table into full factory presets. Each recipe gets a fixed block of
 * settings for the default stages, then the chainExtras block of every extra stage its chain
 * names, and its chain rewritten as catalogue positions. buildFactoryList puts an empty "Init"
 * first, and factoryPresets builds that list once and returns the same vector each time.
 */
#include "Presets/FactoryPresets.h"

#include "Parameters/Params.h"

namespace skarn
{
namespace
{
// A stage that a recipe's chain brings in beyond the default ones gets the
// same block in every preset, which keeps the table rows short.
// Rows are grouped by stage, in the order the blocks are appended.
struct ExtraSetting
{
    const char* stage;
    const char* id;
    float value;
};

// Rows whose stage is in the chain are appended in table order, not chain order: a chain "clip1
// dist3" still gets the dist3 block before the clip1 block. Only the reverb2 block turns its
// stage's switch on.
constexpr ExtraSetting chainExtras[] = {
    { "dist3", "ds3_type", 1 }, { "dist3", "ds3_drive", 55 }, { "dist3", "ds3_bias", 10 }, { "dist3", "ds3_out", -2 },
    { "dist4", "ds4_type", 5 }, { "dist4", "ds4_drive", 45 }, { "dist4", "ds4_tone", 20 }, { "dist4", "ds4_out", -2 },
    { "dist5", "ds5_type", 8 }, { "dist5", "ds5_drive", 40 }, { "dist5", "ds5_out", -1 },
    { "dist6", "ds6_type", 3 }, { "dist6", "ds6_drive", 50 }, { "dist6", "ds6_bias", 25 },
    { "shaper2", "ws2_type", 6 }, { "shaper2", "ws2_amount", 35 }, { "shaper2", "ws2_harmonics", 65 }, { "shaper2", "ws2_mix", 70 },
    { "shaper3", "ws3_type", 2 }, { "shaper3", "ws3_amount", 30 }, { "shaper3", "ws3_harmonics", 55 }, { "shaper3", "ws3_mix", 65 },
    { "shaper4", "ws4_type", 1 }, { "shaper4", "ws4_amount", 25 }, { "shaper4", "ws4_harmonics", 60 }, { "shaper4", "ws4_mix", 55 },
    { "clip1", "cl1_drive", 24 }, { "clip1", "cl1_tone", 220 }, { "clip1", "cl1_symmetry", 20 },
    { "clip1", "cl1_clipfilter", 5000 }, { "clip1", "cl1_shelffreq", 9000 }, { "clip1", "cl1_shelfgain", 4 },
    { "clip1", "cl1_lpfilter", 18000 },
    { "eq5", "eq5_b1_freq", 420 }, { "eq5", "eq5_b1_gain", -7 }, { "eq5", "eq5_b1_q", 1.1f },
    { "eq5", "eq5_b2_freq", 1800 }, { "eq5", "eq5_b2_gain", 4 },
    { "eq6", "eq6_b1_freq", 5000 }, { "eq6", "eq6_b1_gain", 6 }, { "eq6", "eq6_b1_q", 0.8f },
    { "eq6", "eq6_b2_freq", 900 }, { "eq6", "eq6_b2_gain", -4 },
    { "phaser1", "ph1_centre", 900 }, { "phaser1", "ph1_rate", 0.25f }, { "phaser1", "ph1_depth", 70 },
    { "phaser1", "ph1_feedback", -55 }, { "phaser1", "ph1_mix", 45 },
    { "flanger1", "fl1_delay", 1.8f }, { "flanger1", "fl1_rate", 0.2f }, { "flanger1", "fl1_depth", 45 },
    { "flanger1", "fl1_feedback", 60 }, { "flanger1", "fl1_mix", 40 },
    { "filter1", "ft1_type", 0 }, { "filter1", "ft1_cutoff", 7000 }, { "filter1", "ft1_slope", 1 },
    { "filter1", "ft1_resonance", 40 }, { "filter1", "ft1_drive", 35 },
    { "reverb2", "reverb2On", 1 }, { "reverb2", "rv2_size", 75 }, { "reverb2", "rv2_decay", 3 },
    { "reverb2", "rv2_predelay", 45 }, { "reverb2", "rv2_highcut", 4000 }, { "reverb2", "rv2_mix", 16 },
};

void add (std::vector<PresetSetting>& settings, const char* id, float value)
{
    settings.push_back ({ juce::String (id), value });
}

juce::StringArray chainTokens (const Recipe& recipe)
{
    juce::StringArray tokens;
    // Splits on spaces and commas with no quote characters; any blank token is dropped below.
    tokens.addTokens (juce::String (recipe.chain), " ,", "");

    // Only blank tokens go; the rest stay as written, because the extras
    // match them exactly.
    for (int i = tokens.size(); --i >= 0;)
        if (tokens[i].trim().isEmpty())
            tokens.remove (i);

    return tokens;
}

juce::String chainText (const juce::StringArray& tokens)
{
    juce::StringArray positions;

    for (const auto& token : tokens)
    {
        // Trimmed and lowercased here, unlike the exact match in addChainExtras: a token "Dist3"
        // still maps to position 11 but brings in no dist3 block.
        const auto name = token.trim().toLowerCase();

        // The first match wins, and an unknown name adds nothing, so "eq1 foo dist1" becomes
        // "0,1".
        for (int position = 0; position < pid::numStages; ++position)
        {
            if (pid::stageName (position) == name)
            {
                positions.add (juce::String (position));
                break;
            }
        }
    }

    return positions.joinIntoString (",");
}

std::vector<FactoryPreset> buildFactoryList()
{
    std::vector<FactoryPreset> list;
    list.reserve (recipes.size() + 1);
    // No settings and an empty chain: loading it leaves every parameter at its default and resets
    // the chain order.
    list.push_back ({ "Init", "presets", {}, {} });

    // Recipe i ends up at list index i + 1.
    for (const auto& recipe : recipes)
        list.push_back (expandRecipe (recipe));

    return list;
}
} // namespace

void addChainExtras (const juce::StringArray& tokens, std::vector<PresetSetting>& settings)
{
    // contains compares case-sensitively here, so only exact tokens match.
    for (const auto& extra : chainExtras)
        if (tokens.contains (extra.stage))
            settings.push_back ({ juce::String (extra.id), extra.value });
}

FactoryPreset expandRecipe (const Recipe& recipe)
{
    auto tokens = chainTokens (recipe);

    // A positive reverb 1 mix puts reverb1 at the end of the chain if the recipe did not name it.
    // chainExtras has no reverb1 rows, so this only changes the chain.
    if (recipe.reverb1Mix > 0.0f && ! tokens.contains ("reverb1"))
        tokens.add ("reverb1");

    FactoryPreset preset;
    preset.name = recipe.name;
    preset.category = "presets";

    auto& s = preset.settings;
    // The fixed block every recipe sets, in this order. Choice columns go in as their index cast
    // to float.
    add (s, "eq1_hp_freq", recipe.eq1HighPass);
    add (s, "eq1_hp_slope", 2.0f);
    add (s, "eq1_b1_freq", 55.0f);
    add (s, "eq1_b1_gain", recipe.lowBoost);
    add (s, "eq1_b1_q", 0.9f);
    add (s, "ds1_type", (float) recipe.dist1Type);
    add (s, "ds1_drive", recipe.dist1Drive);
    add (s, "ds1_bias", recipe.dist1Bias);
    add (s, "ds1_tone", recipe.dist1Tone);
    add (s, "ds2_type", (float) recipe.dist2Type);
    add (s, "ds2_drive", recipe.dist2Drive);
    add (s, "ws1_type", (float) recipe.shaper1Type);
    add (s, "ws1_amount", recipe.shaper1Amount);
    add (s, "ws1_harmonics", recipe.shaper1Harmonics);
    add (s, "eq3_b4_freq", recipe.presenceFreq);
    add (s, "eq3_b4_gain", recipe.presenceGain);
    add (s, "eq3_b4_q", 1.2f);
    add (s, pid::oversample, (float) recipe.oversampling);

    // At 0 the reverb 1 switch and mix are not written, so they keep their defaults.
    if (recipe.reverb1Mix > 0.0f)
    {
        add (s, "reverb1On", 1.0f);
        add (s, "rv1_mix", recipe.reverb1Mix);
    }

    addChainExtras (tokens, s);
    // Includes any reverb1 token added above: tokens "eq1 dist1 reverb1" give "0,1,20".
    preset.chain = chainText (tokens);
    return preset;
}

const std::vector<FactoryPreset>& factoryPresets()
{
    // A function-local static: built once on first use, safely from any thread.
    static const std::vector<FactoryPreset> list = buildFactoryList();
    return list;
}

const FactoryPreset* findFactory (const juce::String& name)
{
    // A linear scan from "Init" onward that returns the first exact match.
    for (const auto& preset : factoryPresets())
        if (preset.name == name)
            return &preset;

    return nullptr;
}
} // namespace skarn
