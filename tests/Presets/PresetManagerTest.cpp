/*
 * Tests the preset store against a home folder of its own, so that no test touches the user's real
 * folders. A global gtest environment (HomeSandbox) points HOME and the XDG variables at a
 * temporary folder named after the process id for the whole run, and first removes such folders
 * left by processes that no longer exist. Each PresetStore test then makes a fresh subfolder under
 * that home and points the variables there. It builds a processor and asks PresetManager for the
 * preset folder. The tests call loadPreset, savePreset, deletePreset and presetInfoFor, then
 * compare the host state, parameter values, the chain order and the files on disk.
 */
#include "Presets/FactoryPresets.h"
#include "Parameters/ParameterLayout.h"
#include "Presets/PresetManager.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

using namespace morkhaal::test;
using skarn::PresetManager;

namespace
{
/** Points the home folder and the XDG folders at dir for its lifetime, so the
    documents folder, and with it every preset, lands there. */
class ScopedHome
{
public:
    // For each variable it keeps the old value, or the fact that it was unset, before overwriting
    // it, so the destructor can put back exactly what was there. An empty child entry means dir
    // itself, used for HOME; any other entry is a subfolder, e.g. XDG_CONFIG_HOME becomes
    // dir/.config.
    explicit ScopedHome (const juce::File& dir)
    {
        for (const auto& [name, child] : variables)
        {
            // A pointer from getenv may be invalidated by the setenv that follows, so the value is
            // copied into a std::string straight away.
            const auto* old = std::getenv (name);
            saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
            const auto path = child[0] == 0 ? dir : dir.getChildFile (child);
            ::setenv (name, path.getFullPathName().toRawUTF8(), 1);
        }
    }

    // A variable that was unset before is unset again rather than set to an empty value, so code
    // that tests whether it exists sees the same environment as before.
    ~ScopedHome()
    {
        for (const auto& [name, old] : saved)
        {
            if (old.has_value())
                ::setenv (name, old->c_str(), 1);
            else
                ::unsetenv (name);
        }
    }

private:
    // HOME has no subfolder. XDG_DOCUMENTS_DIR is what puts the preset folder under dir/Documents,
    // the prefix expected in the test of names.
    static constexpr std::pair<const char*, const char*> variables[] = {
        { "HOME", "" },
        { "XDG_CONFIG_HOME", ".config" },
        { "XDG_DATA_HOME", ".local/share" },
        { "XDG_CACHE_HOME", ".cache" },
        { "XDG_STATE_HOME", ".local/state" },
        { "XDG_DOCUMENTS_DIR", "Documents" },
    };

    // The names point at the string literals in the static table, so they stay valid for the
    // object's lifetime.
    std::vector<std::pair<const char*, std::optional<std::string>>> saved;
    // A copy would restore the same variables a second time, possibly after another ScopedHome had
    // set them.
    JUCE_DECLARE_NON_COPYABLE (ScopedHome)
};

// The owning process id follows this prefix, which is how removeAbandonedSandboxes tells whose
// folder it is.
const juce::String sandboxPrefix = "morkhaal-tests-home-";

// A run that is killed never tears its sandbox down; the next run removes
// the sandboxes of processes that no longer exist.
void removeAbandonedSandboxes (const juce::File& tempFolder)
{
    // Only directories directly in the temp folder are searched; files with the same prefix are
    // left alone.
    for (const auto& f : tempFolder.findChildFiles (juce::File::findDirectories, false, sandboxPrefix + "*"))
    {
        // getIntValue gives 0 for a name with no number after the prefix, and the pid > 0 test
        // below then skips that folder.
        const auto pid = f.getFileName().fromFirstOccurrenceOf (sandboxPrefix, false, false).getIntValue();
        // Signal 0 sends nothing and only checks that the process exists. Only ESRCH (no such
        // process) deletes the folder; EPERM means a live process of another user, and its folder
        // stays.
        if (pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH)
            f.deleteRecursively();
    }
}

// Tests save presets, so the whole test program runs with a home folder of
// its own, whichever tests are selected.
class HomeSandbox : public ::testing::Environment
{
public:
    void SetUp() override
    {
        const auto tempFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
        removeAbandonedSandboxes (tempFolder);
        // The folder of a dead process that had this same id is cleared, so a test never starts
        // among old presets.
        dir = tempFolder.getChildFile (sandboxPrefix + juce::String ((int) ::getpid()));
        dir.deleteRecursively();
        dir.createDirectory();
        // The environment is switched only after the folder exists, so everything built from here
        // on resolves its folders inside it.
        home = std::make_unique<ScopedHome> (dir);
    }

