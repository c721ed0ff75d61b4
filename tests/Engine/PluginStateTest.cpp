/*
 * Saves and restores the processor's state through getStateInformation and setStateInformation as
 * a JUCE binary XML block, whose root carries the UI settings, preset name, selected stage and
 * chain order as attributes and holds one child element per parameter. The helpers turn a
 * processor into a block, a block into XML and XML back into a block, so a test can save one
 * instance, edit the XML and restore it into another. The tests cover exact round trips, lenient
 * reading of settings, fallbacks for missing pieces, malformed or oversized blocks, non-finite
 * values that revert to defaults, and the exact normalised values a validating host expects back.
 */
#include "Engine/Setting.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace morkhaal::test;

namespace
{
juce::MemoryBlock save (MorkhaalAudioProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

void restore (MorkhaalAudioProcessor& p, const juce::MemoryBlock& block)
{
    p.setStateInformation (block.getData(), (int) block.getSize());
}

// Parses a block with JUCE's binary XML reader, which yields null when the block is not in that
// format, so tests that must have XML assert on it first.
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}

// Wraps edited XML in the same binary framing, so the restore path receives an ordinary block.
juce::MemoryBlock blockOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}
} // namespace

TEST (PluginState, FreshInstanceSavesItsSettingsAndEveryParameter)
{
    MorkhaalAudioProcessor p;
    const auto block = save (p);

    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    // Eight header bytes plus the terminating zero make nine, so a block no larger than that holds
    // no XML text.
    ASSERT_GT (block.getSize(), 9u);
    // The first four bytes are JUCE's binary XML magic number, read little-endian.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The length field counts only the text: the total size minus four magic bytes, four length
    // bytes and the trailing zero.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = xmlOf (block);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MORKHAAL");
    // These are the settings a fresh instance writes: easy mode, scale 100, update check on,
    // preset Init and stage 0.
    EXPECT_EQ (xml->getStringAttribute ("uiMode"), "easy");
    EXPECT_EQ (xml->getStringAttribute ("uiScale"), "100");
    EXPECT_EQ (xml->getStringAttribute ("updateCheck"), "1");
    EXPECT_EQ (xml->getStringAttribute ("presetName"), "Init");
    EXPECT_EQ (xml->getStringAttribute ("stage"), "0");
    // The default chain order as comma-separated stage numbers, the same order a missing chain
    // attribute restores to.
    EXPECT_EQ (xml->getStringAttribute ("chain"), "0,1,2,3,4,5,6,20");
    // One child element per parameter, so the count must equal numParameters.
    EXPECT_EQ (xml->getNumChildElements(), MorkhaalAudioProcessor::numParameters);

    // Saving never touches the live tree.
    EXPECT_FALSE (p.parameters.state.hasProperty ("uiMode"));
}

TEST (PluginState, RoundTripReproducesParametersChainAndSettings)
{
    MorkhaalAudioProcessor a;
    setParam (a, skarn::pid::inputGain, -7.5f);
    setParam (a, skarn::pid::dist (3, "drive"), 81.0f);
    setParam (a, skarn::pid::switchId (20), 1.0f);
    a.setChainOrder ("0,28,20,5");
    a.easyMode = false;
    a.uiScale = 150;
    a.updateCheck = false;
    a.selectedStage = 28;
    // Quotes and angle brackets check that the name survives XML escaping in both directions.
    a.setCurrentPresetName ("Kick \"Thump\" <1>");

    MorkhaalAudioProcessor b;
    restore (b, save (a));

    // Each value is looked up in the restored copy by parameter ID, so the check does not depend
    // on both instances listing parameters in the same order.
    for (auto* param : a.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (b.parameters.getParameter (ranged->getParameterID())->getValue(), ranged->getValue()) << ranged->getParameterID();
    }
    EXPECT_EQ (b.getChainOrder(), "0,28,20,5");
    // The chain published for the audio side must match the restored text as well as the stored
    // string.
    EXPECT_EQ (skarn::chainOrderToText (b.getPublishedChain()), "0,28,20,5");
    EXPECT_FALSE (b.easyMode.load());
    EXPECT_EQ (b.uiScale.load(), 150);
    EXPECT_FALSE (b.updateCheck.load());
    EXPECT_EQ (b.selectedStage.load(), 28);
    EXPECT_EQ (b.getCurrentPresetName(), "Kick \"Thump\" <1>");
    // Saving the restored copy must give byte-identical state, so a second round trip loses and
    // reorders nothing.
    EXPECT_EQ (save (a), save (b));
}

