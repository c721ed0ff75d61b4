#include "DSP/ClipStage.h"
#include "DSP/Designs.h"

#include "Parameters/Params.h"

#include <algorithm>
#include <complex>
#include <math.h>

namespace skarn::dsp
{
namespace
{
// The dB-to-gain conversions stay in single precision, as the gains are
// applied to a single-precision signal. exp10f is a GNU extension; Apple's
// libm spells it __exp10f, elsewhere powf does the same job.
inline float dbToGain (float db) noexcept
{
#if defined (__GLIBC__)
    return exp10f (db / 20.0f);
#elif defined (__APPLE__)
    return __exp10f (db / 20.0f);
#else
    return std::pow (10.0f, db / 20.0f);
#endif
}

/** Everything one sample needs that is fixed for the whole block. */
struct BlockConstants
{
    float inGain, driveGain, bias, compensation, dcCoeff, wet, dry, outGain;
};

/** One channel's filters and memories held in locals for the sample loop, so
    the compiler can keep them in registers: the channel's float states could
    otherwise alias the audio buffer and be reloaded every sample. */
struct Lane
{
    double pTone, qTone, pClip, qClip, pLow, qLow;
    BiquadCoeffs shelf;
    double sTone, sClip, sLow, z1, z2;
    float dcX1, dcY1;
    adaa::FirstOrderMemory curve;

    explicit Lane (const ClipStage::Channel& ch) noexcept
        : pTone (ch.tone.coeff), qTone (1.0 - ch.tone.coeff),
          pClip (ch.clipFilter.coeff), qClip (1.0 - ch.clipFilter.coeff),
          pLow (ch.lowPass.coeff), qLow (1.0 - ch.lowPass.coeff),
          shelf (ch.shelf),
          sTone (ch.tone.state), sClip (ch.clipFilter.state), sLow (ch.lowPass.state),
          z1 (ch.shelfState.s1), z2 (ch.shelfState.s2),
          dcX1 (ch.dcX1), dcY1 (ch.dcY1),
          curve (ch.curve)
    {
    }

    void storeInto (ClipStage::Channel& ch) const noexcept
    {
        ch.tone.state = sTone;
        ch.clipFilter.state = sClip;
        ch.lowPass.state = sLow;
        ch.shelfState.s1 = z1;
        ch.shelfState.s2 = z2;
        ch.dcX1 = dcX1;
        ch.dcY1 = dcY1;
        ch.curve = curve;
    }

    // The sample path is split in three passes over a short chunk, with the
    // clipper alone in the middle: tanhf is a library call that clobbers every
    // vector register, so calling it from the filter loop would spill and
    // reload all of the filter memories around each call. The arithmetic and
    // its order are the same as in one pass, so the output is too.

    /** Gain, drive and the tone high-pass (input minus its one-pole
        low-pass), offset by the bias: what the clipper sees. */
    inline float clipperInput (float x, const BlockConstants& k) noexcept
    {
        const float g = k.inGain * x * k.driveGain;
        const double gd = (double) g;
        sTone = qTone * gd + pTone * sTone;
        const float h = (float) (gd - sTone);
        return h + k.bias;
    }

