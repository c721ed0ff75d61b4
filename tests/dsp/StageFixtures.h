#pragma once

// What the filter, phaser and flanger tests share: seeded noise, running a
// stage over part of a multi-channel buffer, preparing it at an oversampled
// rate, and the finite/peak summary their stability sweeps check.

#include <algorithm>
#include <cmath>
#include <random>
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
} // namespace morkhaal::test
