#pragma once

#include <juce_core/juce_core.h>

namespace morkhaal::render
{
/** A one-line progress bar on standard error. Shown only when standard
    error is a terminal, so logs and pipes receive nothing but errors. */
class ProgressBar
{
public:
    explicit ProgressBar (bool wanted);

    void start (const juce::String& label);
    void update (juce::int64 done, juce::int64 total);
    void finish();

    bool isShown() const noexcept { return shown; }

private:
    void draw (int percent);

    bool shown;
    juce::String label;
    int lastPercent = -1;
};
} // namespace morkhaal::render
