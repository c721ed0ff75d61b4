#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace skarn::dsp
{
/** Hands a small trivially-copyable record from one writer thread (the audio
    thread) to readers on other threads (the display) without locks.

    The writer never waits. A reader retries while a write is in progress, so
    it always gets one whole record, never a mix of two. Every word is an
    atomic, which keeps the hand-over free of data races in the C++ memory
    model (and clean under ThreadSanitizer).
*/
template <typename T>
class SeqLockSnapshot
{
    static_assert (std::is_trivially_copyable_v<T>, "the record is copied word by word");
    static constexpr size_t numWords = (sizeof (T) + sizeof (std::uint64_t) - 1) / sizeof (std::uint64_t);

public:
    SeqLockSnapshot() noexcept { write (T {}); }
    explicit SeqLockSnapshot (const T& initial) noexcept { write (initial); }

    /** Single writer only. */
    void write (const T& value) noexcept
    {
        std::uint64_t words[numWords] {};
        std::memcpy (words, &value, sizeof (T));

        // Release on every word (instead of a standalone fence, which
        // ThreadSanitizer cannot follow): a reader that sees any new word also
        // sees the odd sequence number stored before it, and retries.
        const auto seq = sequence.load (std::memory_order_relaxed);
        sequence.store (seq + 1, std::memory_order_relaxed);

        for (size_t i = 0; i < numWords; ++i)
            data[i].store (words[i], std::memory_order_release);

        sequence.store (seq + 2, std::memory_order_release);
    }

    /** One attempt, never waiting: false when a write was in progress, in
        which case `out` is left as it was. For the audio thread. */
    bool tryRead (T& out) const noexcept
    {
        std::uint64_t words[numWords] {};
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            return false;

        for (size_t i = 0; i < numWords; ++i)
            words[i] = data[i].load (std::memory_order_acquire);

        if (sequence.load (std::memory_order_relaxed) != before)
            return false;

        std::memcpy (&out, words, sizeof (T));
        return true;
    }

    /** Any thread but the audio thread: retries while a write is in progress. */
    T read() const noexcept
    {
        std::uint64_t words[numWords] {};
        for (;;)
        {
            const auto before = sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;

            // Acquire keeps the second sequence load after the word loads.
            for (size_t i = 0; i < numWords; ++i)
                words[i] = data[i].load (std::memory_order_acquire);

            if (sequence.load (std::memory_order_relaxed) == before)
                break;
        }

        T value;
        std::memcpy (&value, words, sizeof (T));
        return value;
    }

private:
    std::atomic<std::uint32_t> sequence { 0 };
    std::array<std::atomic<std::uint64_t>, numWords> data {};
};
} // namespace skarn::dsp