    void TearDown() override
    {
        // The variables are restored before the folder goes, so nothing is left pointing at a
        // deleted path.
        home.reset();
        dir.deleteRecursively();
    }

private:
    juce::File dir;
    std::unique_ptr<ScopedHome> home;
};

// The variable only makes the registration run during static initialisation, before any test
// starts; gtest owns the environment from then on.
[[maybe_unused]] auto* const sandbox = ::testing::AddGlobalTestEnvironment (new HomeSandbox);

// Inside the program's sandbox, so a killed run leaves nothing behind either.
juce::File makeTestHome()
{
    // "~" resolves through HOME, which at this point is the program's sandbox.
    // getNonexistentChildFile appends a number when "preset-test" is taken, so each call gets its
    // own empty folder.
    auto dir = juce::File ("~").getNonexistentChildFile ("preset-test", {}, false);
    dir.createDirectory();
    return dir;
}

/** A fresh, empty home for each test, and a processor built inside it. */
class PresetStore : public ::testing::Test
{
protected:
    // The members are initialised in declaration order: the folder exists, then the variables
    // point at it, then the processor is built, and only then is the preset folder looked up.
    // Reordering them would resolve the folder under the previous home.
    juce::File dir = makeTestHome();
    ScopedHome home { dir };
    MorkhaalAudioProcessor processor;
    juce::File folder = PresetManager::getPresetFolder();

    // The destructor body runs before the members are destroyed, so the folder is deleted while
    // home still points at it; home then restores the variables.
    ~PresetStore() override { dir.deleteRecursively(); }

    // Everything the host would save, as text so that a failure shows it.
    juce::String state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        // Returns the whole state as one XML text, so a failed comparison shows both states in
        // full.
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize())->toString();
    }

    // Every parameter in its own units. A load goes through each parameter's
    // normalised range, so values may come back a rounding step away.
    std::map<juce::String, float> sound() const
    {
        std::map<juce::String, float> values;
        // Reads every parameter of the layout, not only the ones a test changed, so an unintended
        // change to any of them is caught.
        for (const auto& id : skarn::pid::layoutIds())
            values[id] = getParam (processor, id);
        return values;
    }

    void expectSound (const std::map<juce::String, float>& expected) const
    {
        // EXPECT_FLOAT_EQ allows a few units in the last place, enough for the round trip through
        // the normalised range.
        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (getParam (processor, id), value) << id;
    }

    // Each wrapper returns the info object the page would receive, with the current name, the
    // chain and the list.
    juce::var load (const juce::String& name) { return PresetManager::loadPreset (processor, name); }
    juce::var save (const juce::String& name) { return PresetManager::savePreset (processor, name); }
    juce::var remove (const juce::String& name) { return PresetManager::deletePreset (processor, name); }

    juce::StringArray filesUnderHome() const
    {
        juce::StringArray paths;
        // The search is recursive and finds files only, so empty folders do not show up in the
        // list.
        for (const auto& f : dir.findChildFiles (juce::File::findFiles, true))
            paths.add (f.getRelativePathFrom (dir));
        // The sort is case-sensitive, so the expected list must be sorted the same way.
        paths.sort (false);
        return paths;
    }

    // A file the user put into the preset folder, which the first save or
    // the user made.
    juce::File write (const juce::String& fileName, const juce::String& text) const
    {
        // The folder is created here because the store itself only makes it on the first save.
        folder.createDirectory();
        const auto file = folder.getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    // Keeps the entries whose factory flag is false, in the order the list gives them.
    static juce::StringArray userNames (const juce::var& info)
    {
        juce::StringArray names;
        for (const auto& entry : *info["presets"].getArray())
            if (! (bool) entry["factory"])
                names.add (entry["name"].toString());
        return names;
    }
};

