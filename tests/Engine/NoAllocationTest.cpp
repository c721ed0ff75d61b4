// Counts heap allocations made by the calling thread while processing, by
// replacing the global allocation functions for this test binary.

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local int allocations = 0;

void* allocate (std::size_t size)
{
    if (counting)
        ++allocations;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

using namespace morkhaal::test;

namespace
{
int allocationsDuring (MorkhaalAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    allocations = 0;
    counting = true;
    p.processBlock (buffer, midi);
    counting = false;
    return allocations;
}
} // namespace

TEST (NoAllocation, ProcessingAllocatesNothingAcrossSettingsAndChains)
{
    MorkhaalAudioProcessor p;
    setParam (p, skarn::pid::switchId (20), 1.0f);
    setParam (p, skarn::pid::switchId (21), 1.0f);
    p.prepareToPlay (48000.0, 512);

    // Every stage of the pool in the chain, then a few changes between blocks
    // that the audio thread must absorb without allocating.
    juce::StringArray all;
    for (int s = 0; s < skarn::pid::numStages; ++s)
        all.add (juce::String (s));
    p.setChainOrder (all.joinIntoString (","));

    juce::AudioBuffer<float> buffer (2, 512);
    const auto changes = std::vector<std::function<void()>> {
        [] {},
        [&] { setParam (p, skarn::pid::oversample, 3.0f); },
        [&] { setParam (p, skarn::pid::oversample, 0.0f); },
        [&] { setParam (p, skarn::pid::oversample, 1.0f); },
        [&] { setParam (p, skarn::pid::inputGain, 12.0f); setParam (p, skarn::pid::dryWet, 30.0f); },
        [&] { p.setChainOrder ("5,1,0"); },
        [&] { p.setChainOrder (all.joinIntoString (",")); },
        // A whole setting at once: the dip it is taken under, twice in a row.
        [&] { p.getAbSlots().show (1); setParam (p, skarn::pid::oversample, 2.0f); p.setChainOrder ("0,1"); },
        [&] { p.getAbSlots().show (0); p.getEditHistory().undo(); },
        // The offline option pads the realtime output, and switches the
        // oversampling when the host goes offline without preparing again.
        [&] { p.offlineQuality = true; },
        [&] { p.setNonRealtime (true); },
        [&] { p.setNonRealtime (false); setParam (p, skarn::pid::oversample, 0.0f); },
        [&] { p.offlineQuality = false; },
        // The anti-aliased curves off and on again (they start on), at 4x,
        // where the latency they add changes the reported figure.
        [&] { setParam (p, skarn::pid::oversample, 2.0f); p.antiAliasing = false; },
        [&] { p.antiAliasing = true; },
    };

    for (size_t i = 0; i < changes.size(); ++i)
    {
        changes[i]();
        for (int block = 0; block < 3; ++block)
        {
            fillSine (buffer, 0.8f, 100.0, 48000.0, block * 512);
            EXPECT_EQ (allocationsDuring (p, buffer), 0) << "after change " << i;
        }
    }

    // Host automation of a macro knob arrives on the audio thread.
    for (const auto* id : { skarn::pid::macroCrunch, skarn::pid::macroSpace })
    {
        auto* param = p.parameters.getParameter (id);
        for (const float v : { 0.8f, 0.7f, 0.9f })
        {
            allocations = 0;
            counting = true;
            param->setValueNotifyingHost (v);
            counting = false;
            EXPECT_EQ (allocations, 0) << "moving " << id << " to " << v;
        }
    }

    // Shorter blocks and a block longer than announced.
    juce::AudioBuffer<float> shortBuffer (2, 17), longBuffer (2, 2000);
    shortBuffer.clear();
    longBuffer.clear();
    EXPECT_EQ (allocationsDuring (p, shortBuffer), 0);
    EXPECT_EQ (allocationsDuring (p, longBuffer), 0);
}
