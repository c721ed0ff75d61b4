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
        pending.store (true, std::memory_order_relaxed);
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
