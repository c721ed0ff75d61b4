#pragma once

// A small HTTP server of our own on 127.0.0.1 that stands in for the update
// server, so no test ever contacts another machine.
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>

namespace morkhaal::test
{
/** Answers every request with one canned reply, or holds the connection open
    until released. Counts connections and keeps the last request line. */
class LoopbackServer : private juce::Thread
{
public:
    LoopbackServer() : juce::Thread ("loopback update server")
    {
        held.signal();
        listening = socket.createListener (0, "127.0.0.1");
        startThread();
    }

    ~LoopbackServer() override
    {
        release();
        signalThreadShouldExit();
        socket.close();
        stopThread (10000);
    }

    bool isListening() const { return listening; }
    juce::String base() const { return "http://127.0.0.1:" + juce::String (socket.getBoundPort()); }

    void reply (int status, const juce::String& body)
    {
        const juce::ScopedLock sl (lock);
        replyStatus = status;
        replyBody = body;
    }

    /** Connections accepted from now on wait for release() before answering. */
    void hold() { held.reset(); }
    void release() { held.signal(); }

    int connections() const { return accepted.load(); }
    int closedByClient() const { return clientClosed.load(); }

    juce::String lastRequestLine() const
    {
        const juce::ScopedLock sl (lock);
        return requestLine;
    }

private:
    void run() override
    {
        while (! threadShouldExit())
        {
            std::unique_ptr<juce::StreamingSocket> client (socket.waitForNextConnection());
            if (client == nullptr)
                continue;

            ++accepted;
            serve (*client);
        }
    }

    void serve (juce::StreamingSocket& client)
    {
        juce::String head;
        char c = 0;
        while (! head.endsWith ("\r\n\r\n") && head.length() < 8192 && client.read (&c, 1, true) == 1)
            head << c;

        {
            const juce::ScopedLock sl (lock);
            requestLine = head.upToFirstOccurrenceOf ("\r\n", false, false);
        }

        // A held connection waits for release; the client giving up shows as
        // the socket becoming readable with nothing left to read.
        while (! held.wait (20))
        {
            if (threadShouldExit())
                return;
            if (client.waitUntilReady (true, 0) == 1 && client.read (&c, 1, false) <= 0)
            {
                ++clientClosed;
                return;
            }
        }

        int status;
        juce::String body;
        {
            const juce::ScopedLock sl (lock);
            status = replyStatus;
            body = replyBody;
        }

        const auto bytes = body.toStdString();
        const auto response = "HTTP/1.1 " + juce::String (status) + (status == 200 ? " OK" : " Not Found") + "\r\n"
                              + "Content-Type: application/json\r\n"
                              + "Content-Length: " + juce::String ((int) bytes.size()) + "\r\n"
                              + "Connection: close\r\n\r\n";
        client.write (response.toRawUTF8(), (int) response.getNumBytesAsUTF8());
        for (size_t sent = 0; sent < bytes.size();)
        {
            const auto n = client.write (bytes.data() + sent, (int) juce::jmin ((size_t) 65536, bytes.size() - sent));
            if (n <= 0)
                break;
            sent += (size_t) n;
        }
    }

    juce::StreamingSocket socket;
    bool listening = false;

    juce::CriticalSection lock;
    int replyStatus = 200;
    juce::String replyBody;
    juce::String requestLine;

    juce::WaitableEvent held { true };
    std::atomic<int> accepted { 0 }, clientClosed { 0 };
};
} // namespace morkhaal::test
