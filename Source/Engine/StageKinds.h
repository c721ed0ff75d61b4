#pragma once

#include "DSP/ClipStage.h"
#include "DSP/ClipTransferCurve.h"
#include "DSP/DistortionStage.h"
#include "DSP/EqParameters.h"
#include "DSP/FilterStage.h"
#include "DSP/FlangerStage.h"
#include "DSP/ParametricEQ.h"
#include "DSP/PhaserStage.h"
#include "DSP/ReverbStage.h"
#include "DSP/TransferCurve.h"
#include "DSP/WaveShaperStage.h"
#include "Engine/StageDisplay.h"
#include "Parameters/Params.h"

#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

// Every kind of stage the engine runs, declared once: its stage class, the
// binder that reads its parameters, the settings that pass between them, and
// what the editor's display shows of it. The pool, the processor and the
// editor loop over `StageKinds` instead of naming kinds one by one; what a
// stage class can do beyond processing (an LFO, anti-aliased curves, a block
// size to prepare for) is found from the class itself.
//
// A new kind: its DSP files, its row in the parameter table, a traits
// specialisation here and its entry in StageKinds.
namespace skarn
{
template <pid::Kind K>
struct StageKind;

/** For the stages whose display read returns its points. */
template <typename Points>
void copyCurve (const Points& points, std::vector<float>& out)
{
    out.assign (std::begin (points), std::end (points));
}

template <>
struct StageKind<pid::Kind::eq>
{
    using Stage = dsp::ParametricEQ;
    using Parameters = dsp::EqParameters;
    using Settings = dsp::EqSettings;
    static constexpr bool showsSpectrum = true;
    static constexpr bool showsTransfer = false;
    static void responseCurve (const Stage& s, std::vector<float>& out) { copyCurve (s.readResponseCurve(), out); }
};

template <>
struct StageKind<pid::Kind::distortion>
{
    using Stage = dsp::DistortionStage;
    using Parameters = dsp::DistortionParameters;
    using Settings = dsp::DistortionSettings;
    static constexpr bool showsSpectrum = false;
    static constexpr bool showsTransfer = true;
    static void transferCurve (const Stage& s, std::vector<float>& out) { dsp::distortionTransferCurve (s, out); }
};

template <>
struct StageKind<pid::Kind::shaper>
{
    using Stage = dsp::WaveShaperStage;
    using Parameters = dsp::WaveShaperParameters;
    using Settings = dsp::WaveShaperSettings;
    static constexpr bool showsSpectrum = false;
    static constexpr bool showsTransfer = true;
    static void transferCurve (const Stage& s, std::vector<float>& out) { dsp::shaperTransferCurve (s, out); }
};

template <>
struct StageKind<pid::Kind::reverb>
{
    using Stage = dsp::ReverbStage;
    using Parameters = dsp::ReverbParameters;
    using Settings = dsp::ReverbSettings;
    static constexpr bool showsSpectrum = true;
    static constexpr bool showsTransfer = false;

