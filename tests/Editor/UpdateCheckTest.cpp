// The update check: version comparison, what an answer may carry, and the
// background request against a small HTTP server of our own on 127.0.0.1.
// Nothing here ever contacts another machine.
#include "LoopbackServer.h"
#include "Editor/NativeFunctions.h"
#include "Engine/PluginProcessor.h"
#include "Editor/UpdateCheck.h"
#include "Engine/UpdateStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>

namespace
{
using morkhaal::test::LoopbackServer;
using skarn::UpdateChecker;

// Waits for a background condition; the generous limit only keeps a broken
// build from hanging the test run.
bool eventually (const std::function<bool()>& condition)
{
    // Polls up to 3000 times at 10 ms, about 30 seconds, then checks once more after the last
    // sleep.
    for (int i = 0; i < 3000; ++i)
    {
        if (condition())
            return true;
        juce::Thread::sleep (10);
    }
    return condition();
}

class UpdateCheckTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A proxy from the environment would take loopback requests elsewhere.
        for (const char* name : { "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
            unsetenv (name);
        // Every test in this fixture depends on the loopback server having bound its port.
        ASSERT_TRUE (server.isListening());
    }

    // Tests point the shared endpoint at the loopback server, so it is put back to the configured
    // one for the tests that follow.
    void TearDown() override { skarn::update::setEndpoint (skarn::update::configuredEndpoint()); }

    // Each call builds a fresh checker, so no result carries over between cases. It returns what
    // the checker kept once its thread finished.
    juce::String answerFor (const juce::String& body, int status = 200)
    {
        server.reply (status, body);
        UpdateChecker checker (server.base());
        EXPECT_TRUE (checker.start());
        EXPECT_TRUE (eventually ([&] { return ! checker.isRunning(); }));
        return checker.getLatestVersion();
    }

    LoopbackServer server;
};
} // namespace

