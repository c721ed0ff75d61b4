#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <utility>

namespace skarn::dsp
{
/** A bound parameter: its raw value in the tree (null when the tree has
    none) and the table's default for it, which a reader falls back to. */
struct BoundParameter
{
    std::atomic<float>* value = nullptr;
    float fallback = 0.0f;
};

/** Finds a parameter's raw value by identifier and pairs it with the table's
    default for that identifier. Used once, at construction, when a stage's
    parameters are bound. Wraps any function from identifier to raw value
    (null when the tree has no such parameter). */
class ParameterLookup
{
public:
    using Find = std::function<std::atomic<float>* (const juce::String& id)>;

    ParameterLookup() = default;

    template <typename Callable,
              typename = std::enable_if_t<std::is_invocable_r_v<std::atomic<float>*, Callable&, const juce::String&>>>
    ParameterLookup (Callable callable) : find (std::move (callable)) {}

    explicit operator bool() const noexcept { return static_cast<bool> (find); }

    BoundParameter operator() (const juce::String& id) const;

private:
    Find find;
};

/** A raw value, or the fallback when the parameter is missing or the value is
    NaN or infinite: a damaged session must never reach the signal path. */
inline float readParameter (const BoundParameter& p) noexcept
{
    if (p.value == nullptr)
        return p.fallback;
    const auto v = p.value->load (std::memory_order_relaxed);
    return std::isfinite (v) ? v : p.fallback;
}

/** Switches are on above one half. */
inline bool readSwitch (const BoundParameter& p) noexcept
{
    return readParameter (p) > 0.5f;
}

/** Choices are rounded to the nearest index and kept within 0..numChoices-1. */
inline int readChoice (const BoundParameter& p, int numChoices) noexcept
{
    return juce::jlimit (0, numChoices - 1, juce::roundToInt (readParameter (p)));
}

/** Percent parameters become fractions, clamped to the given range. */
inline float readPercent (const BoundParameter& p, float lo = 0.0f, float hi = 1.0f) noexcept
{
    return juce::jlimit (lo, hi, readParameter (p) * 0.01f);
}
} // namespace skarn::dsp
