// Sessions and presets written by an earlier build must restore exactly in
// today's: every value, the chain and the editor settings. The files and the
// tables they were written from are in golden/.

#include "golden/GoldenSessions.h"

#include "MessageLoop.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <map>

using namespace morkhaal::test;
namespace golden = morkhaal::golden;

namespace
{
using Values = std::map<juce::String, float>;

juce::File goldenFile (const juce::String& name)
{
    return juce::File (MORKHAAL_GOLDEN_DIR).getChildFile (name);
}

template <size_t N>
Values valuesOf (const golden::Setting (&settings)[N], Values values = {})
{
    for (const auto& s : settings)
        values[s.id] = s.value;
    return values;
}

// A value goes through its parameter's normalised range on the way in, so it
// may come back a rounding step away, never more.
void expectValues (const MorkhaalAudioProcessor& p, const Values& expected, const juce::String& what)
{
    for (const auto& [id, value] : expected)
    {
        const auto* raw = p.parameters.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << what << ": today's layout has no " << id;
        EXPECT_NEAR (raw->load(), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << what << ": " << id;
    }
}

/** Every parameter record of a saved tree names a parameter of today's layout
    and comes back with the value written. */
void expectEveryRecordRestored (const MorkhaalAudioProcessor& p, const juce::XmlElement& root, const juce::String& what)
{
    int records = 0;
    for (const auto* param : root.getChildWithTagNameIterator ("PARAM"))
    {
        ++records;
        const auto id = param->getStringAttribute ("id");
        const auto value = (float) param->getDoubleAttribute ("value");
        const auto* raw = p.parameters.getRawParameterValue (id);
        ASSERT_NE (raw, nullptr) << what << ": today's layout has no " << id;
        EXPECT_NEAR (raw->load(), value, 1.0e-4f * juce::jmax (1.0f, std::abs (value))) << what << ": " << id;
    }
    // The files were written with the whole layout in them.
    EXPECT_EQ (records, MorkhaalAudioProcessor::numParameters) << what;
}

juce::MemoryBlock sessionBlock()
{
    juce::MemoryBlock block;
    const auto file = goldenFile (golden::sessionFile);
    if (! file.loadFileAsData (block))
        ADD_FAILURE() << "cannot read " << file.getFullPathName();
    return block;
}

/** The golden presets, put into the user's preset folder for the test. */
struct InstalledPresets
{
    juce::Array<juce::File> installed;

    InstalledPresets()
    {
        const auto folder = skarn::PresetManager::getPresetFolder();
        folder.createDirectory();
        for (const auto* name : { golden::rackPreset, golden::afterSessionPreset })
        {
            const auto fileName = juce::String (name) + skarn::PresetManager::fileExtension;
            const auto target = folder.getChildFile (fileName);
            EXPECT_TRUE (goldenFile (fileName).copyFileTo (target)) << fileName;
            installed.add (target);
        }
    }

    ~InstalledPresets()
    {
        for (const auto& f : installed)
            f.deleteFile();
    }
};
} // namespace

TEST (GoldenFiles, SessionBlockRestoresEveryValueTheChainAndTheEditorSettings)
{
    const auto block = sessionBlock();
    ASSERT_GT (block.getSize(), 8u);

    MorkhaalAudioProcessor p;
    p.setStateInformation (block.getData(), (int) block.getSize());
    turnMessageLoop();   // the macro knobs it restored rewrite nothing

    expectValues (p, valuesOf (golden::sessionValues), "session");
    EXPECT_EQ (p.getChainOrder(), golden::sessionChain);
    EXPECT_EQ (p.easyMode.load(), juce::String (golden::sessionSettings.uiMode) != "advanced");
    EXPECT_EQ (p.uiScale.load(), golden::sessionSettings.uiScale);
    EXPECT_EQ (p.updateCheck.load(), golden::sessionSettings.updateCheck);
    EXPECT_EQ (p.getCurrentPresetName(), golden::sessionSettings.presetName);
    EXPECT_EQ (p.selectedStage.load(), golden::sessionSettings.stage);
    // Saved before the anti-aliased curves existed: it plays as it was saved.
    EXPECT_FALSE (p.antiAliasing.load());

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    expectEveryRecordRestored (p, *xml, "session");
}

TEST (GoldenFiles, PresetFilesRestoreTheirSoundAndChainButNotTheirSessionAttributes)
{
    const InstalledPresets presets;

    const struct
    {
        const char* name;
        Values values;
        const char* chain;
    } cases[] {
        { golden::rackPreset, valuesOf (golden::rackValues), golden::rackChain },
        { golden::afterSessionPreset, valuesOf (golden::afterSessionChanges, valuesOf (golden::sessionValues)),
          golden::afterSessionChain },
    };

    for (const auto& c : cases)
    {
        MorkhaalAudioProcessor p;
        const auto info = skarn::PresetManager::loadPreset (p, c.name);
        turnMessageLoop();

        EXPECT_EQ (info["current"].toString(), c.name);
        EXPECT_EQ (p.getChainOrder(), c.chain) << c.name;
        expectValues (p, c.values, c.name);

        const auto file = goldenFile (juce::String (c.name) + skarn::PresetManager::fileExtension);
        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr) << c.name;
        expectEveryRecordRestored (p, *xml, c.name);

        // The view and the stage on screen stay the session's own.
        EXPECT_TRUE (p.easyMode.load()) << c.name;
        EXPECT_EQ (p.selectedStage.load(), 0) << c.name;
    }

    // The second file was saved over a restored session and carries its
    // attributes; loading it reads none of them but the chain.
    const auto xml = juce::parseXML (goldenFile (juce::String (golden::afterSessionPreset) + skarn::PresetManager::fileExtension));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("presetName"), golden::sessionSettings.presetName);
    EXPECT_TRUE (xml->hasAttribute ("uiScale"));
    EXPECT_FALSE (xml->hasAttribute ("uiMode"));
}
