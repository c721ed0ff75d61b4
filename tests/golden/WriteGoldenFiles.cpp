// Writes the golden session and preset files from the tables in
// GoldenSessions.h, with the engine this program is linked to:
//
//     build/bin/morkhaal_golden_writer tests/golden
//
// Only for a deliberate change of the saved formats; see README.md.

#include "GoldenSessions.h"

#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
using namespace morkhaal::golden;

// Prints the message and returns false, so a caller can report and give up in one `return fail
// (...)`.
bool fail (const juce::String& message)
{
    std::cerr << "morkhaal_golden_writer: " << message << std::endl;
    return false;
}

// Sets each id to its table value in order and stops at the first id the processor's parameters do
// not accept, naming it.
template <size_t N>
bool apply (MorkhaalAudioProcessor& p, const Setting (&settings)[N])
{
    for (const auto& s : settings)
        if (! skarn::setParameterValue (p.parameters, s.id, s.value))
            return fail (juce::String ("no parameter ") + s.id);
    return true;
}

// Copies the file that saving `name` left in the presets folder into the output folder under the
// same file name; the `|| fail` turns a failed copy into a message and false.
bool copyPreset (const juce::String& name, const juce::File& outDir)
{
    const auto saved = skarn::PresetManager::fileForPreset (name);
    if (! saved.existsAsFile())
        return fail ("saving \"" + name + "\" wrote no file");
    return saved.copyFileTo (outDir.getChildFile (saved.getFileName())) || fail ("cannot write into " + outDir.getFullPathName());
}

// Each block starts from a fresh processor, so one file carries no value set for another.
bool writeAll (const juce::File& outDir)
{
    // Kept outside the blocks because the third file starts from this session's state.
    juce::MemoryBlock session;
    {
        MorkhaalAudioProcessor p;
        if (! apply (p, sessionValues))
            return false;
        p.setChainOrder (sessionChain);
        // Any mode other than "advanced" means easy mode; the table's "advanced" leaves easyMode
        // false.
        p.easyMode = juce::String (sessionSettings.uiMode) != "advanced";
        p.uiScale = sessionSettings.uiScale;
        p.updateCheck = sessionSettings.updateCheck;
        p.setCurrentPresetName (sessionSettings.presetName);
        p.selectedStage = sessionSettings.stage;
        p.getStateInformation (session);
        if (! outDir.getChildFile (sessionFile).replaceWithData (session.getData(), session.getSize()))
            return fail ("cannot write into " + outDir.getFullPathName());
    }
    {
        MorkhaalAudioProcessor p;
        if (! apply (p, rackValues))
            return false;
        p.setChainOrder (rackChain);
        skarn::PresetManager::savePreset (p, rackPreset);
        if (! copyPreset (rackPreset, outDir))
            return false;
    }
    {
        MorkhaalAudioProcessor p;
        // Restoring the session first puts its root attributes into the preset saved below.
        p.setStateInformation (session.getData(), (int) session.getSize());
        if (! apply (p, afterSessionChanges))
            return false;
        p.setChainOrder (afterSessionChain);
        skarn::PresetManager::savePreset (p, afterSessionPreset);
        if (! copyPreset (afterSessionPreset, outDir))
            return false;
    }
    return true;
}
} // namespace

// Exits with 2 on a wrong argument count, 1 on any failure and 0 once all three files are written.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morkhaal_golden_writer FOLDER" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    // A relative folder is resolved against the current working directory.
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! outDir.isDirectory())
    {
        fail (outDir.getFullPathName() + " is not a folder");
        return 1;
    }

    // Presets are saved into the user's documents; a throw-away home keeps
    // the real one untouched.
    const auto home = juce::File::createTempFile ("golden-home");
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_DOCUMENTS_DIR", home.getChildFile ("Documents").getFullPathName().toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

    const auto ok = writeAll (outDir);
    // The temporary home is removed whether or not writing succeeded, before the result is
    // checked.
    home.deleteRecursively();
    if (! ok)
        return 1;

    // The two preset names plus the preset extension are the file names copyPreset wrote.
    std::cout << "wrote " << sessionFile << ", " << rackPreset << skarn::PresetManager::fileExtension << " and "
              << afterSessionPreset << skarn::PresetManager::fileExtension << " into " << outDir.getFullPathName() << std::endl;
    return 0;
}