// The names come back in the order the properties were added, so comparing with a StringArray
// checks both the keys and their order.
juce::StringArray propertyNames (const juce::var& object)
{
    juce::StringArray names;
    for (const auto& property : object.getDynamicObject()->getProperties())
        names.add (property.name.toString());
    return names;
}

float expectedReadBack (MorkhaalAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.parameters.getParameter (id);
    // Round-trips the value through the parameter's normalised range, as a load does, so a value
    // off the range's grid comes back at the nearest value the parameter can hold.
    return param->convertFrom0to1 (param->convertTo0to1 (value));
}
} // namespace

//==============================================================================
TEST_F (PresetStore, NamesFromOutsideAlwaysNameAFileDirectlyInThePresetsFolder)
{
    // Seventy characters each: ASCII, two-byte and three-byte UTF-8. Each is expected to be cut to
    // substring (0, 64), which shows the length limit counts characters, not bytes.
    const juce::String seventy = juce::String::repeatedString ("abcdefghij", 7);
    const juce::String umlauts = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xb6"), 70);
    const juce::String kanji = juce::String::repeatedString (juce::String::fromUTF8 ("\xe9\x9f\xb3"), 70);

    // Separators and punctuation are dropped rather than replaced, so "../../x" and "..\\..\\x"
    // both become "....x". The seventy-character case plus " tail" is cut to 63 letters and a
    // space, and the trailing space is trimmed, leaving 63 letters.
    const struct { juce::String name, stem; } cases[] {
        { "  Big Kick  ", "Big Kick" },
        { "a/b:c", "abc" },
        { "..", ".." },
        { ".", "." },
        { "../../x", "....x" },
        { "..\\..\\x", "....x" },
        { "/etc/passwd", "etcpasswd" },
        { "~", "~" },
        { "~root", "~root" },
        { "C:\\Windows", "CWindows" },
        { seventy, seventy.substring (0, 64) },
        { seventy.substring (0, 63) + " tail", seventy.substring (0, 63) },
        { umlauts, umlauts.substring (0, 64) },
        { kanji, kanji.substring (0, 64) },
        { " ?? ", "" },
        { "\"#@,;:<>*^|?\\/", "" },
    };

    juce::StringArray expectedFiles;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString());
        // Two cases share the stem "....x", hence addIfNotAlreadyThere; an empty stem writes no
        // file at all.
        if (c.stem.isNotEmpty())
            expectedFiles.addIfNotAlreadyThere ("Documents/Tessel Works/Morkhaal/Presets/" + c.stem + ".skarnpreset");
        EXPECT_EQ (PresetManager::sanitise (c.name), c.stem);
        const auto file = PresetManager::fileForPreset (c.name);
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), c.stem + ".skarnpreset");

        const auto info = save (c.name);
        // A save that sanitises to an empty stem writes nothing, and the test does not check its
        // answer.
        EXPECT_EQ (file.existsAsFile(), c.stem.isNotEmpty());
        if (c.stem.isNotEmpty())
        {
            EXPECT_EQ (info["current"].toString(), c.stem);
        }
    }

    // Nothing was written anywhere but straight into the presets folder.
    expectedFiles.sort (false);
    EXPECT_EQ (filesUnderHome(), expectedFiles);
}

