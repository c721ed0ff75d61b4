#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <functional>

namespace skarn::dsp
{
/** Finds a parameter's raw value by identifier; null when the tree has none.
    Used once, at construction, when a stage's parameters are bound. */
using ParameterLookup = std::function<std::atomic<float>* (const juce::String& id)>;

/** A raw value, or the fallback when the parameter is missing or the value is
    NaN or infinite: a damaged session must never reach the signal path. */
inline float readParameter (const std::atomic<float>* p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const auto v = p->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : fallback;
}

/** Switches are on above one half. */
inline bool readSwitch (const std::atomic<float>* p, bool fallback) noexcept
{
    return readParameter (p, fallback ? 1.0f : 0.0f) > 0.5f;
}

/** Choices are rounded to the nearest index and kept within 0..numChoices-1. */
inline int readChoice (const std::atomic<float>* p, int fallback, int numChoices) noexcept
{
    return juce::jlimit (0, numChoices - 1, juce::roundToInt (readParameter (p, (float) fallback)));
}

/** Percent parameters become fractions, clamped to the given range. */
inline float readPercent (const std::atomic<float>* p, float fallbackPercent, float lo = 0.0f, float hi = 1.0f) noexcept
{
    return juce::jlimit (lo, hi, readParameter (p, fallbackPercent) * 0.01f);
}
} // namespace skarn::dsp
