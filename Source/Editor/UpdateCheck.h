#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace skarn::update
{
/** The version this build reports to the page and compares answers with. */
const char* ownVersion() noexcept;

/** Scheme and host of the update server this build was configured with;
    empty when the build names none, in which case no check is ever made. */
juce::String configuredEndpoint();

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
/** One processor's background update check: at most one request in flight,
    and the newer version the last completed check found.

    The request runs on a detached thread. Everything that thread touches
    (the running flag, the result and its lock) sits in a record the thread
    co-owns, so a check that outlives its processor writes into that record
    and never into freed memory. The destructor also cancels the request and
    waits briefly for the thread to finish, so that normally nothing of ours
    is still running once the processor is gone.
*/
class UpdateChecker
{
public:
    explicit UpdateChecker (juce::String endpointBase = update::configuredEndpoint());
    ~UpdateChecker();

    /** Launches a check unless one is running or the endpoint is unusable.
        Returns true when this call launched one. Message thread. */
    bool start();

    bool isRunning() const noexcept;

    /** The newer version found by the last completed check, or empty. */
    juce::String getLatestVersion() const;

    /** Points later checks at another server (a build setting normally;
        tests use a server on the loopback address). Message thread. */
    void setEndpoint (const juce::String& endpointBase);
    juce::String getEndpoint() const { return endpoint; }

    /** Checks of this process whose thread has not finished its work. */
    static int threadsAlive() noexcept;

private:
    struct Shared;
    std::shared_ptr<Shared> shared;
    juce::String endpoint;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
} // namespace skarn
