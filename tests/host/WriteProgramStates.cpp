// Writes what choosing each of the plug-in's programs must give: for every
// factory preset, the state the engine holds after loading it the way the
// page's list does. The host test compares the formats' programs against
// this file, so it learns the expected sound from the engine itself rather
// than from a copy of the factory table.
//
// Usage: morkhaal_program_states FILE

#include "Engine/PluginProcessor.h"
#include "Presets/PresetManager.h"

#include <iostream>

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: morkhaal_program_states FILE" << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    MorkhaalAudioProcessor processor;

    juce::XmlElement programs ("PROGRAMS");
    for (int i = 0; i < processor.getNumPrograms(); ++i)
    {
        skarn::PresetManager::applyPreset (processor, processor.getProgramName (i));

        juce::MemoryBlock block;
        processor.getStateInformation (block);
        auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        if (state == nullptr)
        {
            std::cerr << "no state after loading " << processor.getProgramName (i) << std::endl;
            return 1;
        }
        state->setAttribute ("program", i);
        programs.addChildElement (state.release());
    }

    const juce::File out (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    if (! programs.writeTo (out))
    {
        std::cerr << "cannot write " << out.getFullPathName() << std::endl;
        return 1;
    }
    return 0;
}
