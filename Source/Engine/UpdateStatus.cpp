/*
 * Keeps an update check's found version and stop hook under one lock; the running flag is atomic
 * and sits outside it.
 */
#include "Engine/UpdateStatus.h"

namespace skarn
{
void UpdateStatus::finish (const juce::String& newerVersion)
{
    {
        const juce::ScopedLock sl (lock);
        latestVersion = newerVersion;
    }
    // Cleared only after the version is stored, so a check seen as finished already shows its
    // result.
    running.store (false);
}

juce::String UpdateStatus::getLatestVersion() const
{
    const juce::ScopedLock sl (lock);
    return latestVersion;
}

bool UpdateStatus::setCanceller (std::function<void()> cancel)
{
    const juce::ScopedLock sl (lock);
    if (abandoned)
        return false;
    canceller = std::move (cancel);
    return true;
}

void UpdateStatus::abandon()
{
    const juce::ScopedLock sl (lock);
    abandoned = true;
    if (canceller)
        canceller();
    canceller = nullptr;
}
} // namespace skarn