// Changes one value of each kind (a gain, a stage setting, an EQ band type, a stage switch) plus
// the chain, so a round trip that dropped any of them would fail.
TEST_F (PresetStore, SaveLoadAndDeleteRoundTripParametersAndChain)
{
    setParam (processor, skarn::pid::inputGain, -7.5f);
    setParam (processor, skarn::pid::dist (3, "drive"), 81.0f);
    setParam (processor, skarn::pid::eqBand (2, 1, "type"), 2.0f);
    setParam (processor, skarn::pid::switchId (skarn::pid::reverb1), 1.0f);
    processor.setChainOrder ("0,28,20,5");

    const auto saved = sound();
    const auto info = save ("  Big Kick  ");
    EXPECT_EQ (info["current"].toString(), "Big Kick");
    EXPECT_TRUE (folder.getChildFile ("Big Kick.skarnpreset").existsAsFile());
    EXPECT_TRUE (userNames (info).contains ("Big Kick"));

    setParam (processor, skarn::pid::inputGain, 3.0f);
    setParam (processor, skarn::pid::dist (3, "drive"), 10.0f);
    setParam (processor, skarn::pid::eqBand (2, 1, "type"), 0.0f);
    setParam (processor, skarn::pid::switchId (skarn::pid::reverb1), 0.0f);
    processor.setChainOrder ("0,9");
    // Another name is set first, so the load has to set the current name itself.
    processor.setCurrentPresetName ("Something else");

    const auto loaded = load ("Big Kick");
    EXPECT_EQ (loaded["current"].toString(), "Big Kick");
    EXPECT_EQ (loaded["chain"].toString(), "0,28,20,5");
    expectSound (saved);
    // The published chain is checked as well as the text, so the load must update both.
    EXPECT_EQ (skarn::chainOrderToText (processor.getPublishedChain()), "0,28,20,5");

    // Deleting another preset keeps the current name; deleting the current
    // one falls back to "Init" and leaves the sound as it is.
    save ("Other");
    // The load makes Big Kick current again after saving Other, which made Other current.
    load ("Big Kick");
    EXPECT_EQ (remove ("Other")["current"].toString(), "Big Kick");
    const auto info2 = remove ("Big Kick");
    EXPECT_EQ (info2["current"].toString(), "Init");
    EXPECT_FALSE (folder.getChildFile ("Big Kick.skarnpreset").exists());
    EXPECT_FALSE (userNames (info2).contains ("Big Kick"));
    // After the current preset is deleted, the parameters and chain still hold the last loaded
    // sound.
    EXPECT_FLOAT_EQ (getParam (processor, skarn::pid::inputGain), -7.5f);
    EXPECT_EQ (processor.getChainOrder(), "0,28,20,5");
}

TEST_F (PresetStore, FilesCarryTheSoundButNotTheView)
{
    // A restored host state leaves the view settings on the live tree.
    {
        // Restoring another instance's state onto processor puts uiMode and stage on its live
        // tree. Without this the later checks could pass only because the properties were never
        // there.
        MorkhaalAudioProcessor other;
        other.easyMode = false;
        other.selectedStage = 7;
        juce::MemoryBlock block;
        other.getStateInformation (block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }
    ASSERT_TRUE (processor.parameters.state.hasProperty ("uiMode"));

    save ("View");
    const auto file = folder.getChildFile ("View.skarnpreset");
    const auto text = file.loadFileAsString();
    // The header line ends in CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));

    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "MORKHAAL");
    EXPECT_FALSE (xml->hasAttribute ("uiMode"));
    EXPECT_FALSE (xml->hasAttribute ("stage"));
    // The chain was never changed, so the default order is saved.
    EXPECT_EQ (xml->getStringAttribute ("chain"), "0,1,2,3,4,5,6,20");
    // One child element for each parameter, nothing more.
    EXPECT_EQ (xml->getNumChildElements(), MorkhaalAudioProcessor::numParameters);

    // A file that does carry view settings cannot change the live ones.
    xml->setAttribute ("uiMode", "easy");
    xml->setAttribute ("stage", "3");
    xml->writeTo (file);
    load ("View");
    EXPECT_EQ (processor.parameters.state["uiMode"].toString(), "advanced");
    EXPECT_EQ (processor.parameters.state["stage"].toString(), "7");
}

