#pragma once

#include "Engine/ChainOrder.h"

#include <algorithm>

namespace skarn
{
/** Hands the audio thread over from one chain to the next without a click.

    The stages are shared between the old and the new order (a moved stage
    is both), so the two cannot run side by side for a crossfade. Instead
    the wet signal fades out under the old chain, the new chain takes over
    at silence and fades in; a change that arrives mid-fade turns the fade
    round from wherever it is. Each fade lasts a few milliseconds.

    Audio thread only; no allocation. */
class ChainFade
{
public:
    static constexpr double fadeSeconds = 0.004;

    /** How long a new order runs unheard at silence before it fades in: a
        stage that moved meets another signal than the one its filters and
        lines hold, and settles on it first. */
    static constexpr double primeSeconds = 0.015;

    /** Fade length at a processing rate; a running fade is kept in step. */
    void setProcessingRate (double rate) noexcept
    {
        const auto newLength = std::max (1, (int) (fadeSeconds * rate + 0.5));
        position = (int) ((long long) position * newLength / length);
        length = newLength;
        primeLength = std::max (0, (int) (primeSeconds * rate + 0.5));
    }

    /** Overrides the priming time, in samples (0: none). */
    void setPrimeLength (int samples) noexcept { primeLength = std::max (0, samples); }

    /** Runs `chain` from now on, at full level (after a preparation). */
    void jumpTo (const ChainOrder& chain) noexcept
    {
        running = pending = chain;
        phase = Phase::steady;
        position = 0;
        dipping = false;
        silenceHeld = false;
    }

    /** Fades the wet signal out and in again even if the chain stays: a whole
        setting is changing. The caller keeps the stages' old settings while
        holdsSettings() says so; the rest of the block in which the fade-out
        ends is silent, and the next block, with the new settings in place,
        fades in whichever chain is latest by then. */
    void dip() noexcept
    {
        switch (phase)
        {
            case Phase::steady:   start (Phase::fadingOut, running, 0); break;
            case Phase::fadingIn: start (Phase::fadingOut, running, length - position); break;
            case Phase::priming:  phase = Phase::silent; dipping = true; return;
            case Phase::fadingOut:
            case Phase::silent:   break;
        }
        dipping = phase == Phase::fadingOut;
    }

    /** The stages keep their old settings: a dip is still fading them out. */
    bool holdsSettings() const noexcept { return dipping && phase == Phase::fadingOut; }

    /** While set, a dip that has reached silence stays there instead of
        fading in: a whole setting is still being written. */
    void holdSilence (bool hold) noexcept { silenceHeld = hold; }

    /** The wet signal is silent at the start of the next block: a dip has
        reached the bottom and the next block fades in. */
    bool isSilent() const noexcept { return phase == Phase::silent || phase == Phase::priming; }

    /** The chain the audio thread should run; a fade starts when it is new. */
    void offer (const ChainOrder& latest) noexcept
    {
        switch (phase)
        {
            case Phase::steady:
                if (latest != running)
                    start (Phase::fadingOut, latest, 0);
                break;

            case Phase::fadingOut:
                // Back to the chain that is still running: fade it in again,
                // unless a dip is waiting for silence.
                if (latest == running && ! dipping)
                    start (Phase::fadingIn, latest, length - position);
                else
                    pending = latest;
                break;

            case Phase::silent:
                pending = latest;
                break;

            case Phase::priming:
                // Nothing of it is heard yet: the newest order primes instead.
                if (latest != running)
                    startPriming (latest);
                break;

            case Phase::fadingIn:
                if (latest != running)
                    start (Phase::fadingOut, latest, length - position);
                break;
        }
    }

    const ChainOrder& getRunning() const noexcept { return running; }
    const ChainOrder& getPending() const noexcept { return pending; }
    bool isFading() const noexcept { return phase != Phase::steady; }

    /** Runs the block through the chain(s), in as many pieces as the fades
        need. run (chain, channels, numChannels, numSamples) processes one
        piece in place. */
    template <typename RunChain>
    void process (float* const* channels, int numChannels, int numSamples, RunChain&& run) noexcept
    {
        constexpr int maxChannels = 8;
        numChannels = std::min (numChannels, maxChannels);

        // A dip that reaches silence in this block (even at its very start,
        // as when a fade-in was turned round before it had begun) stays
        // silent to the block's end: the settings it waits for come with
        // the next block.
        bool silencedHere = false;

        for (int done = 0; done < numSamples;)
        {
            float* piece[maxChannels] {};
            for (int c = 0; c < numChannels; ++c)
                piece[c] = channels[c] + done;

            if (phase == Phase::steady)
            {
                run (running, piece, numChannels, numSamples - done);
                return;
            }

            if (phase == Phase::silent)
            {
                if (silencedHere || silenceHeld)
                {
                    // The dip reached silence inside this block; the new
                    // settings come with the next one. The stages still run,
                    // unheard, so that every sample passes some chain.
                    run (running, piece, numChannels, numSamples - done);
                    for (int c = 0; c < numChannels; ++c)
                        std::fill (piece[c], piece[c] + (numSamples - done), 0.0f);
                    return;
                }
                dipping = false;
                startPriming (pending);
            }

            if (phase == Phase::priming)
            {
                const auto n = std::min (numSamples - done, primeRemaining);
                run (running, piece, numChannels, n);
                for (int c = 0; c < numChannels; ++c)
                    std::fill (piece[c], piece[c] + n, 0.0f);
                primeRemaining -= n;
                done += n;
                if (primeRemaining <= 0)
                    start (Phase::fadingIn, running, 0);
                continue;
            }

            const auto n = std::min (numSamples - done, length - position);
            run (running, piece, numChannels, n);

            const auto scale = 1.0f / (float) length;
            for (int i = 0; i < n; ++i)
            {
                const auto t = (float) (position + i + 1) * scale;
                const auto gain = phase == Phase::fadingOut ? 1.0f - t : t;
                for (int c = 0; c < numChannels; ++c)
                    piece[c][i] *= gain;
            }

            position += n;
            done += n;

            if (position >= length)
            {
                if (phase == Phase::fadingOut && dipping)
                {
                    phase = Phase::silent;
                    silencedHere = true;
                }
                else if (phase == Phase::fadingOut)
                    startPriming (pending);
                else
                    phase = Phase::steady;
                running = pending;
            }
        }
    }

private:
    enum class Phase { steady, fadingOut, silent, priming, fadingIn };

    /** The new order runs unheard for the priming time, then fades in. */
    void startPriming (const ChainOrder& next) noexcept
    {
        running = pending = next;
        position = 0;
        primeRemaining = primeLength;
        phase = primeRemaining > 0 ? Phase::priming : Phase::fadingIn;
    }

    void start (Phase newPhase, const ChainOrder& next, int newPosition) noexcept
    {
        phase = newPhase;
        pending = next;
        position = std::clamp (newPosition, 0, length);
        if (newPhase == Phase::fadingIn)
            running = next;
    }

    ChainOrder running, pending;
    Phase phase = Phase::steady;
    int length = 1;
    int position = 0;
    int primeLength = 0, primeRemaining = 0;
    bool dipping = false;
    bool silenceHeld = false;
};
} // namespace skarn
