// User presets as files, the factory library beside them, and the list the
// page browses. A preset is the parameter tree as XML: every parameter's
// value and the chain; the editor's own view settings stay out of it.

#include "Presets/PresetManager.h"
#include "Engine/StateKeys.h"

#include "Presets/FactoryPresets.h"
#include "Engine/PluginProcessor.h"
#include "Engine/Setting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace skarn
{
namespace
{
const juce::Identifier& uiModeId = skarn::state::uiMode;
const juce::Identifier& stageId = skarn::state::stage;
const juce::Identifier& chainId = skarn::state::chain;
const juce::Identifier& paramTag = skarn::state::param;
const juce::Identifier& paramIdId = skarn::state::id;
const juce::Identifier& paramValueId = skarn::state::value;

constexpr int maxStemLength = 64;

// Written next to the target so that the final rename stays on one file
// system; the name does not end in the preset extension, so a leftover from
// a crash never shows up in the list.
juce::File temporaryFileBeside (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    return folder.getNonexistentChildFile (".morkhaal-save-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()),
                                           ".tmp", false);
}

// On POSIX rename() swaps the name in one step. The framework's move falls
// back to copying over the old file when the rename fails, and it removes an
// empty folder standing where the file should go; neither is what a save may
// do to a file that was there before.
bool renameOver (const juce::File& from, const juce::File& to)
{
   #if JUCE_WINDOWS
    return from.replaceFileIn (to);
   #else
    return std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0;
   #endif
}

// The framework's own XML writer goes through a buffered stream that drops
// the result of a short write when it empties its buffer, so on a full disk
// it could rename a truncated file over a good one. Here the whole document
// goes out in one write whose size is checked on disk before the old file is
// touched.
bool replaceFileWith (const juce::File& target, const juce::String& text)
{
    if (target.isDirectory())
        return false;

    const auto temp = temporaryFileBeside (target);
    const auto* data = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    bool written = false;
    {
        juce::FileOutputStream out (temp);
        if (out.openedOk())
        {
            written = out.write (data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written && temp.getSize() == (juce::int64) size && renameOver (temp, target))
        return true;

    temp.deleteFile();
    return false;
}

void setChainOrDefault (MorkhaalAudioProcessor& processor, const juce::String& chain, bool hasChain)
{
    if (hasChain)
        processor.setChainOrder (chain);
    else
        processor.resetChainOrder();
}

/** Every parameter's normalised value in a preset: the default, unless the
    preset gives one, so nothing of the previous sound stays behind. */
class PresetValues
{
public:
    explicit PresetValues (MorkhaalAudioProcessor& p) : processor (p)
    {
        for (auto* parameter : processor.getParameters())
            values.push_back (parameter->getDefaultValue());
    }

    void set (const juce::String& id, float plainValue)
    {
        auto* parameter = processor.parameters.getParameter (id);
        if (parameter != nullptr && std::isfinite (plainValue))
            values[(size_t) parameter->getParameterIndex()] = parameter->convertTo0to1 (plainValue);
    }

    /** Goes straight from the sound playing to the preset's: only what
        differs is written, and nothing passes through its default on the
        way (the oversampling would restart every stage twice). */
    void write() const
    {
        const auto& parameters = processor.getParameters();
        for (int i = 0; i < parameters.size(); ++i)
            if (! juce::exactlyEqual (parameters[i]->getValue(), values[(size_t) i]))
                parameters[i]->setValueNotifyingHost (values[(size_t) i]);
    }

private:
    MorkhaalAudioProcessor& processor;
    std::vector<float> values;
};

void loadFactory (MorkhaalAudioProcessor& processor, const FactoryPreset& preset)
{
    PresetValues values (processor);
    for (const auto& setting : preset.settings)
        values.set (setting.id, setting.value);
    values.write();

    processor.setCurrentPresetName (preset.name);
    setChainOrDefault (processor, preset.chain, preset.chain.isNotEmpty());
}

void loadUserFile (MorkhaalAudioProcessor& processor, const juce::String& name)
{
    const auto file = PresetManager::fileForPreset (name);
    if (! file.existsAsFile())
        return;

    auto& parameters = processor.parameters;
    const auto treeType = parameters.state.getType();

    const auto xml = juce::parseXML (file);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (treeType.toString()))
        return;

    // The tag may differ in case; the live tree keeps its own type name.
    juce::ValueTree loaded (treeType);
    loaded.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);
    dropUnreadableValues (loaded);

    const auto hasChain = loaded.hasProperty (chainId);
    const auto chain = loaded[chainId].toString();

    // A parameter without a readable record in the file takes its default,
    // rather than whatever the previous sound left behind. The view and the
    // stage on screen belong to the session and stay as they are.
    PresetValues values (processor);
    for (const auto& record : loaded)
        if (record.hasType (paramTag) && record.hasProperty (paramValueId))
            values.set (record[paramIdId].toString(), (float) record[paramValueId]);
    values.write();

    processor.setCurrentPresetName (name);
    setChainOrDefault (processor, chain, hasChain);
}

juce::var entryToVar (const PresetEntry& entry)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("name", entry.name);
    object->setProperty ("factory", entry.factory);
    object->setProperty ("category", entry.category);
    return juce::var (object);
}

juce::String nameArgument (const juce::Array<juce::var>& args)
{
    return args.getFirst().toString();
}
} // namespace