TEST_F (PresetStore, LoadingFillsWhatTheFileLeavesOutWithDefaults)
{
    // Nonzero values, so the defaults the load falls back to are visible.
    setParam (processor, skarn::pid::outputGain, 6.0f);
    setParam (processor, skarn::pid::inputGain, 6.0f);
    processor.setChainOrder ("0,9");

    // Lower-case root, no chain, one unreadable value, one unknown record.
    write ("Sparse.skarnpreset",
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<morkhaal>"
           "<PARAM id=\"ds1_drive\" value=\"77\"/><PARAM id=\"inputGain\" value=\"nan\"/>"
           "<PARAM id=\"notAParameter\" value=\"1\"/></morkhaal>");

    // The lower-case root is accepted. "nan" and the missing outputGain both come back as 0, the
    // unknown id is ignored, and the missing chain gives the default order.
    const auto info = load ("Sparse");
    EXPECT_EQ (info["current"].toString(), "Sparse");
    EXPECT_FLOAT_EQ (getParam (processor, "ds1_drive"), 77.0f);
    EXPECT_EQ (getParam (processor, skarn::pid::inputGain), 0.0f);
    EXPECT_EQ (getParam (processor, skarn::pid::outputGain), 0.0f);
    EXPECT_EQ (processor.getChainOrder(), "0,1,2,3,4,5,6,20");
    // The live tree keeps the upper-case root whatever case the file used.
    EXPECT_EQ (processor.parameters.state.getType().toString(), "MORKHAAL");
}

TEST_F (PresetStore, FilesThatAreNotOurPresetsChangeNothing)
{
    // Each file fails a different way: a foreign root tag, XML cut short, no content, non-text
    // bytes, a folder with the preset extension, and files reached only by a wrong name.
    write ("Foreign.skarnpreset", "<?xml version=\"1.0\"?><OTHERPLUGIN chain=\"0,9\"><PARAM id=\"inputGain\" value=\"5\"/></OTHERPLUGIN>");
    write ("Broken.skarnpreset", "<MORKHAAL chain=\"0,9\"><PARAM id=\"inputGain\"");
    write ("Empty.skarnpreset", {});
    write ("Binary.skarnpreset", juce::String::fromUTF8 ("\x01\x02\xff\xfe"));
    folder.getChildFile ("Folder.skarnpreset").createDirectory();
    // The name "ab" would look for ab.skarnpreset, and only ab.txt exists.
    write ("ab.txt", "<MORKHAAL chain=\"0,9\"/>");
    write ("a#b.skarnpreset", "<MORKHAAL chain=\"0,9\"/>");

    setParam (processor, skarn::pid::inputGain, 4.0f);
    processor.setChainOrder ("0,7");
    processor.setCurrentPresetName ("Mine");
    // The snapshot includes the current name "Mine", so a failed load must not rename the current
    // preset either.
    const auto before = state();

    // A file "a#b" is listed, but the name "a#b" stands for the file "ab".
    for (const auto* name : { "Foreign", "Broken", "Empty", "Binary", "Folder", "Missing", "ab", "a#b", "" })
    {
        load (name);
        EXPECT_EQ (state(), before) << name;
    }
}