    /** Everything after the clipper, for clipper output c and dry input x. */
    inline float afterClipper (float c, float x, const BlockConstants& k) noexcept
    {
        // 8 Hz DC blocker: the bias leaves a static offset behind the clipper.
        const float d = k.dcCoeff * dcY1 + (c - dcX1);
        dcX1 = c;
        dcY1 = d;

        const float e = d * k.compensation;
        sClip = qClip * (double) e + pClip * sClip;
        const float w = (float) sClip;

        const float m = x * k.dry + w * k.wet;

        const double md = (double) m;
        const double y = shelf.b0 * md + z1;
        z1 = shelf.b1 * md - shelf.a1 * y + z2;
        z2 = shelf.b2 * md - shelf.a2 * y;
        const float u = (float) y;

        sLow = qLow * (double) u + pLow * sLow;
        return (float) sLow * k.outGain;
    }
};

constexpr int chunkSize = 256;

template <bool Smooth>
inline void clipInPlace (float* v, int n, Lane& lane) noexcept
{
    if constexpr (Smooth)
    {
        const auto curve = [] (double u) { return (double) shape::clip ((float) u); };
        for (int i = 0; i < n; ++i)
            v[i] = (float) adaa::firstOrderStep ((double) v[i], lane.curve, shape::clipIntegral, curve);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            v[i] = shape::clip (v[i]);
    }
}

template <bool Smooth>
void processPair (Lane& a, Lane& b, float* xa, float* xb, int numSamples, const BlockConstants& k) noexcept
{
    float va[chunkSize], vb[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* ia = xa + start;
        auto* ib = xb + start;

        for (int i = 0; i < n; ++i)
        {
            va[i] = a.clipperInput (ia[i], k);
            vb[i] = b.clipperInput (ib[i], k);
        }

        clipInPlace<Smooth> (va, n, a);
        clipInPlace<Smooth> (vb, n, b);

        for (int i = 0; i < n; ++i)
        {
            const auto ya = a.afterClipper (va[i], ia[i], k);
            const auto yb = b.afterClipper (vb[i], ib[i], k);
            ia[i] = ya;
            ib[i] = yb;
        }
    }
}

template <bool Smooth>
void processSingle (Lane& a, float* x, int numSamples, const BlockConstants& k) noexcept
{
    float v[chunkSize];

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const auto n = std::min (chunkSize, numSamples - start);
        auto* io = x + start;

        for (int i = 0; i < n; ++i)
            v[i] = a.clipperInput (io[i], k);

        clipInPlace<Smooth> (v, n, a);

        for (int i = 0; i < n; ++i)
            io[i] = a.afterClipper (v[i], io[i], k);
    }
}
/** The first `count` channels, from sample `offset` on, under one set of constants. */
void processChannels (std::vector<ClipStage::Channel>& channels, float* const* channelData, int count, int offset,
                      int numSamples, const BlockConstants& k, bool antiAliasing) noexcept
{
    int c = 0;

    // Two channels per pass: their recursions are independent, so the CPU can
    // overlap the two dependency chains. Identical channel pointers must run
    // one after the other to keep the in-place result of a channel-by-channel pass.
    for (; c + 1 < count && channelData[c] != channelData[c + 1]; c += 2)
    {
        Lane a (channels[(size_t) c]);
        Lane b (channels[(size_t) c + 1]);
        if (antiAliasing)
            processPair<true> (a, b, channelData[c] + offset, channelData[c + 1] + offset, numSamples, k);
        else
            processPair<false> (a, b, channelData[c] + offset, channelData[c + 1] + offset, numSamples, k);
        a.storeInto (channels[(size_t) c]);
        b.storeInto (channels[(size_t) c + 1]);
    }

    for (; c < count; ++c)
    {
        Lane a (channels[(size_t) c]);
        if (antiAliasing)
            processSingle<true> (a, channelData[c] + offset, numSamples, k);
        else
            processSingle<false> (a, channelData[c] + offset, numSamples, k);
        a.storeInto (channels[(size_t) c]);
    }
}
} // namespace

ClipStage::ClipStage() noexcept
{
    update (settings);
}

void ClipStage::prepare (double newSampleRate, int numChannels)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    channels.assign ((size_t) std::max (0, numChannels), Channel {});
    unsettled = true;
    markDesignsStale();
    update (settings);
    restartGlides();
}

void ClipStage::restartGlides() noexcept
{
    // From a fresh start the next settings given are taken at once, not
    // glided to from the previous rate's or from the construction defaults.
    ramps.setLength (rampLengthAt (sampleRate));
    ramps.primeNext();
    glideStep = redesignStep (rampLengthAt (sampleRate));
}

void ClipStage::reset() noexcept
{
    clearStates();
}

void ClipStage::setProcessingRate (double rate) noexcept
{
    if (! (std::isfinite (rate) && rate > 0.0) || juce::exactlyEqual (rate, sampleRate))
        return;

    sampleRate = rate;
    markDesignsStale();
    clearStates();
    update (settings);
    restartGlides();
}

void ClipStage::markDesignsStale() noexcept
{
    std::fill (std::begin (filtersApplied), std::end (filtersApplied), -1.0f);
    std::fill (std::begin (shelfApplied), std::end (shelfApplied), -1.0e9f);
}

void ClipStage::clearStates() noexcept
{
    for (auto& ch : channels)
    {
        ch.tone.state = ch.clipFilter.state = ch.lowPass.state = 0.0;
        ch.shelfState.reset();
        ch.dcX1 = ch.dcY1 = 0.0f;
        ch.curve = {};
    }
    unsettled = true;
}

