/*
 * Draws a percentage bar on stderr by rewriting one line with carriage returns. Whether stderr is
 * a terminal is asked once, at construction.
 */
#include "Progress.h"

#include <cstdio>
#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#define QS_ISATTY _isatty
#define QS_FILENO _fileno
#else
#include <unistd.h>
#define QS_ISATTY isatty
#define QS_FILENO fileno
#endif

namespace cli
{
namespace
{
constexpr int barWidth = 40;
}

Progress::Progress(juce::int64 totalSamples) : total(totalSamples), enabled(QS_ISATTY(QS_FILENO(stderr)) != 0)
{
}

Progress::~Progress()
{
    // Leaves the line empty for whatever is printed next.
    if (enabled && lastPercent >= 0)
        std::cerr << "\r" << juce::String::repeatedString(" ", barWidth + 8) << "\r" << std::flush;
}

void Progress::update(juce::int64 done)
{
    if (enabled)
        draw(done);
}

void Progress::draw(juce::int64 done)
{
    // A total of 0 counts as complete, which also avoids dividing by zero.
    const int percent = total > 0 ? static_cast<int>(done * 100 / total) : 100;
    // Blocks that leave the whole percent unchanged cost no terminal output.
    if (percent == lastPercent)
        return;
    lastPercent = percent;
    // Rounds down: 37 percent fills 14 of 40 places, leaving 26 dots.
    const int filled = percent * barWidth / 100;
    std::cerr << "\r[" << juce::String::repeatedString("#", filled)
              << juce::String::repeatedString(".", barWidth - filled) << "] "
              << juce::String(percent).paddedLeft(' ', 3) << "%" << std::flush;
}
} // namespace cli
