#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include "Editor/PageInterface.h"
#include "Engine/PluginProcessor.h"

#include <functional>
#include <memory>
#include <vector>

/** The plug-in's window: a web view showing the page compiled into the
    program, one relay per parameter and the page's native functions. */
class MorkhaalAudioProcessorEditor : public juce::AudioProcessorEditor,
                                     private juce::ChangeListener
{
public:
    static constexpr int designWidth = skarn::page::designWidth;
    static constexpr int designHeight = skarn::page::designHeight;

    explicit MorkhaalAudioProcessorEditor (MorkhaalAudioProcessor&);
    ~MorkhaalAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // For tests: what the page is wired to.
    const auto& getSliderRelays() const noexcept { return sliderRelays; }
    const auto& getComboRelays() const noexcept { return comboRelays; }
    const auto& getToggleRelays() const noexcept { return toggleRelays; }
    size_t getNumAttachments() const noexcept { return sliderAttachments.size() + comboAttachments.size() + toggleAttachments.size(); }
    juce::WebBrowserComponent& getWebView() noexcept { return webView; }

    /** Called on the message thread whenever the page asks for a frame: the
        start-up benchmark times the way from creating the editor to the
        page's first request. */
    std::function<void()> onFrameRequest;

private:
    // A program chosen in the host's menu: the page follows as it does after
    // its own loadPreset.
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    MorkhaalAudioProcessor& processor;

    // Declaration order is destruction order reversed: the web view goes
    // first, then the attachments, then the relays they point at.
    std::vector<std::unique_ptr<juce::WebSliderRelay>> sliderRelays;
    std::vector<std::unique_ptr<juce::WebComboBoxRelay>> comboRelays;
    std::vector<std::unique_ptr<juce::WebToggleButtonRelay>> toggleRelays;

    std::vector<std::unique_ptr<juce::WebSliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::WebComboBoxParameterAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::WebToggleButtonParameterAttachment>> toggleAttachments;

    juce::WebBrowserComponent webView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorkhaalAudioProcessorEditor)
};

/** Builds the editor for a processor: what the plug-in's entry point gives
    the processor as its editor factory. */
juce::AudioProcessorEditor* createMorkhaalEditor (MorkhaalAudioProcessor& processor);
