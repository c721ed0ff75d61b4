/*
 * Releases JUCE keyboard focus held by the editor or any child.
 */
#include "Editor/HostKeyboardFocus.h"

namespace skarn
{
void handKeyboardFocusToHost (juce::Component& editor)
{
    editor.giveAwayKeyboardFocus();
}
} // namespace skarn