TEST (PluginState, SettingsAreReadLeniently)
{
    // Each row edits one attribute of a fresh save: only the exact lowercase "advanced" leaves
    // easy mode, scale is clamped to 50 through 200 with unparsable text landing at 50, and stage
    // is clamped to 0 through 31.
    const struct { const char* attribute; const char* value; bool easy; int scale; int stage; } cases[] {
        { "uiMode", "advanced", false, 100, 0 },
        { "uiMode", "Advanced", true, 100, 0 },
        { "uiMode", "", true, 100, 0 },
        { "uiScale", "300", true, 200, 0 },
        { "uiScale", "10", true, 50, 0 },
        { "uiScale", "abc", true, 50, 0 },
        { "stage", "40", true, 100, 31 },
        { "stage", "-3", true, 100, 0 },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor source, target;
        auto xml = xmlOf (save (source));
        xml->setAttribute (c.attribute, c.value);
        restore (target, blockOf (*xml));

        EXPECT_EQ (target.easyMode.load(), c.easy) << c.attribute << "=" << c.value;
        EXPECT_EQ (target.uiScale.load(), c.scale) << c.attribute << "=" << c.value;
        EXPECT_EQ (target.selectedStage.load(), c.stage) << c.attribute << "=" << c.value;
    }

    // In these cases padded "yes", upper-case "TRUE" and "2" read as true, and "0" and "no" as
    // false.
    for (auto [text, expected] : { std::pair { " yes ", true }, { "TRUE", true }, { "2", true }, { "0", false }, { "no", false } })
    {
        MorkhaalAudioProcessor source, target;
        // Starting the target at the opposite value proves the attribute was read, not merely left
        // alone.
        target.updateCheck = ! expected;
        auto xml = xmlOf (save (source));
        xml->setAttribute ("updateCheck", text);
        restore (target, blockOf (*xml));
        EXPECT_EQ (target.updateCheck.load(), expected) << text;
    }
}

TEST (PluginState, MissingPiecesFallBackToDefaults)
{
    MorkhaalAudioProcessor source;
    setParam (source, skarn::pid::inputGain, 5.0f);
    setParam (source, skarn::pid::outputGain, -5.0f);
    source.setChainOrder ("0,7");
    source.uiScale = 75;
    auto xml = xmlOf (save (source));
    // Dropping chain and uiScale, lower-casing the root tag and removing the inputGain child
    // probes each fallback separately.
    xml->removeAttribute ("chain");
    xml->removeAttribute ("uiScale");
    xml->setTagName ("morkhaal");
    for (auto* param : xml->getChildIterator())
        if (param->getStringAttribute ("id") == skarn::pid::inputGain)
        {
            xml->removeChildElement (param, true);
            break;
        }

    MorkhaalAudioProcessor target;
    // The target holds its own non-default values, so each result shows whether the restore reset,
    // kept or replaced them.
    target.setChainOrder ("0,9");
    target.uiScale = 120;
    setParam (target, skarn::pid::inputGain, 9.0f);
    restore (target, blockOf (*xml));

    // A parameter missing from the XML returns to its default of 0 rather than keeping the
    // target's 9.
    EXPECT_EQ (getParam (target, skarn::pid::inputGain), 0.0f);
    EXPECT_FLOAT_EQ (getParam (target, skarn::pid::outputGain), -5.0f);
    // A missing chain attribute resets to the default order, whereas the missing uiScale below
    // keeps the target's 120.
    EXPECT_EQ (target.getChainOrder(), "0,1,2,3,4,5,6,20");
    EXPECT_EQ (target.uiScale.load(), 120);
    // The lowercase root is accepted and the live tree ends up with the upper-case type.
    EXPECT_EQ (target.parameters.state.getType().toString(), "MORKHAAL");
}

TEST (PluginState, MalformedBlocksChangeNothing)
{
    MorkhaalAudioProcessor source;
    const auto good = save (source);
    auto otherRoot = xmlOf (good);
    otherRoot->setTagName ("SOMETHING");

    // Builds a block with the magic number and valid XML text but a chosen length field; with
    // length 0 the reader must find no document.
    const auto header = [] (juce::uint32 length) {
        juce::MemoryBlock b;
        juce::MemoryOutputStream out (b, false);
        out.writeInt ((int) 0x21324356);
        out.writeInt ((int) length);
        out.writeString ("<MORKHAAL/>");
        return b;
    };

    // Empty, header-only, zero-length, wrong root tag and plain text blocks; a copy with one magic
    // bit flipped and one with damaged XML are added below.
    std::vector<juce::MemoryBlock> bad {
        juce::MemoryBlock(),
        juce::MemoryBlock (good.getData(), 8),
        header (0),
        blockOf (*otherRoot),
        juce::MemoryBlock ("not a state at all", 18),
    };
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    bad.push_back (wrongMagic);
    auto brokenXml = good;
    // Byte 8 is the first character of the XML text, right after the eight header bytes.
    static_cast<char*> (brokenXml.getData())[8] = '#';
    bad.push_back (brokenXml);

    for (size_t i = 0; i < bad.size(); ++i)
    {
        MorkhaalAudioProcessor target;
        setParam (target, skarn::pid::inputGain, 4.0f);
        target.setChainOrder ("0,9");
        target.uiScale = 80;
        // The snapshot is taken after the target's own edits, so any partial application of a bad
        // block shows as a difference.
        const auto before = save (target);
        restore (target, bad[i]);
        EXPECT_EQ (save (target), before) << "case " << i;
    }
}