void ClipStage::settleOnSilence() noexcept
{
    // The bias puts a constant through the clipper on silence. A DC blocker
    // started from nothing would let it through as a step, which the filters
    // and the stages behind turn into a thump at every start. The clipper's
    // memory and the blocker start where silence leaves them instead; the
    // filters after the blocker keep their silent state.
    constexpr int settleSamples = 4;
    const BlockConstants k { inGain, driveGain, bias, compensation, dcCoeff,
                             settings.mix, 1.0f - settings.mix, outGain };
    for (auto& ch : channels)
    {
        float silence[settleSamples] {};
        Lane lane (ch);
        if (antiAliasing)
            processSingle<true> (lane, silence, settleSamples, k);
        else
            processSingle<false> (lane, silence, settleSamples, k);
        ch.curve = lane.curve;
        ch.dcX1 = lane.dcX1;
        ch.dcY1 = 0.0f;
        ch.tone.state = lane.sTone;
    }
}

double ClipStage::guardedFrequency (float hz) const noexcept
{
    const auto f = (double) hz;
    return f < 1.0 ? 1.0 : std::min (f, 0.49 * sampleRate);
}

double ClipStage::onePoleCoeff (float hz) const noexcept
{
    return std::exp (-juce::MathConstants<double>::twoPi * guardedFrequency (hz) / sampleRate);
}

BiquadCoeffs ClipStage::designShelf (float freqHz, float gainDb) const noexcept
{
    // Cookbook high shelf with a Q of 0.7: gentle enough to act as a
    // "presence" control rather than a resonant boost.
    const auto w0 = juce::MathConstants<double>::twoPi * guardedFrequency (freqHz) / sampleRate;
    const auto cosw = std::cos (w0);
    const auto alpha = std::sin (w0) / 1.4;
    const auto A = std::pow (10.0, (double) gainDb / 40.0);
    return cookbookHighShelf (A, cosw, alpha);
}

void ClipStage::update (const ClipSettings& s) noexcept
{
    settings = s;
    inGain = dbToGain (s.inputDb);
    driveGain = dbToGain (s.driveDb);
    outGain = dbToGain (s.outputDb);
    bias = 0.4f * s.symmetry;

    if (! juce::exactlyEqual (s.toneHz, filtersApplied[0])
        || ! juce::exactlyEqual (s.clipFilterHz, filtersApplied[1])
        || ! juce::exactlyEqual (s.lpFilterHz, filtersApplied[2]))
    {
        filtersApplied[0] = s.toneHz;
        filtersApplied[1] = s.clipFilterHz;
        filtersApplied[2] = s.lpFilterHz;

        const auto pTone = onePoleCoeff (s.toneHz);
        const auto pClip = onePoleCoeff (s.clipFilterHz);
        const auto pLow = onePoleCoeff (s.lpFilterHz);

        for (auto& ch : channels)
        {
            ch.tone.mode = 1;
            ch.tone.coeff = pTone;
            ch.clipFilter.mode = 0;
            ch.clipFilter.coeff = pClip;
            ch.lowPass.mode = 0;
            ch.lowPass.coeff = pLow;
        }
    }

    if (! juce::exactlyEqual (s.shelfFreq, shelfApplied[0]) || ! juce::exactlyEqual (s.shelfGainDb, shelfApplied[1]))
    {
        shelfApplied[0] = s.shelfFreq;
        shelfApplied[1] = s.shelfGainDb;

        const auto shelf = designShelf (s.shelfFreq, s.shelfGainDb);
        for (auto& ch : channels)
            ch.shelf = shelf;
    }

    // Auto gain: a swing of 0.5 above the bias point, before the gains, leaves
    // the clipper as a swing of 0.5, so drive changes the colour, not the level.
    compensation = 1.0f;
    if (s.autoGain)
    {
        const auto swing = std::fabs (shape::clip (0.5f * inGain * driveGain + bias) - shape::clip (bias));
        if (swing > 0.0001f)
            compensation = 0.5f / swing;
    }

    // Pole of the DC blocker, corner at 8 Hz.
    dcCoeff = dcBlockerPole (sampleRate);

    // The gains ahead of the clipper and the auto gain's compensation glide
    // as logarithms: the compensation moves against the other two, and only
    // their logarithms glide so that the product stays between its two ends
    // instead of overshooting them many times over.
    ramps.setTargets ({ std::log (inGain), std::log (driveGain), bias, std::log (compensation), settings.mix, outGain });

    publishDisplay();
}

void ClipStage::publishDisplay() noexcept
{
    DisplayState d;
    d.sampleRate = sampleRate;
    d.hasChannels = ! channels.empty();
    if (d.hasChannels)
    {
        const auto& ch = channels.front();
        d.tone = { ch.tone.mode, ch.tone.coeff, 0.0 };
        d.clipFilter = { ch.clipFilter.mode, ch.clipFilter.coeff, 0.0 };
        d.lowPass = { ch.lowPass.mode, ch.lowPass.coeff, 0.0 };
        d.shelf = ch.shelf;
    }
    d.mix = settings.mix;
    d.inGain = inGain;
    d.driveGain = driveGain;
    d.bias = bias;
    d.compensation = compensation;
    display.write (d);
}

