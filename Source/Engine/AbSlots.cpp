/*
 * Keeps an A/B comparison. The processor's live parameters are the shown slot, and `other` holds
 * the hidden slot's setting. Flipping swaps the live setting with `other` under the lock, then
 * applies the target outside it. show and copyToOther each push one undo step while a
 * WholeSettingChange is open. toXml and restore persist the shown slot's name and the hidden
 * setting.
 */
#include "Engine/AbSlots.h"

#include "Engine/EditHistory.h"
#include "Engine/PluginProcessor.h"
#include "Engine/StateKeys.h"

namespace skarn
{
namespace
{
const juce::Identifier& shownAttribute = state::shownSlot;
const juce::Identifier& slotTag = state::slot;
} // namespace

AbSlots::AbSlots (MorkhaalAudioProcessor& p, EditHistory& h) : processor (p), history (h) {}

// Unknown slots are ignored. The live setting is captured before the lock is taken. If `other` was
// never filled, the target is the live setting, so the first flip leaves both slots equal.
void AbSlots::flipTo (int slot)
{
    if (slot != a && slot != b)
        return;

    auto live = captureSetting (processor);
    Setting target;
    {
        const juce::ScopedLock sl (lock);
        if (slot == shown.load())
            return;
        target = other.isEmpty() ? live : other;
        other = std::move (live);
        shown.store (slot);
    }
    applySetting (processor, target);
}

// The undo step flips back to the slot shown before, and redo flips to `slot` again.
void AbSlots::show (int slot)
{
    if ((slot != a && slot != b) || slot == shown.load())
        return;

    const EditHistory::WholeSettingChange ownStep (history);
    const auto from = shown.load();
    flipTo (slot);
    history.push ({ [this, from] { flipTo (from); }, [this, slot] { flipTo (slot); } });
}

// The settings are held in shared pointers so the undo and redo closures own them after this call
// returns. Undo restores the overwritten hidden setting; redo puts the copy back.
void AbSlots::copyToOther()
{
    const EditHistory::WholeSettingChange ownStep (history);
    auto copy = std::make_shared<Setting> (captureSetting (processor));
    auto overwritten = std::make_shared<Setting>();
    {
        const juce::ScopedLock sl (lock);
        *overwritten = std::exchange (other, *copy);
    }

    auto put = [this] (std::shared_ptr<Setting> setting)
    {
        return [this, setting]
        {
            const juce::ScopedLock sl (lock);
            other = *setting;
        };
    };
    history.push ({ put (overwritten), put (copy) });
}

Setting AbSlots::getOther() const
{
    const juce::ScopedLock sl (lock);
    return other;
}

// Returns null in the default state: A shown and nothing stored. The stored setting is named after
// the slot that is not shown.
std::unique_ptr<juce::XmlElement> AbSlots::toXml() const
{
    const juce::ScopedLock sl (lock);
    const auto on = shown.load();
    if (on == a && other.isEmpty())
        return {};

    auto xml = std::make_unique<juce::XmlElement> (state::abSlots);
    xml->setAttribute (shownAttribute, nameOf (on));
    if (! other.isEmpty())
    {
        auto slotXml = settingToXml (processor, other, slotTag.toString());
        slotXml->setAttribute (state::slotName, nameOf (on == a ? b : a));
        xml->addChildElement (slotXml.release());
    }
    return xml;
}

// Null XML resets to A with an empty hidden slot. Any shown value other than "B" (trimmed, any
// case) means A, and a missing slot child leaves `other` empty.
void AbSlots::restore (const juce::XmlElement* xml)
{
    Setting kept;
    int on = a;
    if (xml != nullptr)
    {
        on = xml->getStringAttribute (shownAttribute).trim().equalsIgnoreCase ("B") ? b : a;
        if (const auto* slotXml = xml->getChildByName (slotTag))
            kept = settingFromXml (processor, *slotXml);
    }

    const juce::ScopedLock sl (lock);
    other = std::move (kept);
    shown.store (on);
}
} // namespace skarn

