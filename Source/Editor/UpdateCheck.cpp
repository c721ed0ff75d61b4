#include "Editor/UpdateCheck.h"

#include <atomic>
#include <limits>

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
}

struct UpdateChecker::Shared
{
    std::atomic<bool> running { false };

    juce::CriticalSection resultLock;
    juce::String latestVersion;

    // Guards `stream` and `cancelled`, so that cancelling never reaches a
    // stream the check thread has already destroyed.
    juce::CriticalSection streamLock;
    juce::WebInputStream* stream = nullptr;
    bool cancelled = false;

    juce::WaitableEvent finished { true };

    void cancel()
    {
        const juce::ScopedLock sl (streamLock);
        cancelled = true;
        if (stream != nullptr)
            stream->cancel();
    }

    // The answer body, or empty for any failure (no connection, a status
    // other than 200, a body larger than we ever expect).
    juce::String fetch (const juce::URL& url)
    {
        juce::WebInputStream web (url, false);
        web.withConnectionTimeout (update::connectionTimeoutMs)
           .withNumRedirectsToFollow (update::maxRedirects);

        {
            const juce::ScopedLock sl (streamLock);
            if (cancelled)
                return {};
            stream = &web;
        }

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

        const juce::ScopedLock sl (streamLock);
        stream = nullptr;
        return body;
    }

    void run (const juce::URL& url)
    {
        const auto candidate = update::versionFromAnswer (fetch (url));

        {
            const juce::ScopedLock sl (resultLock);
            latestVersion = candidate.isNotEmpty() && update::isNewer (candidate, update::ownVersion())
                                ? candidate
                                : juce::String();
        }

        liveThreads.fetch_sub (1);
        finished.signal();
        running.store (false);
    }
};

UpdateChecker::UpdateChecker (juce::String endpointBase)
    : shared (std::make_shared<Shared>()),
      endpoint (std::move (endpointBase))
{
}

UpdateChecker::~UpdateChecker()
{
    if (! shared->running.load())
        return;

    // A request may wait for its connection time-out; cancelling ends it
    // within about a second. Should it not, the thread keeps the record alive
    // on its own and finishes harmlessly later.
    shared->cancel();
    shared->finished.wait (5000);
}

bool UpdateChecker::start()
{
    if (endpoint.trim().isEmpty())
        return false;

    const auto url = update::requestUrl (endpoint);
    if (! update::isPermittedAddress (url))
        return false;

    if (shared->running.exchange (true))
        return false;

    shared->finished.reset();

    liveThreads.fetch_add (1);
    const auto launched = juce::Thread::launch ([record = shared, url] { record->run (url); });

    if (! launched)
    {
        liveThreads.fetch_sub (1);
        shared->running.store (false);
    }

    return launched;
}

bool UpdateChecker::isRunning() const noexcept
{
    return shared->running.load();
}

juce::String UpdateChecker::getLatestVersion() const
{
    const juce::ScopedLock sl (shared->resultLock);
    return shared->latestVersion;
}

void UpdateChecker::setEndpoint (const juce::String& endpointBase)
{
    endpoint = endpointBase;
}

int UpdateChecker::threadsAlive() noexcept
{
    return liveThreads.load();
}
} // namespace skarn
