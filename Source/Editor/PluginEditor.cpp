/*
 * Builds the plug-in window around a web view. One relay per slider, combo and toggle parameter is
 * created first, because the web view's options are put together from those relays, the page's
 * native functions and the resource provider. Attachments then bind each relay to its parameter in
 * the processor's tree. Construction also starts an update check, listens for host program
 * changes, loads the page from the resource provider's root, and sizes the window from the stored
 * UI scale at a fixed aspect ratio. Destruction closes any open edit steps and stops listening.
 */
#include "Editor/PluginEditor.h"

#include "Editor/HostKeyboardFocus.h"
#include "Editor/NativeFunctions.h"
#include "Parameters/ParameterLayout.h"
#include "Presets/PresetManager.h"
#include "Editor/ResourceProvider.h"
#include "Editor/UpdateCheck.h"

namespace
{
const juce::Colour backgroundColour { 0xff17180f };

// The resource provider also answers scripts from this origin. Nothing is
// ever served there in normal use; it only keeps a page under development,
// loaded from a local server, able to reach the plug-in's resources.
constexpr const char* allowedOrigin = "http://morkhaal.localhost/";

// Relay i is made from ids[i], so the relays keep the order of the id list; attach depends on that
// to pair them by index.
template <typename Relay>
std::vector<std::unique_ptr<Relay>> makeRelays (const juce::StringArray& ids)
{
    std::vector<std::unique_ptr<Relay>> relays;
    relays.reserve ((size_t) ids.size());
    for (const auto& id : ids)
        relays.push_back (std::make_unique<Relay> (id));
    return relays;
}

// Pairs relays[i] with ids[i]. An id the tree has no parameter for is skipped, so there can be
// fewer attachments than relays. No undo manager is passed, so attachment changes are not recorded
// in a juce::UndoManager.
template <typename Attachment, typename Relay>
std::vector<std::unique_ptr<Attachment>> attach (juce::AudioProcessorValueTreeState& tree,
                                                 const juce::StringArray& ids,
                                                 const std::vector<std::unique_ptr<Relay>>& relays)
{
    std::vector<std::unique_ptr<Attachment>> attachments;
    for (size_t i = 0; i < relays.size(); ++i)
        if (auto* parameter = tree.getParameter (ids[(int) i]))
            attachments.push_back (std::make_unique<Attachment> (*parameter, *relays[i], nullptr));
    return attachments;
}

// Each relay adds the options it needs to talk to the page, merged in through withOptionsFrom.
template <typename Relay>
juce::WebBrowserComponent::Options withRelays (juce::WebBrowserComponent::Options options,
                                               const std::vector<std::unique_ptr<Relay>>& relays)
{
    for (const auto& relay : relays)
        options = options.withOptionsFrom (*relay);
    return options;
}

juce::WebBrowserComponent::Options buildWebViewOptions (MorkhaalAudioProcessorEditor& editor,
                                                        MorkhaalAudioProcessor& processor,
                                                        const std::vector<std::unique_ptr<juce::WebSliderRelay>>& sliderRelays,
                                                        const std::vector<std::unique_ptr<juce::WebComboBoxRelay>>& comboRelays,
                                                        const std::vector<std::unique_ptr<juce::WebToggleButtonRelay>>& toggleRelays)
{
    auto options = juce::WebBrowserComponent::Options {}
                       .withNativeIntegrationEnabled()
                       .withResourceProvider ([] (const juce::String& path) { return skarn::web::provideResource (path); },
                                              juce::String (allowedOrigin));

    // onFrameRequest is tested on every call, so it may be set after construction. The captured
    // editor reference stays valid because the web view is destroyed before the rest of the
    // editor.
    options = skarn::native::withNativeFunctions (std::move (options), editor, processor,
                                                  [&editor] { if (editor.onFrameRequest) editor.onFrameRequest(); });
    options = withRelays (std::move (options), sliderRelays);
    options = withRelays (std::move (options), comboRelays);
    return withRelays (std::move (options), toggleRelays);
}
} // namespace

// Members are built in declaration order, so the relays exist before the web view's options are
// built from them.
MorkhaalAudioProcessorEditor::MorkhaalAudioProcessorEditor (MorkhaalAudioProcessor& p)
    : AudioProcessorEditor (&p),
      processor (p),
      sliderRelays (makeRelays<juce::WebSliderRelay> (skarn::pid::sliderParams())),
      comboRelays (makeRelays<juce::WebComboBoxRelay> (skarn::pid::comboParams())),
      toggleRelays (makeRelays<juce::WebToggleButtonRelay> (skarn::pid::toggleParams())),
      webView (buildWebViewOptions (*this, p, sliderRelays, comboRelays, toggleRelays))
{
    sliderAttachments = attach<juce::WebSliderParameterAttachment> (processor.parameters, skarn::pid::sliderParams(), sliderRelays);
    comboAttachments = attach<juce::WebComboBoxParameterAttachment> (processor.parameters, skarn::pid::comboParams(), comboRelays);
    toggleAttachments = attach<juce::WebToggleButtonParameterAttachment> (processor.parameters, skarn::pid::toggleParams(), toggleRelays);

    // Returns without waiting: the request, if any, runs on its own thread.
    skarn::checkForUpdate (processor);
    processor.getHostPrograms().addChangeListener (this);

    // Neither the editor nor the web view takes keyboard focus; resized() passes it on to the
    // host.
    setWantsKeyboardFocus (false);
    webView.setWantsKeyboardFocus (false);

    addAndMakeVisible (webView);
    webView.goToURL (juce::WebBrowserComponent::getResourceProviderRoot());

    // uiScale is a percentage clamped to 50–200. For example, 150 gives s = 1.5 and a 1860×1350
    // window.
    const auto s = juce::jlimit (50, 200, processor.uiScale.load()) / 100.0;
    setSize (juce::roundToInt (designWidth * s), juce::roundToInt (designHeight * s));

    setResizable (true, true);
    // These limits match the scale clamp: half size (620×450) up to double size (2480×1800).
    setResizeLimits (designWidth / 2, designHeight / 2, designWidth * 2, designHeight * 2);
    if (auto* limits = getConstrainer())
        limits->setFixedAspectRatio ((double) designWidth / (double) designHeight);
}

MorkhaalAudioProcessorEditor::~MorkhaalAudioProcessorEditor()
{
    // A page closed in the middle of a drag never says the drag ended.
    processor.getEditHistory().closeAllSteps();
    processor.getHostPrograms().removeChangeListener (this);
}

// The event is only sent while the browser is visible; the page gets the same preset info as after
// its own loadPreset.
void MorkhaalAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    webView.emitEventIfBrowserIsVisible (skarn::page::presetLoadedEvent, skarn::PresetManager::presetInfoFor (processor));
}

void MorkhaalAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

// After each resize the view fills the editor, and keyboard focus is handed back to the host.
void MorkhaalAudioProcessorEditor::resized()
{
    webView.setBounds (getLocalBounds());
    skarn::handKeyboardFocusToHost (*this);
}

// The caller takes ownership of the returned editor.
juce::AudioProcessorEditor* createMorkhaalEditor (MorkhaalAudioProcessor& processor)
{
    return new MorkhaalAudioProcessorEditor (processor);
}
