#include "Editor/UpdateCheck.h"

#include "Engine/PluginProcessor.h"

#include <atomic>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

#ifndef MORKHAAL_UPDATE_ENDPOINT
 #define MORKHAAL_UPDATE_ENDPOINT ""
#endif

#ifndef MORKHAAL_WEBSITE
 #define MORKHAAL_WEBSITE ""
#endif

namespace skarn::update
{
namespace
{
// C's atoi without its undefined overflow: leading white space, an optional
// sign, then digits; no digits reads as 0, and huge numbers saturate.
long long leadingInteger (const juce::String& text)
{
    auto p = text.getCharPointer();
    while (p.isWhitespace())
        ++p;

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    long long value = 0;
    constexpr long long cap = std::numeric_limits<int>::max();
    while (p.isDigit())
    {
        value = juce::jmin (cap, value * 10 + (long long) (*p - '0'));
        ++p;
    }

    return negative ? -value : value;
}

bool isDigits (const juce::String& text, int maxLength)
{
    return text.isNotEmpty() && text.length() <= maxLength && text.containsOnly ("0123456789");
}
} // namespace

const char* ownVersion() noexcept
{
    return JucePlugin_VersionString;
}

juce::String configuredEndpoint()
{
    return MORKHAAL_UPDATE_ENDPOINT;
}

namespace
{
juce::CriticalSection endpointLock;
std::optional<juce::String> endpointOverride;
} // namespace

juce::String endpoint()
{
    const juce::ScopedLock sl (endpointLock);
    return endpointOverride.value_or (configuredEndpoint());
}

void setEndpoint (const juce::String& endpointBase)
{
    const juce::ScopedLock sl (endpointLock);
    endpointOverride = endpointBase;
}

juce::String configuredWebsite()
{
    return MORKHAAL_WEBSITE;
}

bool isNewer (const juce::String& a, const juce::String& b)
{
    const auto partsA = juce::StringArray::fromTokens (a.upToFirstOccurrenceOf ("-", false, false), ".", {});
    const auto partsB = juce::StringArray::fromTokens (b.upToFirstOccurrenceOf ("-", false, false), ".", {});

    for (int i = 0, n = juce::jmax (partsA.size(), partsB.size()); i < n; ++i)
    {
        const auto x = leadingInteger (partsA[i]);
        const auto y = leadingInteger (partsB[i]);
        if (x != y)
            return x > y;
    }

    return false;
}

bool isPlausibleVersion (const juce::String& text)
{
    if (text.isEmpty() || text.length() > 40)
        return false;

    const auto numbers = text.upToFirstOccurrenceOf ("-", false, false);
    const auto parts = juce::StringArray::fromTokens (numbers, ".", {});
    if (parts.size() < 1 || parts.size() > 4)
        return false;

    for (const auto& part : parts)
        if (! isDigits (part, 6))
            return false;

    if (! text.containsChar ('-'))
        return true;

    const auto tag = text.fromFirstOccurrenceOf ("-", false, false);
    return tag.isNotEmpty() && tag.length() <= 20
           && tag.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.");
}

juce::String versionFromAnswer (const juce::String& body)
{
    const auto parsed = juce::JSON::parse (body);
    auto* object = parsed.getDynamicObject();
    if (object == nullptr || parsed.isArray())
        return {};

    const auto version = object->getProperty ("version").toString().trim();
    return isPlausibleVersion (version) ? version : juce::String();
}

juce::URL requestUrl (const juce::String& endpointBase)
{
    auto base = endpointBase.trim();
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    return juce::URL (base + "/version.php?product=" + juce::URL::addEscapeChars ("Morkhaal", false));
}

bool isPermittedAddress (const juce::URL& url)
{
    if (! url.isWellFormed())
        return false;

    const auto scheme = url.getScheme().toLowerCase();
    if (scheme == "https")
        return url.getDomain().isNotEmpty();

    if (scheme != "http")
        return false;

    const auto host = url.getDomain().toLowerCase();
    return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}
} // namespace skarn::update

//==============================================================================
namespace skarn
{
namespace
{
std::atomic<int> liveThreads { 0 };

// The plug-in's library may be unloaded soon after its last processor has
// gone. Each processor stops its running check as it goes, and a stopped
// check ends within about a second; the library's static destruction waits
// that long, so that no check thread is left running code that is no longer
// there.
struct ChecksEndBeforeUnload
{
    ~ChecksEndBeforeUnload()
    {
        for (int i = 0; i < 500 && liveThreads.load() > 0; ++i)
            juce::Thread::sleep (10);
    }
} checksEndBeforeUnload;

// The answer body, or empty for any failure (no connection, a status other
// than 200, a body larger than we ever expect, the owner gone).
juce::String fetch (UpdateStatus& status, const juce::URL& url)
{
    juce::WebInputStream web (url, false);
    web.withConnectionTimeout (update::connectionTimeoutMs)
       .withNumRedirectsToFollow (update::maxRedirects);

    if (! status.setCanceller ([&web] { web.cancel(); }))
        return {};

    juce::String body;
    if (web.connect (nullptr) && web.getStatusCode() == 200)
    {
        juce::MemoryOutputStream bytes;
        char buffer[4096];
        bool tooLong = false;

        for (;;)
        {
            const auto n = web.read (buffer, (int) sizeof (buffer));
            if (n <= 0)
                break;
            if (bytes.getDataSize() + (size_t) n > (size_t) update::maxAnswerBytes)
            {
                tooLong = true;
                break;
            }
            bytes.write (buffer, (size_t) n);
        }

        if (! tooLong)
            body = bytes.toUTF8();
    }

    // Waits for a cancel in progress before the stream goes.
    status.setCanceller ({});
    return body;
}

void runCheck (UpdateStatus& status, const juce::URL& url)
{
    const auto candidate = update::versionFromAnswer (fetch (status, url));
    status.finish (candidate.isNotEmpty() && update::isNewer (candidate, update::ownVersion()) ? candidate
                                                                                               : juce::String());
    liveThreads.fetch_sub (1);
}
} // namespace

UpdateChecker::UpdateChecker (juce::String endpointBase, std::shared_ptr<UpdateStatus> statusToFill)
    : endpoint (std::move (endpointBase)),
      status (std::move (statusToFill))
{
    jassert (status != nullptr);
}

bool UpdateChecker::start()
{
    if (endpoint.trim().isEmpty())
        return false;

    const auto url = update::requestUrl (endpoint);
    if (! update::isPermittedAddress (url))
        return false;

    if (! status->tryBegin())
        return false;

    // A plain detached thread: juce::Thread::launch deletes its thread object
    // at the thread's end, which can come while launch still holds the
    // object's lock when a cancelled check ends at once.
    liveThreads.fetch_add (1);
    auto launched = true;
    try
    {
        std::thread ([record = status, url] { runCheck (*record, url); }).detach();
    }
    catch (const std::system_error&)
    {
        launched = false;
    }

    if (! launched)
    {
        liveThreads.fetch_sub (1);
        status->finish (status->getLatestVersion());
    }

    return launched;
}

int UpdateChecker::threadsAlive() noexcept
{
    return liveThreads.load();
}

bool checkForUpdate (MorkhaalAudioProcessor& processor)
{
    return processor.updateCheck.load()
           && UpdateChecker (update::endpoint(), processor.getUpdateStatus()).start();
}
} // namespace skarn
