/*
 * Builds a live spectrum from the plug-in's audio in two steps. First, push mixes each block to
 * mono and writes it into a ring of atomics, then publishes the new write position. Later,
 * readSpectrum copies the ring oldest sample first through a Hann window, runs a magnitude-only
 * FFT, and keeps for each display point the loudest bin in that point's log-spaced band, in dB.
 * The constructor and prepare clear the ring and reset the write position.
 */
#include "DSP/Analyser.h"

#include <algorithm>
#include <cmath>

namespace skarn::dsp
{
namespace
{
// fftSize is a power of two, so ANDing with this mask wraps an index: 2047 + 1 becomes 0.
constexpr int ringMask = Analyser::fftSize - 1;
} // namespace

Analyser::Analyser()
    : fftData ((size_t) (2 * fftSize), 0.0f)
{
    // Hann window scaled to a mean of 1, so a full-scale sine at a bin centre
    // reads a bin magnitude of fftSize / 2 whatever the window.
    juce::dsp::WindowingFunction<float>::fillWindowingTables (window.data(), (size_t) fftSize,
                                                              juce::dsp::WindowingFunction<float>::hann, true);
    clearRing();
}

void Analyser::clearRing() noexcept
{
    for (auto& s : fifo)
        s.store (0.0f, std::memory_order_relaxed);
    writeIndex.store (0, std::memory_order_release);
}

void Analyser::prepare (double newSampleRate) noexcept
{
    if (std::isfinite (newSampleRate) && newSampleRate > 0.0)
        sampleRate.store (newSampleRate, std::memory_order_relaxed);
    clearRing();
}

void Analyser::push (const float* const* channels, int numChannels, int numSamples) noexcept
{
    if (channels == nullptr || numChannels < 1 || numSamples < 1)
        return;

    // Dividing by the channel count gives the mean, so an identical full-scale sine on both
    // channels stays full scale.
    const auto scale = (float) numChannels;
    auto index = writeIndex.load (std::memory_order_relaxed);

    for (int k = 0; k < numSamples; ++k)
    {
        float sum = 0.0f;
        for (int c = 0; c < numChannels; ++c)
            sum += channels[c][k];

        fifo[(size_t) index].store (sum / scale, std::memory_order_relaxed);
        index = (index + 1) & ringMask;
    }

    // Release after every sample store pairs with the acquire in readSpectrum, so a reader sees at
    // least the samples this position covers.
    writeIndex.store (index, std::memory_order_release);
}

Analyser::BinRange Analyser::binRange (int point, double rate) noexcept
{
    // At 44100 Hz a bin spans about 21.5 Hz, so the lowest points floor to bin 0 and are raised to
    // bin 1 below.
    const auto binHz = rate * (1.0 / fftSize);
    constexpr auto ratio = curveHighestHz / curveLowestHz;
    const auto fLo = curveLowestHz * std::pow (ratio, (double) point / numPoints);
    const auto fHi = curveLowestHz * std::pow (ratio, (double) (point + 1) / numPoints);

    // Limits applied in double, so a very low rate cannot overflow the int.
    auto first = std::min (std::floor (fLo / binHz), (double) highestBin);
    // Written negated so that a NaN from a non-finite rate also lands on bin 1.
    if (! (first >= 2.0))
        first = 1.0;
    auto last = std::ceil (fHi / binHz);
    last = std::min (std::max (last, first), (double) highestBin);
    if (! (last >= first))
        last = first;

    return { (int) first, (int) last };
}

void Analyser::readSpectrum (std::vector<float>& out)
{
    out.resize ((size_t) numPoints);

    // The write position is the oldest sample, so the window runs from oldest to newest.
    const auto start = writeIndex.load (std::memory_order_acquire);
    for (int i = 0; i < fftSize; ++i)
        fftData[(size_t) i] = fifo[(size_t) ((start + i) & ringMask)].load (std::memory_order_relaxed) * window[(size_t) i];

    // The upper half is the transform's scratch space and must start at zero.
    std::fill (fftData.begin() + fftSize, fftData.end(), 0.0f);
    fft.performFrequencyOnlyForwardTransform (fftData.data());

    const auto rate = getSampleRate();
    for (int i = 0; i < numPoints; ++i)
    {
        const auto range = binRange (i, rate);
        float peak = 0.0f;
        for (int b = range.first; b <= range.last; ++b)
            peak = std::max (peak, fftData[(size_t) b]);

        // A full-scale sine makes a bin of fftSize / 2 = 1024; 1/512 puts it at +6 dB.
        const auto level = peak * 0.001953125f;
        // A zero level would give minus infinity from log10, so it maps straight to the -100 dB
        // floor.
        out[(size_t) i] = level > 0.0f ? std::max (20.0f * std::log10 (level), -100.0f) : -100.0f;
    }
}
} // namespace skarn::dsp
