#include "Engine/ChainOrder.h"

#include <algorithm>

namespace skarn
{
namespace
{
    // Reads a token the way C's atoi does (optional sign, then leading digits,
    // 0 when there are none) but saturates instead of overflowing, so a long
    // run of digits is simply out of range.
    int readPosition (juce::String::CharPointerType p) noexcept
    {
        bool negative = false;
        if (*p == '+' || *p == '-')
            negative = (p.getAndAdvance() == '-');

        long long value = 0;
        while (p.isDigit() && value <= 1000)
            value = value * 10 + (p.getAndAdvance() - '0');

        return (int) (negative ? -value : value);
    }
} // namespace

bool ChainOrder::operator== (const ChainOrder& other) const noexcept
{
    return count == other.count
        && std::equal (stages.begin(), stages.begin() + count, other.stages.begin());
}

ChainOrder defaultChainOrder() noexcept
{
    static constexpr int positions[] { 0, 1, 2, 3, 4, 5, 6, 20 };

    ChainOrder chain;
    for (auto p : positions)
        chain.stages[(size_t) chain.count++] = p;
    return chain;
}

ChainOrder parseChainOrder (const juce::String& text)
{
    ChainOrder kept;
    std::array<bool, ChainOrder::maxStages> seen {};

    if (text.isNotEmpty())
    {
        // Not StringArray::addTokens: empty tokens between commas must survive,
        // because each one reads as position 0.
        int start = 0;
        for (;;)
        {
            const auto comma = text.indexOfChar (start, ',');
            const auto token = text.substring (start, comma < 0 ? text.length() : comma).trim();
            const auto value = readPosition (token.getCharPointer());

            if (value >= 0 && value < ChainOrder::maxStages && ! seen[(size_t) value])
            {
                seen[(size_t) value] = true;
                kept.stages[(size_t) kept.count++] = value;
            }

            if (comma < 0)
                break;
            start = comma + 1;
        }
    }

    // EQ 1 always runs first: rotate it to the front, or make room for it.
    auto* begin = kept.stages.data();
    auto* end = begin + kept.count;
    if (auto* zero = std::find (begin, end, 0); zero != end)
    {
        std::rotate (begin, zero, zero + 1);
    }
    else
    {
        std::copy_backward (begin, end, end + 1);
        kept.stages[0] = 0;
        ++kept.count;
    }

    return kept;
}

juce::String chainOrderToText (const ChainOrder& chain)
{
    juce::String text;
    for (int i = 0; i < chain.count; ++i)
    {
        if (i > 0)
            text << ',';
        text << chain.stages[(size_t) i];
    }
    return text;
}
} // namespace skarn
