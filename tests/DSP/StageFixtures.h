#pragma once

// What the stage tests share: seeded noise, running a stage over part of a
// multi-channel buffer, preparing it at an oversampled rate, the finite/peak
// summary of the stability sweeps, and display reads racing the audio thread.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace morkhaal::test
{
using Audio = std::vector<std::vector<float>>;

inline Audio seededNoise (int numChannels, int numSamples, float amplitude, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-amplitude, amplitude);
    Audio data ((size_t) numChannels, std::vector<float> ((size_t) numSamples));
    for (auto& ch : data)
        for (auto& s : ch)
            s = dist (rng);
    return data;
}

/** Processes `count` samples from `start` of every channel, or of the first
    `numChannels` when that is given. */
template <typename Stage>
void run (Stage& stage, Audio& data, int start, int count, int numChannels = -1)
{
    std::vector<float*> ptrs;
    for (auto& ch : data)
        ptrs.push_back (ch.data() + start);
    stage.process (ptrs.data(), numChannels < 0 ? (int) ptrs.size() : numChannels, count);
}

template <typename Stage, typename Settings>
void configure (Stage& stage, const Settings& s, double hostRate, int factor = 1, int numChannels = 2)
{
    stage.prepare (hostRate, numChannels);
    stage.setProcessingRate (hostRate * factor);
    stage.update (s);
}

struct Level
{
    bool finite = true;
    float peak = 0.0f;
};

inline Level levelOf (const Audio& data)
{
    Level level;
    for (const auto& ch : data)
        for (float v : ch)
        {
            level.finite = level.finite && std::isfinite (v);
            level.peak = std::max (level.peak, std::abs (v));
        }
    return level;
}

struct ReadCount
{
    int reads = 0, torn = 0;
};

/** Alternates two settings on an "audio" thread, one per block of `blockSize`
    samples, while this thread keeps calling `read` (at least 10 times).
    Counts the reads that are neither `expectA` nor `expectB`: a display read
    must see one whole settings record, never a blend of two. */
template <typename Stage, typename Settings, typename Value, typename Read>
ReadCount readWhileSettingsAlternate (Stage& stage, const Settings& a, const Settings& b,
                                      const Value& expectA, const Value& expectB, Read read,
                                      int blocks, int blockSize)
{
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        std::vector<float> l ((size_t) blockSize, 0.1f), r ((size_t) blockSize, -0.1f);
        float* ch[] = { l.data(), r.data() };
        for (int i = 0; i < blocks; ++i)
        {
            stage.update ((i & 1) != 0 ? b : a);
            stage.process (ch, 2, blockSize);
        }
        done = true;
    });

    ReadCount count;
    while (! done || count.reads < 10)
    {
        const Value value = read();
        ++count.reads;
        if (value != expectA && value != expectB)
            ++count.torn;
    }
    audio.join();
    return count;
}
} // namespace morkhaal::test
