// The plug-in's entry point, which every format's wrapper calls: the engine's
// processor with this program's editor.

#include "Editor/PluginEditor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MorkhaalAudioProcessor (createMorkhaalEditor);
}
