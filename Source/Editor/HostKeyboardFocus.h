#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace skarn
{
/** Lets key presses go to the host rather than to the web page after the
    editor has opened or been resized: the editor and everything inside it
    give up JUCE's keyboard focus. Message thread. */
void handKeyboardFocusToHost (juce::Component& editor);
} // namespace skarn
