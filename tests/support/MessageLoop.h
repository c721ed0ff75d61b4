#pragma once

#include <juce_events/juce_events.h>

// The message loop's single step, so a test can turn the loop for a while
// and then carry on: the framework's own dispatch loop ends for good once
// told to stop.
namespace juce::detail
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace morkhaal::test
{
/** Delivers whatever the message thread has waiting (timers, async calls)
    for about that long. Call on the message thread. */
inline void turnMessageLoop (int milliseconds = 120)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace morkhaal::test
