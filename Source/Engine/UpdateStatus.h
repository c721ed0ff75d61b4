#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace skarn
{
/** What a processor keeps of the update check its editor starts: whether a
    check is in flight and the newer version the last completed one found.
    The check itself, a network request, belongs to the editor side.

    The check's thread co-owns this record, so a check that outlives its
    processor writes here and never into freed memory, and the processor's
    destructor never waits for the network: it only stops the request. */
class UpdateStatus
{
public:
    /** Claims the one check a processor runs at a time; false while one is
        running. */
    bool tryBegin() noexcept { return ! running.exchange (true); }

    /** Ends the claimed check with what it found: a newer version, or empty
        for nothing newer or a failed request. */
    void finish (const juce::String& newerVersion);

    bool isRunning() const noexcept { return running.load(); }

    /** The newer version found by the last completed check, or empty. */
    juce::String getLatestVersion() const;

    /** While its request is open, a check leaves here how to stop it (an
        empty function clears it again). Returns false, keeping nothing, once
        the owner has gone: the check should not start its request then. */
    bool setCanceller (std::function<void()> cancel);

    /** The owner is going: stops an open request without waiting for it. */
    void abandon();

private:
    std::atomic<bool> running { false };

    // Guards everything below. The canceller is called with it held, so the
    // check cannot destroy its request while it is being stopped.
    mutable juce::CriticalSection lock;
    juce::String latestVersion;
    std::function<void()> canceller;
    bool abandoned = false;
};
} // namespace skarn
