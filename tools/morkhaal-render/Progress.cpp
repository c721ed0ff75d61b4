/*
 * Draws a one-line text progress bar on standard error, redrawn in place, and only when that
 * stream is a terminal. start sets the label and draws 0%, update redraws only when the whole
 * percentage changes, and finish completes the bar and ends the line.
 */
#include "Progress.h"

#include <cstdio>
#include <unistd.h>

namespace morkhaal::render
{
namespace
{
constexpr int barWidth = 30;
constexpr int labelWidth = 40;
} // namespace

ProgressBar::ProgressBar (bool wanted) : shown (wanted && isatty (STDERR_FILENO) != 0) {}

void ProgressBar::start (const juce::String& name)
{
    // Long names keep their end, so a 50-character name becomes "..." plus its last 37 characters.
    label = name.length() > labelWidth ? "..." + name.getLastCharacters (labelWidth - 3) : name;
    lastPercent = -1;
    draw (0);
}

void ProgressBar::update (juce::int64 done, juce::int64 total)
{
    const auto percent = total > 0 ? (int) (done * 100 / total) : 100;
    if (percent != lastPercent)
        draw (percent);
}

void ProgressBar::finish()
{
    if (! shown)
        return;
    if (lastPercent != 100)
        draw (100);
    std::fputc ('\n', stderr);
    std::fflush (stderr);
}

void ProgressBar::draw (int percent)
{
    lastPercent = percent;
    if (! shown)
        return;

    const auto filled = percent * barWidth / 100;
    const auto bar = juce::String::repeatedString ("#", filled) + juce::String::repeatedString (" ", barWidth - filled);
    // \r and an erase-to-end-of-line redraw the same line in place.
    std::fprintf (stderr, "\r[%s] %3d%%  %s\033[K", bar.toRawUTF8(), percent, label.toRawUTF8());
    std::fflush (stderr);
}
} // namespace morkhaal::render
