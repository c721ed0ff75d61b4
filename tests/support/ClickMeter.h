#pragma once

// Measures the click a change makes: the largest sample-to-sample jump of the
// output after the change, beyond the largest jump the same signal makes on
// its own with the old and with the new setting held throughout.

#include "TestHelpers.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace morkhaal::test
{
/** The largest jump a change may make beyond the signal's own, about -36 dB
    of full scale. */
constexpr float largestClickBeyond = 0.015f;

struct ClickRun
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int changeBlock = 24;     // 128 ms in: past every start-up ramp
    static constexpr int blocksAfter = 16;     // 85 ms of what follows
    static constexpr double sineHz = 110.0;

    using Edit = std::function<void (MorkhaalAudioProcessor&)>;

    Edit setUp;           // before preparing, in every run
    Edit change;          // between two blocks, or from the start
    int oversampling = 0;
    float amplitude = 0.5f;

    // between: on the audio thread, between two blocks. concurrently: from
    // this thread while another one runs the blocks at the pace of real
    // time, as a host's audio thread runs while the editor or the host
    // changes something, so the change may land anywhere in a block and
    // take as many blocks as its writes take.
    enum class When { never, between, fromStart, concurrently };

    std::vector<float> render (When when) const
    {
        MorkhaalAudioProcessor p;
        setParam (p, skarn::pid::oversample, (float) oversampling);
        setParam (p, skarn::pid::ceiling, 0.0f);
        setUp (p);
        if (when == When::fromStart)
            change (p);
        p.prepareToPlay (rate, blockSize);

        std::vector<float> out;
        std::atomic<bool> changeDue { false };
        const auto runBlocks = [&]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            const auto blockMs = 1000.0 * blockSize / rate;
            auto next = juce::Time::getMillisecondCounterHiRes();
            for (int b = 0; b < changeBlock + blocksAfter; ++b)
            {
                if (when == When::between && b == changeBlock)
                    change (p);
                if (when == When::concurrently && b == changeBlock)
                    changeDue = true;
                fillSine (buffer, amplitude, sineHz, rate, b * blockSize);
                process (p, buffer);
                out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);

                if (when == When::concurrently)
                {
                    next += blockMs;
                    const auto wait = next - juce::Time::getMillisecondCounterHiRes();
                    if (wait > 0.0)
                        std::this_thread::sleep_for (std::chrono::microseconds ((long long) (1000.0 * wait)));
                }
            }
        };

        if (when != When::concurrently)
        {
            runBlocks();
            return out;
        }

        std::thread audio (runBlocks);
        while (! changeDue)
            std::this_thread::yield();
        change (p);
        audio.join();
        return out;
    }

    static float largestJump (const std::vector<float>& y)
    {
        float jump = 0.0f;
        for (size_t i = (size_t) changeBlock * blockSize; i < y.size(); ++i)
            jump = juce::jmax (jump, std::abs (y[i] - y[i - 1]));
        return jump;
    }

    struct Result
    {
        float jump = 0.0f;   // largest jump after the change
        float own = 0.0f;    // largest jump with either setting held
        float excess() const noexcept { return juce::jmax (0.0f, jump - own); }
    };

    Result measure (When when = When::between) const
    {
        Result r;
        r.jump = largestJump (render (when));
        r.own = juce::jmax (largestJump (render (When::never)), largestJump (render (When::fromStart)));
        return r;
    }
};
} // namespace morkhaal::test