//==============================================================================
bool setParameterValue (juce::AudioProcessorValueTreeState& parameters, const juce::String& id, float plainValue)
{
    auto* parameter = parameters.getParameter (id);
    if (parameter == nullptr || ! std::isfinite (plainValue))
        return false;

    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
    return true;
}

void resetParametersToDefaults (MorkhaalAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
}

//==============================================================================
juce::File PresetManager::getRootFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Tessel Works")
        .getChildFile ("Morkhaal");
}

juce::File PresetManager::getPresetFolder()
{
    return getRootFolder().getChildFile ("Presets");
}

bool PresetManager::ensureFoldersExist()
{
    return getPresetFolder().createDirectory().wasOk();
}

juce::String PresetManager::sanitise (const juce::String& name)
{
    // substring counts characters, so a multi-byte character is never split.
    return juce::File::createLegalFileName (name).substring (0, maxStemLength).trim();
}

juce::File PresetManager::fileForPreset (const juce::String& name)
{
    const auto folder = getPresetFolder();
    const auto fileName = sanitise (name) + fileExtension;

    // Joined by hand: getChildFile reads a leading "~" as a home folder and
    // leading dots as parent folders, and a stem may start with either.
    const juce::File file (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
    jassert (file.getParentDirectory() == folder && file.getFileName() == fileName);
    return file;
}

std::vector<PresetEntry> PresetManager::listPresets()
{
    std::vector<PresetEntry> entries;

    for (const auto& preset : factoryPresets())
        entries.push_back ({ preset.name, true, preset.category });

    std::vector<PresetEntry> user;
    for (const auto& file : getPresetFolder().findChildFiles (juce::File::findFiles, false, juce::String ("*") + fileExtension))
        user.push_back ({ file.getFileNameWithoutExtension(), false, {} });

    // Names equal but for case fall back to an exact comparison, so the list
    // does not depend on the order the file system returns.
    std::sort (user.begin(), user.end(), [] (const PresetEntry& a, const PresetEntry& b)
               {
                   const auto order = a.name.compareIgnoreCase (b.name);
                   return order != 0 ? order < 0 : a.name.compare (b.name) < 0;
               });

    entries.insert (entries.end(), user.begin(), user.end());
    return entries;
}

juce::var PresetManager::presetInfoFor (MorkhaalAudioProcessor& processor)
{
    juce::Array<juce::var> presets;
    for (const auto& entry : listPresets())
        presets.add (entryToVar (entry));

    auto* info = new juce::DynamicObject();
    info->setProperty ("current", processor.getCurrentPresetName());
    info->setProperty ("chain", processor.getChainOrder());
    info->setProperty ("presets", presets);
    info->setProperty ("folder", getPresetFolder().getFullPathName());
    return juce::var (info);
}

//==============================================================================
void PresetManager::applyPreset (MorkhaalAudioProcessor& processor, const juce::String& name)
{
    {
        // A preset sets the macro knobs and the stage parameters itself; the
        // knobs moving with it must not rewrite the rest.
        const MacroAutomation::Hold holdMacros (processor.getMacroAutomation());

        // Audio running meanwhile keeps the old sound until the whole preset is in.
        const MorkhaalAudioProcessor::SettingChange wholeChange (processor);

        // A factory name always wins over a user file of the same name.
        if (const auto* preset = findFactory (name))
            loadFactory (processor, *preset);
        else
            loadUserFile (processor, name);
    }

    // The host's program menu shows the factory preset now current.
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
}

juce::var PresetManager::loadPreset (MorkhaalAudioProcessor& processor, const juce::String& name)
{
    applyPreset (processor, name);
    return presetInfoFor (processor);
}

juce::var PresetManager::savePreset (MorkhaalAudioProcessor& processor, const juce::String& name)
{
    const auto stem = sanitise (name);
    if (stem.isEmpty() || findFactory (stem) != nullptr)
        return presetInfoFor (processor);

    auto state = [&processor] {
        const juce::ScopedLock sl (processor.getStateLock());
        return processor.parameters.copyState();
    }();
    state.removeProperty (uiModeId, nullptr);
    state.removeProperty (stageId, nullptr);

    if (const auto xml = state.createXml())
        if (ensureFoldersExist() && replaceFileWith (fileForPreset (stem), xml->toString()))
            processor.setCurrentPresetName (stem);

    return presetInfoFor (processor);
}

juce::var PresetManager::deletePreset (MorkhaalAudioProcessor& processor, const juce::String& name)
{
    if (findFactory (name) == nullptr)
    {
        const auto file = fileForPreset (name);
        if (file.existsAsFile() && file.deleteFile() && processor.getCurrentPresetName() == name)
            processor.setCurrentPresetName ("Init");
    }

    return presetInfoFor (processor);
}

juce::var PresetManager::loadPreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    return args.isEmpty() ? presetInfoFor (processor) : loadPreset (processor, nameArgument (args));
}

juce::var PresetManager::savePreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    return args.isEmpty() ? presetInfoFor (processor) : savePreset (processor, nameArgument (args));
}

juce::var PresetManager::deletePreset (MorkhaalAudioProcessor& processor, const juce::Array<juce::var>& args)
{
    return args.isEmpty() ? presetInfoFor (processor) : deletePreset (processor, nameArgument (args));
}

} // namespace skarn
