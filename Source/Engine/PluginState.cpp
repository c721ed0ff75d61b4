// The host state block: the parameter tree as XML inside the framework's
// binary wrapper, with the editor settings and the chain as root attributes.

#include "Engine/PluginProcessor.h"
#include "Engine/Setting.h"
#include "Engine/StateKeys.h"

namespace
{
constexpr juce::uint32 stateMagic = 0x21324356;

const juce::Identifier& uiModeId = skarn::state::uiMode;
const juce::Identifier& uiScaleId = skarn::state::uiScale;
const juce::Identifier& updateCheckId = skarn::state::updateCheck;
const juce::Identifier& presetNameId = skarn::state::presetName;
const juce::Identifier& stageId = skarn::state::stage;
const juce::Identifier& chainId = skarn::state::chain;
const juce::Identifier& offlineQualityId = skarn::state::offlineQuality;
const juce::Identifier& antiAliasingId = skarn::state::antiAliasing;

// Same layout as the framework's copyXmlToBinary; the reader below is written
// out because the length field is unsigned and may overstate what follows.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 8
        || juce::ByteOrder::littleEndianInt (data) != stateMagic)
        return {};

    const auto declared = (juce::uint64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (declared == 0)
        return {};

    const auto length = (int) juce::jmin (declared, (juce::uint64) (sizeInBytes - 8));
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (data) + 8, length);
    return juce::parseXML (text);
}
} // namespace

void MorkhaalAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // The tree is also written by setChainOrder, possibly on another thread;
    // chainLock keeps the copy from reading it half-written.
    const juce::ScopedLock sl (chainLock);
    auto state = parameters.copyState();

    state.setProperty (uiModeId, easyMode.load() ? "easy" : "advanced", nullptr);
    state.setProperty (uiScaleId, uiScale.load(), nullptr);
    state.setProperty (updateCheckId, updateCheck.load(), nullptr);
    state.setProperty (presetNameId, getCurrentPresetName(), nullptr);
    state.setProperty (stageId, selectedStage.load(), nullptr);
    state.setProperty (chainId, getChainOrder(), nullptr);
    if (offlineQuality.load())
        state.setProperty (offlineQualityId, true, nullptr);
    else
        state.removeProperty (offlineQualityId, nullptr);
    if (antiAliasing.load())
        state.setProperty (antiAliasingId, true, nullptr);
    else
        state.removeProperty (antiAliasingId, nullptr);

    destData.reset();
    if (state.isValid())
    {
        if (auto xml = state.createXml())
        {
            // The A/B slots travel as one child element, which older builds,
            // looking only for parameter records, pass over.
            xml->deleteAllChildElementsWithTagName (skarn::state::abSlots);
            if (auto slots = abSlots.toXml())
                xml->addChildElement (slots.release());
            copyXmlToBinary (*xml, destData);
        }
    }
}

void MorkhaalAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // The state brings the macro knobs and the stage parameters they drive
    // together; the knobs must not then rewrite what it restored.
    const skarn::MacroAutomation::Hold holdMacros (macroAutomation);

    // Audio running meanwhile keeps the old sound until the whole state is in.
    const SettingChange wholeChange (*this);

    // An undo or redo running on another thread either ends before the
    // restore or starts after it, so nothing from before the restore can
    // come back over it.
    const juce::ScopedLock exclusive (editHistory.getActionLock());

    const auto xml = readStateXml (data, sizeInBytes);
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    // The slots are kept by the processor, not in the parameter tree, where
    // they would end up in every preset saved from it.
    std::unique_ptr<juce::XmlElement> slots;
    if (auto* found = xml->getChildByName (skarn::state::abSlots))
    {
        slots = std::make_unique<juce::XmlElement> (*found);
        xml->deleteAllChildElementsWithTagName (skarn::state::abSlots);
    }

    const auto fromXml = juce::ValueTree::fromXml (*xml);
    if (! fromXml.isValid())
        return;

    // The tag may differ in case; the live tree keeps its own type name.
    juce::ValueTree restored (parameters.state.getType());
    restored.copyPropertiesAndChildrenFrom (fromXml, nullptr);
    skarn::dropUnreadableValues (restored);

    // A restored session is not an edit of the user's; what came before it
    // cannot be taken back into it.
    editHistory.clear();
    // A host may pick a program for its own bookkeeping right after a
    // restore; that must not replace the sound just restored.
    programs.holdUntilAudioRuns();

    const juce::ScopedLock sl (chainLock);
    parameters.replaceState (restored);
    reportRestoredValuesExactly();

    if (restored.hasProperty (uiModeId))
        easyMode = restored[uiModeId].toString() != "advanced";
    if (restored.hasProperty (uiScaleId))
        uiScale = juce::jlimit (50, 200, restored[uiScaleId].toString().getIntValue());
    if (restored.hasProperty (updateCheckId))
        updateCheck = (bool) juce::var (restored[updateCheckId].toString());
    if (restored.hasProperty (presetNameId))
        setCurrentPresetName (restored[presetNameId].toString());
    if (restored.hasProperty (stageId))
        selectedStage = juce::jlimit (0, 31, restored[stageId].toString().getIntValue());

    offlineQuality = restored.hasProperty (offlineQualityId)
                     && (bool) juce::var (restored[offlineQualityId].toString());
    antiAliasing = restored.hasProperty (antiAliasingId)
                   && (bool) juce::var (restored[antiAliasingId].toString());

    if (restored.hasProperty (chainId))
        setChainOrder (restored[chainId].toString());
    else
        resetChainOrder();

    abSlots.restore (slots.get());
}

void MorkhaalAudioProcessor::reportRestoredValuesExactly()
{
    // The tree writes a restored value only when it differs from the one it
    // holds, compared after snapping. A switch the host had set to 0.63 reads
    // as on; restored to on, it is left at 0.63 and the host goes on seeing
    // that. Every stepped parameter is put on its exact step instead. Floats
    // are left as the tree set them: writing them again through the
    // normalised form could move them by a rounding step.
    //
    // An LV2 host learns values only from what the plug-in sends it, and a
    // stepped value it set (0.08 for a choice whose step is 0) is snapped
    // here without a word back; unless the restore changes it, the host
    // would go on showing 0.08. There every stepped value is sent after a
    // restore. A VST3 host is given every value by the wrapper itself.
    const auto announceEveryStep = wrapperType == wrapperType_LV2;
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || ! (ranged->isDiscrete() || ranged->isBoolean()))
            continue;

        const auto* raw = parameters.getRawParameterValue (ranged->getParameterID());
        if (raw == nullptr)
            continue;

        const auto exact = ranged->convertTo0to1 (raw->load());
        if (! juce::exactlyEqual (ranged->getValue(), exact))
            ranged->setValueNotifyingHost (exact);
        else if (announceEveryStep)
            ranged->sendValueChangedMessageToListeners (exact);
    }
}
