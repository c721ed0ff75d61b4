#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace skarn
{
/** One processing order of the stage pool: catalogue positions, EQ 1 first.

    Entries at index `count` and beyond are not part of the chain. The record
    is trivially copyable so the audio thread can read a published copy
    without any locking.
*/
struct ChainOrder
{
    static constexpr int maxStages = 32;

    int count = 0;
    std::array<int, maxStages> stages {};

    bool operator== (const ChainOrder& other) const noexcept;
    bool operator!= (const ChainOrder& other) const noexcept { return ! (*this == other); }
};

/** The chain of a fresh instance: EQ 1, DIST 1, EQ 2, DIST 2, EQ 3,
    SHAPER 1, EQ 4, REVERB 1. */
ChainOrder defaultChainOrder() noexcept;

/** Reads any text as a chain. Tokens are read like C's atoi (so "4x" is 4 and
    an empty or non-numeric token is 0); out-of-range and repeated positions
    are dropped; position 0 is always moved or inserted to the front. The
    result always holds between 1 and 32 entries. */
ChainOrder parseChainOrder (const juce::String& text);

/** Positions joined by single commas: "0,1,2,3,4,5,6,20". */
juce::String chainOrderToText (const ChainOrder& chain);
} // namespace skarn