TEST (PluginState, LengthLongerThanTheDataReadsWhatIsThere)
{
    MorkhaalAudioProcessor source;
    source.uiScale = 180;
    auto block = save (source);
    auto* bytes = static_cast<juce::uint8*> (block.getData());
    juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length far beyond the block's size must not reject the block; the text actually present is
    // parsed.
    const juce::uint32 huge = 0xfffffff0u;
    std::memcpy (bytes + 4, &huge, 4);

    MorkhaalAudioProcessor target;
    restore (target, block);
    EXPECT_EQ (target.uiScale.load(), 180);
}

TEST (PluginState, UnreadableValuesTakeTheirDefaults)
{
    // JUCE writes "nan" for a parameter a host once automated with NaN, and
    // a damaged file may say anything. Such a value must reach neither the
    // host nor the next saved session, nor make every later undo step record
    // that parameter (NaN never equals itself).
    MorkhaalAudioProcessor source;
    setParam (source, "ds1_drive", 77.0f);
    setParam (source, "ds1_mix", 40.0f);
    setParam (source, "dist2On", 0.0f);
    auto xml = xmlOf (save (source));

    // Covers both signs of NaN and infinity, on continuous parameters, the input gain and a
    // switch.
    const std::pair<const char*, const char*> damaged[] = {
        { "ds1_drive", "nan" }, { skarn::pid::inputGain, "inf" }, { "dist2On", "-nan" }, { "ds1_tone", "-inf" },
    };
    for (auto* param : xml->getChildIterator())
        for (const auto& [id, text] : damaged)
            if (param->getStringAttribute ("id") == id)
                param->setAttribute ("value", text);

    MorkhaalAudioProcessor target;
    // The target's own values for two damaged parameters show that unreadable text resets to the
    // default instead of keeping the current value.
    setParam (target, "ds1_drive", 20.0f);
    setParam (target, skarn::pid::inputGain, 6.0f);
    restore (target, blockOf (*xml));

    for (const auto& [id, text] : damaged)
    {
        auto* parameter = target.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue()) << id << " restored from " << text;
    }
    EXPECT_FLOAT_EQ (getParam (target, "ds1_mix"), 40.0f) << "the readable values still restore";

    const auto resaved = xmlOf (save (target));
    for (const auto* param : resaved->getChildIterator())
    {
        const auto text = param->getStringAttribute ("value");
        // Empty text passes; otherwise the value must parse as finite and contain no letter n,
        // which rules out every nan and inf spelling.
        EXPECT_TRUE (text.isEmpty() || (std::isfinite (text.getDoubleValue()) && ! text.containsIgnoreCase ("n")))
            << param->getStringAttribute ("id") << " saved as " << text;
    }

    // The next edit is a step of its own parameter only.
    auto& history = target.getEditHistory();
    // Snapshots all parameters so the edit can be diffed afterwards.
    const auto before = skarn::captureSetting (target);
    {
        // Everything set inside the scope becomes one undo step when the scope ends.
        const skarn::EditHistory::Scope step (history);
        setParam (target, "ds1_bias", 10.0f);
    }
    // Exactly one value differs; a NaN left behind would never equal itself and would add a second
    // entry.
    EXPECT_EQ (skarn::changeBetween (before, skarn::captureSetting (target)).values.size(), 1u);
    EXPECT_EQ (history.numUndoSteps(), 1);
}

TEST (PluginState, EveryParameterReportsExactlyItsRestoredValue)
{
    // What a validating host does, one parameter after another: read the
    // normalised value, set another one, restore the state read before and
    // expect the first value back. A switch set to 0.63 reads as on; restored
    // to on, it must say 1 to the host again, not 0.63.
    MorkhaalAudioProcessor p;
    // A preset with many non-default values gives more parameters something to restore.
    skarn::PresetManager::loadPreset (p, "Hardcore");
    const auto state = save (p);

    // A fixed seed keeps the chosen values the same on every run.
    juce::Random random (24);
    const auto& parameters = p.getParameters();
    for (int round = 0; round < 2; ++round)
    {
        for (auto* parameter : parameters)
        {
            const auto expected = parameter->getValue();
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);

            // A value on the same step as the saved one, and then any value.
            const auto steps = juce::jmax (1, parameter->getNumSteps() - 1);
            const auto sameStep = juce::jlimit (0.0f, 1.0f, expected + (random.nextFloat() - 0.5f) * 0.9f / (float) steps);
            // The first round only nudges discrete parameters within their step; the second round,
            // and every continuous parameter, takes a fully random value.
            const auto value = round == 0 && parameter->isDiscrete() ? sameStep : random.nextFloat();

            parameter->setValueNotifyingHost (value);
            // Restoring the whole state after each single change mimics a host validating
            // parameters one at a time.
            restore (p, state);

            const auto got = parameter->getValue();
            // Discrete and boolean values must come back exactly, continuous ones within float
            // rounding.
            if (parameter->isDiscrete() || parameter->isBoolean())
                EXPECT_EQ (got, expected) << ranged->getParameterID() << " set to " << value;
            else
                EXPECT_NEAR (got, expected, 1.0e-6f) << ranged->getParameterID() << " set to " << value;
        }
    }
}
