#pragma once

// One row describes one parameter of a stage kind (or one global): how it is
// declared, its range, default and unit. The rows themselves live in
// ParameterTable.h.

#include <cstddef>

namespace skarn::table
{

enum class Decl
{
    linear,  // plain float with its own skew
    freq,    // float in Hz whose skew puts a centre frequency at mid-travel
    choice,
    toggle
};

struct Choices
{
    const char* const* items;
    int size;
};

struct Row
{
    const char* suffix;  // identifier suffix (the whole identifier for a global)
    const char* name;    // name suffix (the whole name for a global)
    Decl decl;
    float minimum;
    float maximum;
    float defaultValue;  // value, choice index, or 1 / 0 for a switch
    float shape;         // skew of a linear float, centre of a frequency
    const char* label;
    Choices choices;
    const float* defaults;  // per instance (per band for band rows), if they differ
    int numDefaults;

    constexpr float defaultFor (int instance) const
    {
        return instance >= 1 && instance <= numDefaults ? defaults[instance - 1] : defaultValue;
    }
};

constexpr Choices noChoices { nullptr, 0 };

constexpr Row linear (const char* suffix, const char* name, float minimum, float maximum,
                      float defaultValue, float skew, const char* label)
{
    return { suffix, name, Decl::linear, minimum, maximum, defaultValue, skew, label, noChoices, nullptr, 0 };
}

constexpr Row freq (const char* suffix, const char* name, float minimum, float maximum,
                    float defaultValue, float centre)
{
    return { suffix, name, Decl::freq, minimum, maximum, defaultValue, centre, "Hz", noChoices, nullptr, 0 };
}

template <std::size_t N>
constexpr Row choice (const char* suffix, const char* name, const char* const (&items)[N], int defaultIndex)
{
    return { suffix, name, Decl::choice, 0.0f, static_cast<float> (N - 1), static_cast<float> (defaultIndex), 1.0f, "",
             Choices { items, static_cast<int> (N) }, nullptr, 0 };
}

constexpr Row toggle (const char* suffix, const char* name, bool defaultOn)
{
    return { suffix, name, Decl::toggle, 0.0f, 1.0f, defaultOn ? 1.0f : 0.0f, 1.0f, "", noChoices, nullptr, 0 };
}

template <std::size_t N>
constexpr Row perInstance (Row row, const float (&defaults)[N])
{
    row.defaults = defaults;
    row.numDefaults = static_cast<int> (N);
    return row;
}

} // namespace skarn::table
