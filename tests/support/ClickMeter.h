#pragma once

// Measures the click a change makes: the largest sample-to-sample jump of the
// output after the change, beyond the largest jump the same signal makes on
// its own with the old and with the new setting held throughout. The change
// is made either between two blocks or, as a host or the editor makes it,
// from another thread while the audio thread runs blocks at realtime pace.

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

    enum class When { never, between, fromStart, duringBlocks };

    std::vector<float> render (When when) const
    {
        MorkhaalAudioProcessor p;
        setParam (p, skarn::pid::oversample, (float) oversampling);
        setParam (p, skarn::pid::ceiling, 0.0f);
        setUp (p);
        if (when == When::fromStart)
            change (p);
        p.prepareToPlay (rate, blockSize);

        // The other thread makes the change half a block after the audio
        // thread has started the change block, so it lands between two
        // blocks or while one runs, wherever the scheduler puts it. Halfway
        // through what follows the audio thread waits for it if it is late
        // (a loaded machine), so that its effect is always measured.
        std::atomic<int> blocksStarted { 0 };
        std::atomic<bool> changed { false };
        std::thread changer;
        if (when == When::duringBlocks)
            changer = std::thread ([&]
            {
                while (blocksStarted.load() <= changeBlock)
                    std::this_thread::yield();
                std::this_thread::sleep_for (blockDuration() / 2);
                change (p);
                changed.store (true);
            });

        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        auto due = std::chrono::steady_clock::now();
        for (int b = 0; b < changeBlock + blocksAfter; ++b)
        {
            // Realtime pace from just before the change on.
            if (when == When::duringBlocks && b >= changeBlock - 1)
            {
                if (b == changeBlock + blocksAfter / 2)
                    while (! changed.load())
                        std::this_thread::yield();
                std::this_thread::sleep_until (due += blockDuration());
            }
            else
            {
                due = std::chrono::steady_clock::now();
            }

            blocksStarted.store (b + 1);
            if (when == When::between && b == changeBlock)
                change (p);
            fillSine (buffer, amplitude, sineHz, rate, b * blockSize);
            process (p, buffer);
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
        }

        if (changer.joinable())
            changer.join();
        return out;
    }

    static std::chrono::microseconds blockDuration()
    {
        return std::chrono::microseconds ((long long) (1.0e6 * blockSize / rate));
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

    /** when is between or duringBlocks. */
    Result measure (When when = When::between) const
    {
        Result r;
        r.jump = largestJump (render (when));
        r.own = juce::jmax (largestJump (render (When::never)), largestJump (render (When::fromStart)));
        return r;
    }
};
} // namespace morkhaal::test