TEST_F (PresetStore, FactoryNamesWinAndCannotBeOverwrittenOrDeleted)
{
    const auto& factory = skarn::factoryPresets();
    ASSERT_FALSE (factory.empty());
    const auto& first = factory.front().name;
    const auto& other = factory.back().name;

    processor.setCurrentPresetName ("Mine");
    // Saving under a factory name writes no file and keeps "Mine" as the current name.
    save (first);
    EXPECT_FALSE (PresetManager::fileForPreset (first).exists());
    EXPECT_EQ (processor.getCurrentPresetName(), "Mine");

    // Factory names compare case-sensitively.
    EXPECT_EQ (save (first.toLowerCase())["current"].toString(), first.toLowerCase());
    EXPECT_TRUE (PresetManager::fileForPreset (first.toLowerCase()).existsAsFile());

    // A user file under a factory name is listed but never loaded or deleted.
    setParam (processor, skarn::pid::inputGain, 5.0f);
    processor.setChainOrder ("0,9");
    const auto shadow = folder.getChildFile (other + ".skarnpreset");
    // The shadow file is written straight to disk, since save refuses factory names.
    processor.parameters.copyState().createXml()->writeTo (shadow);

    // The factory data wins: the chain is the factory preset's own, and inputGain is 0 rather than
    // the 5 held in the shadow file.
    load (other);
    EXPECT_EQ (processor.getCurrentPresetName(), other);
    EXPECT_EQ (processor.getChainOrder(), factory.back().chain);
    EXPECT_EQ (getParam (processor, skarn::pid::inputGain), 0.0f);

    // The delete is refused, so the shadow file stays and the current name is not reset to Init.
    remove (other);
    EXPECT_TRUE (shadow.existsAsFile());
    EXPECT_EQ (processor.getCurrentPresetName(), other);
}

TEST_F (PresetStore, EveryFactoryPresetLoadsOverTheDefaults)
{
    for (const auto& preset : skarn::factoryPresets())
    {
        SCOPED_TRACE (preset.name.toStdString());

        // Something left over from the previous sound must not survive.
        setParam (processor, skarn::pid::ceiling, -9.0f);
        processor.setChainOrder ("0,31");

        const auto info = load (preset.name);
        EXPECT_EQ (info["current"].toString(), preset.name);
        // A factory preset with an empty chain loads the default order.
        EXPECT_EQ (info["chain"].toString(), preset.chain.isEmpty() ? "0,1,2,3,4,5,6,20" : preset.chain);

        std::map<juce::String, float> expected;
        for (const auto& setting : preset.settings)
            expected[setting.id] = setting.value;

        // Every parameter is checked. Those the preset does not name must be back at their
        // default, not at the previous preset's value.
        for (auto* param : processor.getParameters())
        {
            // The cast result is used unchecked, so every parameter is assumed to be a
            // RangedAudioParameter.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto id = ranged->getParameterID();
            const auto it = expected.find (id);
            const auto want = it != expected.end() ? expectedReadBack (processor, id, it->second)
                                                   : ranged->convertFrom0to1 (ranged->getDefaultValue());
            // The tolerance scales with the value: 77 allows 0.0077, and anything of size 1 or
            // below allows 1e-4.
            EXPECT_NEAR (getParam (processor, id), want, 1.0e-4f * juce::jmax (1.0f, std::abs (want))) << id;
        }
    }
}

