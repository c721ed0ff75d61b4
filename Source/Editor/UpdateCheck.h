#pragma once

#include "Engine/UpdateStatus.h"

#include <juce_core/juce_core.h>

#include <memory>

class MorkhaalAudioProcessor;

namespace skarn::update
{
/** The version this build reports to the page and compares answers with. */
const char* ownVersion() noexcept;

/** Scheme and host of the update server this build was configured with;
    empty when the build names none, in which case no check is ever made. */
juce::String configuredEndpoint();

/** Where checks ask: the configured endpoint, unless setEndpoint pointed
    them elsewhere (tests use a server of their own on the loopback address). */
juce::String endpoint();
void setEndpoint (const juce::String& endpointBase);

/** Scheme and host of the maker's web site, for the account page; empty when
    the build names none. */
juce::String configuredWebsite();

/** Whether version a is newer than version b. Anything from the first '-' on
    is ignored; the dotted parts are compared as numbers from the left, read
    the way C's atoi reads them, a missing part counting as 0. */
bool isNewer (const juce::String& a, const juce::String& b);

/** Whether a text from the network may be passed on as a version: one to
    four dotted groups of digits, optionally followed by '-' and a short tag
    of letters, digits and dots. Anything else (markup, long text) is not. */
bool isPlausibleVersion (const juce::String& text);

/** The trimmed "version" of a JSON object answer, or empty when the body is
    not a JSON object, has no such property, or the text is not a plausible
    version. */
juce::String versionFromAnswer (const juce::String& body);

/** The request for the endpoint base: base + "/version.php?product=Morkhaal". */
juce::URL requestUrl (const juce::String& endpointBase);

/** https anywhere; plain http only to this machine's loopback address. */
bool isPermittedAddress (const juce::URL& url);

constexpr int connectionTimeoutMs = 15000;
constexpr int maxRedirects = 5;
constexpr int maxAnswerBytes = 64 * 1024;
} // namespace skarn::update

namespace skarn
{
/** Starts background update checks: at most one request in flight per
    status record, the outcome left in that record.

    The request runs on a detached thread that co-owns the record, so nothing
    here waits for the network. Whoever owns the record stops a running
    request by abandoning it (a processor does so when it goes); the thread
    then ends within about a second.
*/
class UpdateChecker
{
public:
    explicit UpdateChecker (juce::String endpointBase = update::endpoint(),
                            std::shared_ptr<UpdateStatus> status = std::make_shared<UpdateStatus>());

    /** Launches a check unless one is running or the endpoint is unusable.
        Returns true when this call launched one. Message thread. */
    bool start();

    bool isRunning() const noexcept { return status->isRunning(); }

    /** The newer version found by the last completed check, or empty. */
    juce::String getLatestVersion() const { return status->getLatestVersion(); }

    void setEndpoint (const juce::String& endpointBase) { endpoint = endpointBase; }
    juce::String getEndpoint() const { return endpoint; }

    /** Checks of this process whose thread has not finished its work. */
    static int threadsAlive() noexcept;

private:
    juce::String endpoint;
    std::shared_ptr<UpdateStatus> status;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};

/** What an opening editor does: starts the processor's check when its user
    allows one and none is running. Returns true when a check was launched. */
bool checkForUpdate (MorkhaalAudioProcessor& processor);
} // namespace skarn
