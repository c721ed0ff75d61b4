// The host's own entry point: the main thread becomes JUCE's message thread
// before any test runs, as in a DAW, and the hosting state is dropped before
// JUCE shuts down.
#include "HostedPlugin.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** `--hold-editor vst3|lv2`: opens one instance with its editor on screen
    and runs until killed, as a DAW that is about to crash would, so that a
    test can kill this process and watch what the plug-in leaves behind. */
int holdEditor (const juce::String& formatArgument)
{
    using namespace morkhaal::host;
    const auto format = formatArgument == "lv2" ? Format::lv2 : Format::vst3;

    juce::String error;
    auto instance = openInstance (format, 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not open the " << formatName (format) << ": " << error << std::endl;
        return 1;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    if (editor == nullptr)
        return 1;

    juce::DocumentWindow window ("Morkhaal", juce::Colours::black, juce::DocumentWindow::closeButton);
    window.setUsingNativeTitleBar (true);
    window.setContentNonOwned (editor.get(), true);
    window.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && juce::String (argv[1]) == "--hold-editor")
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        const juce::ScopedJuceInitialiser_GUI juce;
        return holdEditor (argv[2]);
    }

    ::testing::InitGoogleTest (&argc, argv);

    // A DAW is a standalone application, and JUCE only makes Xlib safe for
    // several threads, and installs its handlers that let harmless X errors
    // pass, in one. Without them the plug-in's window calls, which come from
    // its own message thread as well as this one, can kill the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    int result = 0;
    {
        const juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        morkhaal::host::closeHosting();
    }
    return result;
}