TEST_F (PresetStore, ListPutsFactoryPresetsFirstThenUserFilesByName)
{
    // a#b is written directly, so it is listed under that name even though loading "a#b" would
    // look for ab.
    for (const auto* name : { "beta", "Alpha", "gamma", "a#b" })
        write (juce::String (name) + ".skarnpreset", "<MORKHAAL/>");
    write ("notes.txt", "x");
    folder.getChildFile ("sub").createDirectory();
    // notes.txt and sub/deep are left out of the list: the search is not recursive and only the
    // preset extension counts.
    write ("sub/deep.skarnpreset", "<MORKHAAL/>");
    const auto& factory = skarn::factoryPresets();
    ASSERT_NE (skarn::findFactory ("The End"), nullptr);
    // A user file under a factory name is still listed as a user entry, so the list holds the
    // factory presets plus five.
    write ("The End.skarnpreset", "<MORKHAAL/>");

    processor.setCurrentPresetName ("beta");
    processor.setChainOrder ("0,5");
    const auto info = PresetManager::presetInfoFor (processor);

    EXPECT_EQ (propertyNames (info), juce::StringArray ({ "current", "chain", "presets", "folder" }));
    EXPECT_EQ (info["current"].toString(), "beta");
    EXPECT_EQ (info["chain"].toString(), "0,5");
    EXPECT_EQ (info["folder"].toString(), folder.getFullPathName());

    const auto& entries = *info["presets"].getArray();
    ASSERT_EQ (entries.size(), (int) factory.size() + 5);
    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries.getReference (i);
        EXPECT_EQ (propertyNames (entry), juce::StringArray ({ "name", "factory", "category" })) << i;
        EXPECT_TRUE (entry["factory"].isBool());
        if (i < (int) factory.size())
        {
            EXPECT_EQ (entry["name"].toString(), factory[(size_t) i].name);
            EXPECT_TRUE ((bool) entry["factory"]);
            EXPECT_EQ (entry["category"].toString(), "presets");
        }
        else
        {
            EXPECT_EQ (entry["category"].toString(), "");
        }
    }
    // User entries are sorted without regard to case: "a#b" comes before "Alpha", and "The End"
    // comes last.
    EXPECT_EQ (userNames (info), juce::StringArray ({ "a#b", "Alpha", "beta", "gamma", "The End" }));

    // Without a presets folder the list still answers, with no user entries.
    folder.deleteRecursively();
    EXPECT_TRUE (userNames (PresetManager::presetInfoFor (processor)).isEmpty());
    save ("Recreated");
    EXPECT_TRUE (folder.getChildFile ("Recreated.skarnpreset").existsAsFile());
}

TEST_F (PresetStore, AFailedSaveLeavesTheCurrentNameAndEveryFileAsTheyWere)
{
    save ("Kick");
    const auto kick = folder.getChildFile ("Kick.skarnpreset");
    juce::MemoryBlock original;
    ASSERT_TRUE (kick.loadFileAsData (original));
    // A folder named as the file a save would write.
    folder.getChildFile ("Blocked.skarnpreset").createDirectory();

    // Sets the soft file-size limit and returns the previous one, so mendIt can restore it.
    const auto fileLimit = [] (rlim_t bytes) {
        rlimit limit {};
        getrlimit (RLIMIT_FSIZE, &limit);
        const auto old = limit.rlim_cur;
        limit.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limit);
        return old;
    };

    // bindsSuperuser is false for the read-only case, where permissions do not stop root.
    struct Case { const char* what; const char* name; std::function<void()> breakIt, mendIt; bool bindsSuperuser = true; };
    // The break and mend lambdas capture these by reference, so the mend step sees what its break
    // step saved.
    rlim_t oldLimit = 0;
    void (*oldHandler) (int) = nullptr;
    const Case cases[] {
        // A folder where the file should go is not ours to replace.
        { "folder in the way", "Blocked", [] {}, [] {} },
        // A full disk, as far as this process can tell: writes stop short.
        { "disk full", "Kick",
          [&] { oldHandler = std::signal (SIGXFSZ, SIG_IGN); oldLimit = fileLimit (4096); },
          [&] { fileLimit (oldLimit); std::signal (SIGXFSZ, oldHandler); } },
        { "read-only folder", "Kick",
          [&] { folder.setReadOnly (true); },
          [&] { folder.setReadOnly (false); }, false },
    };

    // A new value, so a save that went through would change Kick's bytes, which the final check
    // relies on.
    setParam (processor, skarn::pid::inputGain, 11.0f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor.setCurrentPresetName ("Unchanged");
        // The entries are counted before the save, so a stray temporary file left by a failed save
        // would show.
        const auto before = folder.findChildFiles (juce::File::findFilesAndDirectories, false);

        c.breakIt();
        // The case is skipped when running as root, after undoing its change.
        if (! c.bindsSuperuser && ::geteuid() == 0)
        {
            c.mendIt();
            continue; // permissions do not bind the superuser
        }
        const auto info = save (c.name);
        c.mendIt();

        EXPECT_EQ (info["current"].toString(), "Unchanged");
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false).size(), before.size());
        EXPECT_TRUE (folder.getChildFile ("Blocked.skarnpreset").isDirectory());
        juce::MemoryBlock now;
        ASSERT_TRUE (kick.loadFileAsData (now));
        // Kick's bytes are compared exactly, so even a partly written file fails the test.
        EXPECT_TRUE (now == original);
    }

    // Once the obstacle is gone the same save goes through.
    EXPECT_EQ (save ("Kick")["current"].toString(), "Kick");
    juce::MemoryBlock now;
    kick.loadFileAsData (now);
    EXPECT_FALSE (now == original);
}

