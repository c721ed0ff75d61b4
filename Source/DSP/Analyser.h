#pragma once

#include <juce_dsp/juce_dsp.h>

#include "DSP/Designs.h"

#include <array>
#include <atomic>
#include <vector>

namespace skarn::dsp
{
/** Live spectrum of the plug-in's output for the display.

    The audio thread writes a mono mix of every output block into a ring of
    the latest 2048 samples; the reading thread windows and transforms the
    ring on demand and reduces it to 160 log-spaced peak levels in dB. The
    ring is made of relaxed atomics and the write position is published after
    each block, so a read overlapping a block may show part of it but never
    races; the audio thread never waits. */
class Analyser
{
public:
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int numPoints = curvePoints;
    static constexpr int highestBin = fftSize / 2 - 1;   // just below Nyquist

    /** Inclusive range of FFT bins a display point reports. */
    struct BinRange
    {
        int first = 1;
        int last = 1;
    };

    Analyser();

    /** Host sample rate; clears the ring and restarts the write position.
        Not concurrently with push. */
    void prepare (double newSampleRate) noexcept;

    /** Audio thread: writes the mean of the channels, sample by sample. */
    void push (const float* const* channels, int numChannels, int numSamples) noexcept;

    /** 160 levels in dB (floored at -100) for 20 Hz .. 20 kHz. One reading
        thread at a time (it owns the transform's work buffer); never the
        audio thread. */
    void readSpectrum (std::vector<float>& out);

    /** Bins covered by display point `point` (0..159) at the given rate:
        bin 0 (DC) is never used, nothing above bin 1023. */
    static BinRange binRange (int point, double sampleRate) noexcept;

    double getSampleRate() const noexcept { return sampleRate.load (std::memory_order_relaxed); }

private:
    std::atomic<double> sampleRate { 44100.0 };
    juce::dsp::FFT fft { fftOrder };
    std::array<float, fftSize> window {};
    std::array<std::atomic<float>, fftSize> fifo;
    std::atomic<int> writeIndex { 0 };

    // Reader-side work buffer: touched only by readSpectrum.
    std::vector<float> fftData;

    void clearRing() noexcept;
};
} // namespace skarn::dsp
