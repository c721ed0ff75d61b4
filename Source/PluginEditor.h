/*
 * Declares the editor, which holds a reference to its processor and scales a fixed design size.
 */
#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include "PluginProcessor.h"

/** The plug-in's window. */
class MorkhaalAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    /* Size at 100 percent; the constructor scales both. */
    static constexpr int designWidth = 1240;
    static constexpr int designHeight = 900;

    explicit MorkhaalAudioProcessorEditor (MorkhaalAudioProcessor&);
    ~MorkhaalAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;

private:
    MorkhaalAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorkhaalAudioProcessorEditor)
};