TEST_F (PresetStore, PageCallsReadTheFirstArgumentAsTextAndAnEmptyListOnlyAnswers)
{
    using Args = juce::Array<juce::var>;
    // A file with an empty stem, which an empty argument list must not load.
    write (".skarnpreset", "<MORKHAAL chain=\"0,9\"/>");
    save ("Kept");
    const auto before = state();

    // An empty list only returns the info object; delete and save with no arguments change neither
    // state nor files.
    EXPECT_EQ (PresetManager::loadPreset (processor, Args())["current"].toString(), "Kept");
    PresetManager::deletePreset (processor, Args());
    PresetManager::savePreset (processor, Args());
    EXPECT_EQ (state(), before);
    EXPECT_TRUE (folder.getChildFile ("Kept.skarnpreset").existsAsFile());
    EXPECT_TRUE (folder.getChildFile (".skarnpreset").existsAsFile());

    // Only the first argument is used, read as text, so the number 42 names the file
    // 42.skarnpreset.
    EXPECT_EQ (PresetManager::savePreset (processor, Args { juce::var (42), juce::var ("ignored") })["current"].toString(), "42");
    EXPECT_TRUE (folder.getChildFile ("42.skarnpreset").existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("ignored.skarnpreset").exists());
    PresetManager::deletePreset (processor, Args { juce::var ("42") });
    EXPECT_FALSE (folder.getChildFile ("42.skarnpreset").exists());
}

TEST (PresetFolders, NothingIsWrittenUnderHomeUntilAPresetIsSaved)
{
    // A host scan or a command-line run: construct, prepare, play, save and
    // restore a state, list and load presets. None of it may touch the
    // user's folders.
    const auto dir = makeTestHome();
    {
        // Its own home without the per-test fixture, so the check sees every file the calls below
        // might create.
        const ScopedHome home (dir);
        MorkhaalAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        juce::AudioBuffer<float> buffer (2, 256);
        fillSine (buffer, 0.5f, 100.0, 48000.0);
        process (p, buffer);
        juce::MemoryBlock state;
        p.getStateInformation (state);
        p.setStateInformation (state.getData(), (int) state.getSize());
        // With no presets folder the list holds only the factory entries.
        EXPECT_EQ (PresetManager::presetInfoFor (p)["presets"].size(), (int) skarn::factoryPresets().size());
        PresetManager::loadPreset (p, "Straight Up");
        PresetManager::loadPreset (p, "No Such Preset");
        PresetManager::deletePreset (p, "No Such Preset");

        // The search is recursive and includes folders, so an empty folder made by any of the
        // calls above would fail the test.
        EXPECT_TRUE (dir.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());

        // The first save makes the folders.
        const auto info = PresetManager::savePreset (p, "First Of Mine");
        EXPECT_EQ (info["current"].toString(), "First Of Mine");
        EXPECT_TRUE (PresetManager::fileForPreset ("First Of Mine").existsAsFile());
        // The folder the first save created lies inside the test's home.
        EXPECT_TRUE (PresetManager::getPresetFolder().isAChildOf (dir));
    }
    dir.deleteRecursively();
}
