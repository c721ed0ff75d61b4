#include "DSP/Analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using skarn::dsp::Analyser;

namespace
{
constexpr double twoPi = 6.283185307179586;

/** Feeds `numSamples` of a sine at the centre of `bin`, in blocks of 512, on
    every channel with the given per-channel signs (-1 for anti-phase). */
void feedBinCentreSine (Analyser& a, double rate, int bin, int numSamples, std::vector<float> signs, int start = 0)
{
    const auto numChannels = signs.size();
    std::vector<std::vector<float>> data (numChannels, std::vector<float> (512));
    std::vector<const float*> pointers;
    for (auto& ch : data)
        pointers.push_back (ch.data());

    const auto hz = bin * rate / Analyser::fftSize;
    for (int done = 0; done < numSamples; done += 512)
    {
        const auto n = std::min (512, numSamples - done);
        for (size_t c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                data[c][(size_t) i] = signs[c] * (float) std::sin (twoPi * hz * (start + done + i) / rate);
        a.push (pointers.data(), (int) numChannels, n);
    }
}

std::vector<float> spectrumOf (Analyser& a)
{
    std::vector<float> out;
    a.readSpectrum (out);
    return out;
}

int pointReporting (int bin, double rate)
{
    for (int i = 0; i < Analyser::numPoints; ++i)
    {
        const auto r = Analyser::binRange (i, rate);
        if (r.first <= bin && bin <= r.last)
            return i;
    }
    return -1;
}

float peakOf (const std::vector<float>& v) { return *std::max_element (v.begin(), v.end()); }
} // namespace

TEST (AnalyserTest, SilenceReadsTheFloorEverywhere)
{
    Analyser a;
    auto out = spectrumOf (a);
    ASSERT_EQ (out.size(), 160u);
    for (const auto v : out)
        EXPECT_EQ (v, -100.0f);

    // Preparation forgets what was playing.
    feedBinCentreSine (a, 44100.0, 100, 4096, { 1.0f, 1.0f });
    a.prepare (48000.0);
    EXPECT_EQ (a.getSampleRate(), 48000.0);
    for (const auto v : spectrumOf (a))
        EXPECT_EQ (v, -100.0f);
}

TEST (AnalyserTest, FullScaleBinCentreSineReadsSixDecibels)
{
    struct Case { double rate; int bin; std::vector<float> signs; };
    const Case cases[] = {
        { 44100.0, 100, { 1.0f, 1.0f } },   // stereo: the mean of equal channels
        { 44100.0, 100, { 1.0f } },         // mono: the channel itself
        { 48000.0, 400, { 1.0f, 1.0f } },
        { 44100.0, 1, { 1.0f, 1.0f } },     // the lowest bin ever reported, at point 0
        { 44100.0, 929, { 1.0f, 1.0f } },   // the top of point 159
    };

    for (const auto& c : cases)
    {
        Analyser a;
        a.prepare (c.rate);
        feedBinCentreSine (a, c.rate, c.bin, 2048, c.signs);
        const auto out = spectrumOf (a);
        const auto point = pointReporting (c.bin, c.rate);
        ASSERT_GE (point, 0);
        EXPECT_NEAR (out[(size_t) point], 20.0f * std::log10 (2.0f), 0.05f) << "bin " << c.bin;
        EXPECT_NEAR (peakOf (out), out[(size_t) point], 1.0e-4f) << "bin " << c.bin;
    }

    // Far from the tone the window keeps the floor low.
    Analyser a;
    feedBinCentreSine (a, 44100.0, 400, 2048, { 1.0f, 1.0f });
    EXPECT_LT (spectrumOf (a)[0], -60.0f);
}

TEST (AnalyserTest, AntiPhaseChannelsCancel)
{
    Analyser a;
    feedBinCentreSine (a, 44100.0, 100, 2048, { 1.0f, -1.0f });
    for (const auto v : spectrumOf (a))
        EXPECT_EQ (v, -100.0f);
}

TEST (AnalyserTest, RingFillsInAfterPreparation)
{
    Analyser a;
    a.prepare (44100.0);
    feedBinCentreSine (a, 44100.0, 100, 1024, { 1.0f });
    const auto half = peakOf (spectrumOf (a));
    EXPECT_GT (half, -20.0f);
    EXPECT_LT (half, 5.0f);

    feedBinCentreSine (a, 44100.0, 100, 1024, { 1.0f }, 1024);
    EXPECT_NEAR (peakOf (spectrumOf (a)), 6.02f, 0.05f);

    // Blocks with nothing in them are not fed.
    a.push (nullptr, 0, 512);
    std::vector<float> none;
    const float* p = none.data();
    a.push (&p, 1, 0);
    EXPECT_NEAR (peakOf (spectrumOf (a)), 6.02f, 0.05f);
}

TEST (AnalyserTest, PointsMapToBinRanges)
{
    struct Case { double rate; int point; int first; int last; };
    const Case cases[] = {
        { 44100.0, 0, 1, 1 },          // 20.0..20.9 Hz floors to bin 0, which is never shown
        { 44100.0, 159, 889, 929 },    // 19155 Hz .. 20 kHz
        { 32000.0, 159, 1023, 1023 },  // past Nyquist: held at the last bin below it
    };
    for (const auto& c : cases)
    {
        const auto r = Analyser::binRange (c.point, c.rate);
        EXPECT_EQ (r.first, c.first) << c.rate << " point " << c.point;
        EXPECT_EQ (r.last, c.last) << c.rate << " point " << c.point;
    }

    // Every point of every rate stays within bins 1..1023, ranges ordered.
    for (const double rate : { 8000.0, 32000.0, 44100.0, 192000.0 })
    {
        int limited = 0;
        for (int i = 0; i < Analyser::numPoints; ++i)
        {
            const auto r = Analyser::binRange (i, rate);
            EXPECT_GE (r.first, 1);
            EXPECT_LE (r.first, r.last);
            EXPECT_LE (r.last, 1023);
            limited += r.last == 1023 ? 1 : 0;
        }
        if (rate <= 32000.0)
        {
            EXPECT_GT (limited, 1) << rate;
        }
    }

    // At 32 kHz a tone in the last bin shows in the limited top points.
    Analyser a;
    a.prepare (32000.0);
    feedBinCentreSine (a, 32000.0, 1023, 2048, { 1.0f });
    EXPECT_NEAR (spectrumOf (a).back(), 6.02f, 0.1f);
}

// The spectrum is read on one thread while the audio thread keeps feeding.
TEST (AnalyserTest, ReadingRunsBesideTheFeed)
{
    Analyser a;
    a.prepare (48000.0);
    std::atomic<bool> done { false };
    std::atomic<bool> badValue { false };

    std::thread reader ([&]
    {
        std::vector<float> out;
        while (! done.load())
        {
            a.readSpectrum (out);
            for (const auto v : out)
                if (! std::isfinite (v) || v < -100.0f || v > 20.0f)
                    badValue = true;
        }
    });

    std::mt19937 rng (5);
    std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
    std::vector<float> left (256), right (256);
    const float* pointers[] = { left.data(), right.data() };
    for (int block = 0; block < 4000; ++block)
    {
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = dist (rng);
            right[i] = dist (rng);
        }
        a.push (pointers, 2, 256);
    }

    done = true;
    reader.join();
    EXPECT_FALSE (badValue.load());
}
