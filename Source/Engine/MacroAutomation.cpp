#include "Engine/MacroAutomation.h"

#include "Parameters/Params.h"
#include "Engine/Macros.h"
#include "Engine/PluginProcessor.h"

#include <limits>

namespace skarn
{
namespace
{
constexpr const char* knobIds[] = { pid::macroCrunch, pid::macroBody, pid::macroPunch, pid::macroSpace };
constexpr int checksPerSecond = 50;
} // namespace

MacroAutomation::MacroAutomation (MorkhaalAudioProcessor& p) : processor (p)
{
    for (size_t k = 0; k < knobs.size(); ++k)
        if ((knobs[k] = processor.parameters.getParameter (knobIds[k])) != nullptr)
            knobs[k]->addListener (this);

    for (size_t k = 0; k < knobs.size(); ++k)
        knobValues[k] = processor.parameters.getRawParameterValue (knobIds[k]);
    const auto& ids = macroTargetIds();
    for (size_t t = 0; t < targets.size(); ++t)
        targets[t] = { processor.parameters.getParameter (ids[t]), processor.parameters.getRawParameterValue (ids[t]) };

    startTimerHz (checksPerSecond);
}

MacroAutomation::~MacroAutomation()
{
    stopTimer();
    for (auto* knob : knobs)
        if (knob != nullptr)
            knob->removeListener (this);
}

void MacroAutomation::parameterValueChanged (int, float)
{
    // May be the audio thread: a flag and nothing else.
    if (holds.load (std::memory_order_relaxed) == 0)
    {
        changes.fetch_add (1);
        pending.store (true, std::memory_order_relaxed);
    }
}

void MacroAutomation::applyOnAudioThread() noexcept
{
    const auto now = changes.load();
    if (now == changesSeen)
        return;
    changesSeen = now;
    if (holds.load() > 0 || cancelledUpTo.load() == now)
        return;

    float fractions[4];
    for (size_t k = 0; k < knobValues.size(); ++k)
        fractions[k] = knobValues[k] != nullptr ? 0.01f * knobValues[k]->load() : std::numeric_limits<float>::quiet_NaN();

    const auto values = macroTargetValues (fractions[0], fractions[1], fractions[2], fractions[3]);
    for (size_t t = 0; t < targets.size(); ++t)
    {
        const auto& target = targets[t];
        if (target.parameter == nullptr || target.value == nullptr)
            continue;
        // Rounded as the host-visible write will round it, to the bit, so
        // that write changes nothing the stages hear.
        target.value->store (target.parameter->convertFrom0to1 (target.parameter->convertTo0to1 (values[t])));
    }
}

void MacroAutomation::applyPending()
{
    if (holds.load() > 0 || ! pending.exchange (false))
        return;

    // Read from the parameters themselves, which hold a new value before any
    // listener hears of it; a missing knob counts as its default.
    float fractions[4];
    for (size_t k = 0; k < knobs.size(); ++k)
        fractions[k] = knobs[k] != nullptr ? 0.01f * knobs[k]->convertFrom0to1 (knobs[k]->getValue())
                                           : std::numeric_limits<float>::quiet_NaN();

    writeMacroTargets (processor, fractions[0], fractions[1], fractions[2], fractions[3]);
}
} // namespace skarn