    /** How long it rings on after its input stops, for the host. */
    static double tailSeconds (const Settings& s) noexcept
    {
        return s.on ? (double) s.decay + 0.001 * (double) s.predelayMs : 0.0;
    }
};

template <>
struct StageKind<pid::Kind::phaser>
{
    using Stage = dsp::PhaserStage;
    using Parameters = dsp::PhaserParameters;
    using Settings = dsp::PhaserSettings;
    static constexpr bool showsSpectrum = false;
    static constexpr bool showsTransfer = true; // a straight line: it bends no level
};

template <>
struct StageKind<pid::Kind::flanger>
{
    using Stage = dsp::FlangerStage;
    using Parameters = dsp::FlangerParameters;
    using Settings = dsp::FlangerSettings;
    static constexpr bool showsSpectrum = false;
    static constexpr bool showsTransfer = true; // a straight line: it bends no level
};

template <>
struct StageKind<pid::Kind::filter>
{
    using Stage = dsp::FilterStage;
    using Parameters = dsp::FilterParameters;
    using Settings = dsp::FilterSettings;
    static constexpr bool showsSpectrum = true;
    static constexpr bool showsTransfer = false;
    static void responseCurve (const Stage& s, std::vector<float>& out) { copyCurve (s.readResponseCurve(), out); }
};

template <>
struct StageKind<pid::Kind::clip>
{
    using Stage = dsp::ClipStage;
    using Parameters = dsp::ClipParameters;
    using Settings = dsp::ClipSettings;
    static constexpr bool showsSpectrum = true;
    static constexpr bool showsTransfer = true;
    static void responseCurve (const Stage& s, std::vector<float>& out) { s.readResponseCurve (out); }
    static void transferCurve (const Stage& s, std::vector<float>& out) { dsp::clipTransferCurve (s, out); }
};

//==============================================================================
template <pid::Kind... Kinds>
struct KindList
{
    static constexpr std::size_t size = sizeof... (Kinds);
};

/** The registry, in the order of pid::Kind. */
using StageKinds = KindList<pid::Kind::eq, pid::Kind::distortion, pid::Kind::shaper, pid::Kind::reverb,
                            pid::Kind::phaser, pid::Kind::flanger, pid::Kind::filter, pid::Kind::clip>;

static_assert (StageKinds::size == static_cast<std::size_t> (pid::Kind::none), "every kind is registered");

/** Calls f (std::integral_constant<pid::Kind, K>{}) for every registered kind. */
template <typename F, pid::Kind... Kinds>
constexpr void forEachKind (KindList<Kinds...>, F&& f)
{
    (f (std::integral_constant<pid::Kind, Kinds> {}), ...);
}

template <typename F>
constexpr void forEachKind (F&& f)
{
    forEachKind (StageKinds {}, std::forward<F> (f));
}

/** Calls f with the registered kind `kind` as a compile-time constant;
    nothing for Kind::none. */
template <typename F>
constexpr void withKind (pid::Kind kind, F&& f)
{
    forEachKind ([&] (auto k)
    {
        if (k.value == kind)
            f (k);
    });
}

//==============================================================================
// What a stage class offers beyond update, process and reset.
namespace kindtraits
{
    template <typename Stage, typename = void>
    struct PreparesForBlockSize : std::false_type {};
    template <typename Stage>
    struct PreparesForBlockSize<Stage, std::void_t<decltype (std::declval<Stage&>().prepare (0.0, 0, 0))>> : std::true_type {};

    template <typename Stage, typename = void>
    struct HasLfo : std::false_type {};
    template <typename Stage>
    struct HasLfo<Stage, std::void_t<decltype (std::declval<Stage&>().alignLfo (0.0))>> : std::true_type {};

    template <typename Stage, typename = void>
    struct AntiAliases : std::false_type {};
    template <typename Stage>
    struct AntiAliases<Stage, std::void_t<decltype (std::declval<Stage&>().setAntiAliasing (true))>> : std::true_type {};

    template <typename Parameters, typename = void>
    struct ReadsAutoGain : std::false_type {};
    template <typename Parameters>
    struct ReadsAutoGain<Parameters, std::void_t<decltype (std::declval<const Parameters&>().read (true))>> : std::true_type {};

    template <typename Kind, typename = void>
    struct HasResponseCurve : std::false_type {};
    template <typename Kind>
    struct HasResponseCurve<Kind, std::void_t<decltype (&Kind::responseCurve)>> : std::true_type {};

    template <typename Kind, typename = void>
    struct HasTail : std::false_type {};
    template <typename Kind>
    struct HasTail<Kind, std::void_t<decltype (&Kind::tailSeconds)>> : std::true_type {};

    template <typename Kind, typename = void>
    struct HasTransferCurve : std::false_type {};
    template <typename Kind>
    struct HasTransferCurve<Kind, std::void_t<decltype (&Kind::transferCurve)>> : std::true_type {};
} // namespace kindtraits

template <pid::Kind K>
constexpr StageDisplay displayOfKind() noexcept
{
    using Traits = StageKind<K>;
    return { Traits::showsSpectrum, kindtraits::HasResponseCurve<Traits>::value, Traits::showsTransfer };
}
} // namespace skarn
