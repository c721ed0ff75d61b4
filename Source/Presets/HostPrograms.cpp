#include "Presets/HostPrograms.h"

#include "Presets/FactoryPresets.h"
#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"

namespace skarn
{
HostPrograms::HostPrograms (MorkhaalAudioProcessor& p) : processor (p) {}

int HostPrograms::count()
{
    return (int) factoryPresets().size();
}

juce::String HostPrograms::name (int index)
{
    const auto& presets = factoryPresets();
    return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
}

int HostPrograms::current() const
{
    const auto currentName = processor.getCurrentPresetName();
    const auto& presets = factoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].name == currentName)
            return (int) i;
    return 0;
}

bool HostPrograms::choose (int index)
{
    if (isHeld() || ! juce::isPositiveAndBelow (index, count()))
        return false;

    PresetManager::applyPreset (processor, name (index));
    sendChangeMessage();
    return true;
}
} // namespace skarn