TEST (UpdateVersion, ComparesDottedNumbersIgnoringSuffixes)
{
    struct Case { const char* a; const char* b; bool newer; };
    const Case cases[] = {
        { "0.2.0", "0.1.9", true },
        { "0.1.10", "0.1.9", true },
        { "0.1.9", "0.1.9", false },
        { "0.1", "0.1.9", false },
        { "1", "0.1.9", true },
        { "0.1.9-beta", "0.1.9", false },
        { "0.2.0-rc1", "0.1.9", true },
        { "0.1.9.1", "0.1.9", true },
        { "0.1.9.0", "0.1.9", false },
        { "0.1.8", "0.1.9", false },
        { "0.1.x", "0.1.0", false },   // no digits reads as 0
        { "0.1.-1", "0.1.0", false },  // signs are read like atoi does
        { "0.1.12abc", "0.1.9", true },
        { "99999999999", "0.1.9", true }, // saturates instead of overflowing
        { "", "0.1.9", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (skarn::update::isNewer (c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST (UpdateVersion, OnlyShortDottedNumbersPassAsVersions)
{
    // Accepted are one to four dotted numbers, optionally followed by a suffix after '-' made of
    // letters, digits and dots.
    for (const char* good : { "0.2.0", "1", "10.20.30.40", "0.2.0-rc1", "2.0.0-beta.2" })
        EXPECT_TRUE (skarn::update::isPlausibleVersion (good)) << good;

    // Rejected are a leading letter, trailing or doubled dots, whitespace, five parts, an empty or
    // markup suffix, a seven-digit part and a 25-character suffix.
    for (const char* bad : { "", "v0.2.0", "0.2.0 ", "0..2", ".1", "1.", "1.2.3.4.5", "0.2.0-", "0.2.0-<b>",
                             "<script>alert(1)</script>", "0.2.0-rc1 extra", "1234567.0",
                             "0.2.0-aaaaaaaaaaaaaaaaaaaaaaaaa" })
        EXPECT_FALSE (skarn::update::isPlausibleVersion (bad)) << bad;
}

TEST (UpdateVersion, ReadsTheVersionOfAJsonObjectOnly)
{
    struct Case { const char* body; const char* version; };
    // Only a top-level JSON object with a version property counts. The value is trimmed, a number
    // becomes its text, and a value that fails the plausibility check gives empty. Arrays, plain
    // text and an empty body give empty as well.
    const Case cases[] = {
        { R"({"version":"0.2.0"})", "0.2.0" },
        { R"({"version":"  0.2.0  ", "notes":"x"})", "0.2.0" },
        { R"({"version":1})", "1" },
        { R"({"name":"Morkhaal"})", "" },
        { R"(["0.2.0"])", "" },
        { R"([{"version":"0.2.0"}])", "" },
        { "0.2.0", "" },
        { "<html>0.2.0</html>", "" },
        { R"({"version":"<img src=x onerror=alert(1)>"})", "" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (skarn::update::versionFromAnswer (c.body), juce::String (c.version)) << c.body;
}

TEST (UpdateVersion, RequestsOnlyOverHttpsOrToThisMachine)
{
    // The base gets version.php and the product query appended, and toString(true) includes the
    // parameters in the text compared.
    EXPECT_EQ (skarn::update::requestUrl ("https://updates.example/").toString (true),
               "https://updates.example/version.php?product=Morkhaal");

    struct Case { const char* base; bool permitted; };
    const Case cases[] = {
        { "https://updates.example", true },
        { "http://updates.example", false },
        { "ftp://updates.example", false },
        { "file:///etc", false },
        { "http://127.0.0.1:8080", true },
        { "http://localhost:8080", true },
        { "http://127.0.0.1.example", false },
        { "updates.example", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (skarn::update::isPermittedAddress (skarn::update::requestUrl (c.base)), c.permitted) << c.base;
}

TEST (UpdateVersion, MakesNoRequestWithoutAUsableEndpoint)
{
    // An empty or blank base and a plain-http remote base make start() return false without
    // starting a thread.
    for (const char* base : { "", "   ", "http://updates.example" })
    {
        UpdateChecker checker (base);
        EXPECT_FALSE (checker.start()) << base;
        EXPECT_FALSE (checker.isRunning());
    }
}

TEST_F (UpdateCheckTest, RemembersOnlyANewerVersion)
{
    struct Case { const char* answer; const char* remembered; };
    // Answers are compared against 0.1.9, the version the settings report. Only a strictly newer
    // answer is kept, trimmed, and anything equal or older leaves an empty string.
    const Case cases[] = {
        { "0.2.0", "0.2.0" },
        { "0.1.10", "0.1.10" },
        { "0.1.9", "" },
        { "0.1", "" },
        { "1", "1" },
        { "0.1.9-beta", "" },
        { "0.2.0-rc1", "0.2.0-rc1" },
        { "  0.2.0 ", "0.2.0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (answerFor (juce::String (R"({"version":")") + c.answer + "\"}"), juce::String (c.remembered)) << c.answer;

    // The request is a single GET line carrying the product in its query.
    EXPECT_EQ (server.lastRequestLine(), "GET /version.php?product=Morkhaal HTTP/1.1");
}

TEST_F (UpdateCheckTest, AnyFailedAnswerLeavesNoVersion)
{
    // This body of about 70 KiB holds a valid version, yet its size alone must make the checker
    // refuse it.
    const auto oversized = R"({"version":"0.2.0","pad":")" + juce::String::repeatedString ("x", 70 * 1024) + "\"}";

    struct Case { int status; juce::String body; };
    // A non-200 status, non-JSON, an array, a missing version, the oversized body and a markup
    // version each leave an empty result.
    const Case cases[] = {
        { 404, R"({"version":"0.2.0"})" },
        { 200, "not json at all" },
        { 200, R"(["0.2.0"])" },
        { 200, R"({"latest":"0.2.0"})" },
        { 200, oversized },
        { 200, R"({"version":"9.9<script>"})" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (answerFor (c.body, c.status), "") << c.status << " " << c.body.substring (0, 40);
}

TEST_F (UpdateCheckTest, AFailedCheckClearsAnEarlierResult)
{
    server.reply (200, R"({"version":"0.2.0"})");
    UpdateChecker checker (server.base());

    ASSERT_TRUE (checker.start());
    ASSERT_TRUE (eventually ([&] { return ! checker.isRunning(); }));
    EXPECT_EQ (checker.getLatestVersion(), "0.2.0");

    // The same checker runs again, and a 404 replaces the earlier 0.2.0 with empty rather than
    // keeping it.
    server.reply (404, "");
    ASSERT_TRUE (checker.start());
    ASSERT_TRUE (eventually ([&] { return ! checker.isRunning(); }));
    EXPECT_EQ (checker.getLatestVersion(), "");
}

TEST_F (UpdateCheckTest, EditorsOpenedDuringACheckShareItsSingleRequest)
{
    server.reply (200, R"({"version":"0.2.0"})");
    // hold keeps the request open, so the check is still running while the later calls are made.
    server.hold();
    skarn::update::setEndpoint (server.base());

    MorkhaalAudioProcessor p;
    const auto& status = *p.getUpdateStatus();

    // Only the first call starts a request. While it runs, further calls return false and the
    // server sees a single connection.
    EXPECT_TRUE (skarn::checkForUpdate (p));
    ASSERT_TRUE (eventually ([&] { return server.connections() == 1; }));
    EXPECT_FALSE (skarn::checkForUpdate (p));
    EXPECT_FALSE (skarn::checkForUpdate (p));
    EXPECT_TRUE (status.isRunning());

    // The page switching the check off does not stop the running one.
    EXPECT_EQ (skarn::native::setUpdateCheck (p, { false }), juce::var (false));
    EXPECT_TRUE (status.isRunning());

    // A slow server still gets its answer through.
    server.release();
    ASSERT_TRUE (eventually ([&] { return ! status.isRunning(); }));
    EXPECT_EQ (server.connections(), 1);
    EXPECT_EQ (p.getLatestVersion(), "0.2.0");

    // With the check switched off, a new editor starts nothing.
    EXPECT_FALSE (skarn::checkForUpdate (p));
    EXPECT_FALSE (status.isRunning());
    EXPECT_EQ (p.getLatestVersion(), "0.2.0");
}

TEST_F (UpdateCheckTest, DestroyingTheProcessorStopsAWaitingCheckWithoutWaitingForIt)
{
    server.reply (200, R"({"version":"0.2.0"})");
    server.hold();
    skarn::update::setEndpoint (server.base());
    // The checker threads are counted so the test can see the one started below end after the
    // processor is gone.
    const auto threadsBefore = UpdateChecker::threadsAlive();

    auto p = std::make_unique<MorkhaalAudioProcessor>();
    // The status record is shared with the processor and outlives it, so its state can still be
    // read after the reset.
    const auto status = p->getUpdateStatus();
    ASSERT_TRUE (skarn::checkForUpdate (*p));
    ASSERT_TRUE (eventually ([&] { return server.connections() == 1; }));
    EXPECT_EQ (UpdateChecker::threadsAlive(), threadsBefore + 1);

    // The destructor only cancels the request: the check is still winding
    // down when it returns, holding the record it reports into.
    p.reset();
    // The client closes its connection and the thread count drops back, both before the server is
    // released below.
    EXPECT_TRUE (eventually ([&] { return server.closedByClient() == 1; }));
    EXPECT_TRUE (eventually ([&] { return UpdateChecker::threadsAlive() == threadsBefore; }));
    EXPECT_FALSE (status->isRunning());
    EXPECT_EQ (status->getLatestVersion(), "");

    // A record whose owner has gone starts no request at all.
    server.release();
    EXPECT_FALSE (status->isRunning());
    // A new checker given the orphaned record still reports that it started. The server's count
    // staying at one shows it made no request.
    UpdateChecker late (server.base(), status);
    ASSERT_TRUE (late.start());
    EXPECT_TRUE (eventually ([&] { return ! late.isRunning(); }));
    EXPECT_EQ (server.connections(), 1);
}