void ClipStage::process (float* const* channelData, int numChannels, int numSamples) noexcept
{
    const auto n = std::min (numChannels, (int) channels.size());
    if (! settings.on || numSamples < 1 || channelData == nullptr || n < 1)
    {
        // Unheard, a glide still ends on time.
        ramps.advance (std::max (0, numSamples));
        return;
    }

    if (unsettled)
    {
        unsettled = false;
        settleOnSilence();
    }

    // Each piece of a glide runs under the values at its end; the last lands
    // on the targets exactly, so a steady setting sounds as it always did.
    int done = 0;
    while (ramps.isRamping() && done < numSamples)
    {
        const auto len = std::min ({ glideStep, numSamples - done, ramps.getRemaining() });
        const auto mix = ramps.valueAfter (rampMix, len);
        const BlockConstants k { std::exp (ramps.valueAfter (rampIn, len)), std::exp (ramps.valueAfter (rampDrive, len)),
                                 ramps.valueAfter (rampBias, len), std::exp (ramps.valueAfter (rampCompensation, len)),
                                 dcCoeff, mix, 1.0f - mix, ramps.valueAfter (rampOut, len) };
        processChannels (channels, channelData, n, done, len, k, antiAliasing);
        ramps.advance (len);
        done += len;
    }

    if (done < numSamples)
    {
        const BlockConstants k { inGain, driveGain, bias, compensation, dcCoeff,
                                 settings.mix, 1.0f - settings.mix, outGain };
        processChannels (channels, channelData, n, done, numSamples - done, k, antiAliasing);
    }
}

float ClipStage::responseDbAt (const DisplayState& d, double freqHz) noexcept
{
    if (! d.hasChannels)
        return 0.0f;

    const auto w = juce::MathConstants<double>::twoPi * freqHz / d.sampleRate;
    const auto zInv = std::polar (1.0, -w);

    const auto onePole = [zInv] (const OnePole& f)
    {
        const auto h = (1.0 - f.coeff) / (1.0 - f.coeff * zInv);
        return f.mode == 1 ? std::abs (1.0 - h) : std::abs (h);
    };

    const auto magnitude = onePole (d.tone) * onePole (d.clipFilter)
                         * d.shelf.magnitudeAt (freqHz, d.sampleRate) * onePole (d.lowPass);

    return toCurveDb (magnitude);
}

float ClipStage::responseDbAt (double freqHz) const noexcept
{
    return responseDbAt (display.read(), freqHz);
}

void ClipStage::readResponseCurve (std::vector<float>& out) const
{
    out.resize ((size_t) numCurvePoints);
    const auto d = display.read();

    for (int i = 0; i < numCurvePoints; ++i)
        out[(size_t) i] = responseDbAt (d, curveFrequency (i, numCurvePoints));
}

//==============================================================================
void ClipParameters::bind (const ParameterLookup& lookup, int instance)
{
    on = lookup (pid::switchId (pid::positionOf (pid::Kind::clip, instance)));
    input = lookup (pid::clip (instance, "input"));
    drive = lookup (pid::clip (instance, "drive"));
    tone = lookup (pid::clip (instance, "tone"));
    symmetry = lookup (pid::clip (instance, "symmetry"));
    clipFilter = lookup (pid::clip (instance, "clipfilter"));
    mix = lookup (pid::clip (instance, "mix"));
    shelfFreq = lookup (pid::clip (instance, "shelffreq"));
    shelfGain = lookup (pid::clip (instance, "shelfgain"));
    lpFilter = lookup (pid::clip (instance, "lpfilter"));
    output = lookup (pid::clip (instance, "output"));
}

ClipSettings ClipParameters::read (bool autoGain) const noexcept
{
    ClipSettings s;
    s.on = readSwitch (on);
    s.inputDb = readParameter (input);
    s.driveDb = juce::jlimit (0.0f, 60.0f, readParameter (drive));
    s.toneHz = readParameter (tone);
    s.symmetry = readPercent (symmetry, -1.0f, 1.0f);
    s.clipFilterHz = readParameter (clipFilter);
    s.mix = readPercent (mix);
    s.shelfFreq = readParameter (shelfFreq);
    s.shelfGainDb = readParameter (shelfGain);
    s.lpFilterHz = readParameter (lpFilter);
    s.outputDb = readParameter (output);
    s.autoGain = autoGain;
    return s;
}
} // namespace skarn::dsp
