// The easy view's four knobs. They do nothing in the signal path themselves:
// the page calls applyMacros after a knob moves, and it rewrites a fixed set
// of parameters of the default chain's stages from all four knob positions.

#include "Engine/Macros.h"

#include "Parameters/Params.h"
#include "Parameters/ParameterLayout.h"
#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"

#include <cmath>

namespace skarn
{
namespace
{
// Turns the four macro knob positions, each a fraction of its travel, into 17 fixed parameter
// writes. macroTargetValues derives every value from the clamped fractions, and macroTargetIds
// lists the matching parameters. The two arrays must keep the same order, because macroTargets
// pairs them by index. writeMacroTargets writes the pairs in that order. applyMacros reads all
// four knobs from the processor's bound parameters and rewrites every target, whichever knob
// moved.
struct Macro
{
    const char* id;
    float fallback;   // the knob's default, as a fraction
};

constexpr Macro crunchMacro { pid::macroCrunch, 0.35f };
constexpr Macro bodyMacro { pid::macroBody, 0.5f };
constexpr Macro punchMacro { pid::macroPunch, 0.5f };
constexpr Macro spaceMacro { pid::macroSpace, 0.0f };

// A NaN or infinite value is replaced by the fallback before clamping, so 1.7 becomes 1.0 and NaN
// for Crunch becomes 0.35.
float fraction (float value, float fallback) noexcept
{
    return juce::jlimit (0.0f, 1.0f, std::isfinite (value) ? value : fallback);
}

float readFraction (const MorkhaalAudioProcessor& processor, const Macro& macro)
{
    // The layout ids are built once, on first use. A missing id gives index -1, which
    // boundParameter answers with null, so the knob's fallback is used instead.
    static const auto ids = pid::layoutIds();
    const auto* raw = processor.boundParameter (ids.indexOf (macro.id));
    // The knob parameter holds a percentage, so a stored 35 reads as 0.35.
    return raw != nullptr ? 0.01f * raw->load() : macro.fallback;
}
} // namespace

const std::array<juce::String, numMacroTargets>& macroTargetIds()
{
    static const std::array<juce::String, numMacroTargets> ids {
        pid::dist (1, "drive"),
        pid::dist (2, "drive"),
        pid::shaper (1, "amount"),
        pid::eqBand (1, 1, "freq"),
        pid::eqBand (1, 1, "gain"),
        pid::eqBand (2, 1, "type"),
        pid::eqBand (2, 1, "freq"),
        pid::eqBand (2, 1, "gain"),
        pid::eqBand (3, 4, "freq"),
        pid::eqBand (3, 4, "gain"),
        pid::eqBand (3, 4, "q"),
        pid::shaper (1, "harmonics"),
        pid::dist (1, "tone"),
        pid::dist (2, "tone"),
        pid::switchId (pid::reverb1),
        pid::reverb (1, "mix"),
        pid::reverb (1, "decay"),
    };
    return ids;
}

std::array<float, numMacroTargets> macroTargetValues (float crunch, float body, float punch, float space) noexcept
{
    const auto c = fraction (crunch, crunchMacro.fallback);
    const auto b = fraction (body, bodyMacro.fallback);
    const auto p = fraction (punch, punchMacro.fallback);
    const auto s = fraction (space, spaceMacro.fallback);

    constexpr float lowShelf = 1.0f;

    // Entries follow macroTargetIds one for one. With the defaults (c 0.35, b 0.5, s 0), the first
    // drive is 72*0.35+18 = 43.2, the first EQ gain is 16*0.5-7 = 1, the reverb switch is 0 and
    // its decay is 0.35.
    return { {
        juce::jlimit (0.0f, 100.0f, 72.0f * c + 18.0f),
        juce::jlimit (0.0f, 100.0f, 58.0f * c + 6.0f),
        juce::jlimit (0.0f, 100.0f, 62.0f * c + 8.0f),
        58.0f,
        16.0f * b - 7.0f,
        lowShelf,
        110.0f,
        11.0f * b - 5.0f,
        3200.0f,
        17.0f * p - 6.0f,
        1.1f,
        juce::jlimit (0.0f, 100.0f, 70.0f * p + 20.0f),
        juce::jlimit (-100.0f, 100.0f, (0.5f * p - 0.2f) * 100.0f),
        juce::jlimit (-100.0f, 100.0f, (0.3f * p - 0.1f) * 100.0f),
        s > 0.001f ? 1.0f : 0.0f,
        juce::jlimit (0.0f, 100.0f, 40.0f * s),
        juce::jlimit (0.1f, 10.0f, 1.6f * s + 0.35f),
    } };
}

std::array<MacroTarget, numMacroTargets> macroTargets (float crunch, float body, float punch, float space)
{
    const auto& ids = macroTargetIds();
    const auto values = macroTargetValues (crunch, body, punch, space);
    std::array<MacroTarget, numMacroTargets> targets;
    // Pairs each id with the value at the same index.
    for (size_t i = 0; i < targets.size(); ++i)
        targets[i] = { ids[i], values[i] };
    return targets;
}

void writeMacroTargets (MorkhaalAudioProcessor& processor, float crunch, float body, float punch, float space)
{
    for (const auto& target : macroTargets (crunch, body, punch, space))
        setParameterValue (processor.parameters, target.id, target.value);
}

juce::var applyMacros (MorkhaalAudioProcessor& processor)
{
    writeMacroTargets (processor,
                       readFraction (processor, crunchMacro),
                       readFraction (processor, bodyMacro),
                       readFraction (processor, punchMacro),
                       readFraction (processor, spaceMacro));
    // Always true, whatever the writes did.
    return true;
}

} // namespace skarn
