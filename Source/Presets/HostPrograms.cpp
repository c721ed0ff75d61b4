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
    return none;
}

bool HostPrograms::choose (int index)
{
    if (! juce::isPositiveAndBelow (index, count()))
        return false;

    // Serialised with a state restore on another thread, which sets the
    // hold while holding the same lock, and with undo and redo.
    auto& history = processor.getEditHistory();
    const juce::ScopedLock exclusive (history.getActionLock());
    if (isHeld())
        return false;

    {
        // The user's pick from the host's menu is one undo step, after
        // whatever edit the page still had open, so Ctrl+Z takes back the
        // program and nothing else.
        const EditHistory::WholeSettingChange ownStep (history);
        const EditHistory::Scope step (history);
        PresetManager::applyPreset (processor, name (index));
    }
    sendChangeMessage();
    return true;
}
} // namespace skarn
