#pragma once

#include "DSP/ClipStage.h"
#include "DSP/DistortionStage.h"
#include "DSP/EqSettings.h"
#include "DSP/FilterStage.h"
#include "DSP/FlangerStage.h"
#include "DSP/PhaserStage.h"
#include "DSP/ReverbStage.h"
#include "DSP/WaveShaperStage.h"

#include <algorithm>
#include <cstdint>

namespace skarn
{
/** One stage switched on or off, or given another type, while it is heard.

    A stage's discrete settings (its switch, its curve or filter type, a
    slope) have no glide of their own: changed between two samples, they
    click. Instead the stage's output fades towards its input under the
    settings it has, takes the new ones when only its input is left, and
    fades back in (a stage switched on fades in from its input at once).
    The stage keeps running throughout, so a reverb's tail is faded, not
    cut.

    Audio thread only; no allocation. */
class StageFade
{
public:
    /** Fade length in processed samples; a running fade ends at once. */
    void setLength (int samples) noexcept
    {
        step = 1.0f / (float) std::max (1, samples);
        settle();
    }

    /** Steady: the stage is heard as it processes (or bypassed while off). */
    void settle() noexcept
    {
        state = State::steady;
        gain = 1.0f;
    }

    /** From wherever the fade is, towards the stage's input alone. */
    void fadeOut() noexcept
    {
        if (state == State::steady)
            gain = 1.0f;
        state = State::fadingOut;
    }

    /** From the stage's input alone back to its output. A stage that holds
        a delay line or slow filters is first run unheard for `primeSamples`
        with its new settings, so what it hands back is its answer to the
        signal now playing, not to what it held from long ago (a flanger's
        line still empty would otherwise start with an onset of its own). */
    void fadeIn (int primeSamples = 0) noexcept
    {
        if (state == State::fadingOut || state == State::fadingIn)
        {
            state = State::fadingIn;
            return;
        }
        gain = 0.0f;
        priming = primeLength = std::max (0, primeSamples);
        state = priming > 0 ? State::priming : State::fadingIn;
    }

    /** Before the stage runs a piece: while it primes, its input rises from
        silence over the priming time, so its delay lines and filters fill
        without a step of their own that feedback would carry on. */
    void shapeInput (float* const* channels, int numChannels, int numSamples) const noexcept
    {
        if (state != State::priming)
            return;

        for (int i = 0; i < numSamples; ++i)
        {
            const auto g = std::clamp ((float) (primeLength - priming + i + 1) / (float) primeLength, 0.0f, 1.0f);
            for (int c = 0; c < numChannels; ++c)
                channels[c][i] *= g;
        }
    }

    bool isActive() const noexcept { return state != State::steady; }
    bool isFadingOut() const noexcept { return state == State::fadingOut; }

    /** The fade-out is over: only the input is heard, and the new settings
        may be taken. */
    bool isWaiting() const noexcept { return state == State::waiting; }

    /** wet = dry + gain * (wet - dry), the gain moving one step a sample. */
    void apply (const float* const* dry, float* const* wet, int numChannels, int numSamples) noexcept
    {
        for (int i = 0; i < numSamples; ++i)
        {
            if (state == State::fadingOut)
            {
                gain -= step;
                if (gain <= 0.0f)
                {
                    gain = 0.0f;
                    state = State::waiting;
                }
            }
            else if (state == State::priming)
            {
                if (--priming <= 0)
                    state = State::fadingIn;
            }
            else if (state == State::fadingIn)
            {
                gain += step;
                if (gain >= 1.0f)
                {
                    gain = 1.0f;
                    state = State::steady;
                }
            }

            for (int c = 0; c < numChannels; ++c)
                wet[c][i] = dry[c][i] + gain * (wet[c][i] - dry[c][i]);
        }
    }

private:
    enum class State { steady, fadingOut, waiting, priming, fadingIn };

    State state = State::steady;
    float gain = 1.0f;
    float step = 1.0f;
    int priming = 0, primeLength = 0;
};

/** The settings of a stage that change its sound in a step rather than
    continuously, packed into one word per kind: equal words, nothing to
    fade. */
namespace stagefade
{
constexpr std::uint64_t pack (std::uint64_t word, int value, int bits) noexcept
{
    return (word << bits) | ((std::uint64_t) value & ((1u << bits) - 1u));
}

inline std::uint64_t discreteKey (const dsp::EqSettings& s) noexcept
{
    std::uint64_t key = pack (pack (pack (pack (pack (0, s.on, 1), s.hpOn, 1), s.hpSlope, 4), s.lpOn, 1), s.lpSlope, 4);
    for (const auto& band : s.bands)
        key = pack (pack (key, band.on, 1), band.type, 4);
    return key;
}

inline std::uint64_t discreteKey (const dsp::DistortionSettings& s) noexcept { return pack (pack (pack (0, s.on, 1), s.type, 8), s.autoGain, 1); }
inline std::uint64_t discreteKey (const dsp::WaveShaperSettings& s) noexcept { return pack (pack (0, s.on, 1), s.type, 8); }
inline std::uint64_t discreteKey (const dsp::ClipSettings& s) noexcept { return pack (pack (0, s.on, 1), s.autoGain, 1); }
inline std::uint64_t discreteKey (const dsp::FilterSettings& s) noexcept { return pack (pack (pack (0, s.on, 1), s.type, 8), s.slope, 8); }
inline std::uint64_t discreteKey (const dsp::PhaserSettings& s) noexcept { return pack (pack (0, s.on, 1), s.stagesIndex, 8); }
inline std::uint64_t discreteKey (const dsp::FlangerSettings& s) noexcept { return pack (0, s.on, 1); }
inline std::uint64_t discreteKey (const dsp::ReverbSettings& s) noexcept { return pack (0, s.on, 1); }

/** How long a stage runs unheard after a switch or a type change before it
    fades in: a flanger until its line holds only what is playing now (the
    longest delay its sweep reaches, a few times over), a phaser until its allpass
    sections have settled; the others at once. */
template <typename Settings>
constexpr double primeSeconds (const Settings&) noexcept { return 0.0; }
inline double primeSeconds (const dsp::FlangerSettings& s) noexcept { return 0.004 * (double) std::max (0.1f, s.delayMs) + 0.005; }
inline double primeSeconds (const dsp::PhaserSettings&) noexcept { return 0.01; }
} // namespace stagefade
} // namespace skarn
