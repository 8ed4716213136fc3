#pragma once

#include <juce_core/juce_core.h>

namespace cli
{
/** A progress bar on stderr. It draws only when stderr is a terminal, so logs and pipes stay clean. */
class Progress
{
public:
    explicit Progress(juce::int64 total);
    ~Progress();

    void update(juce::int64 done);

private:
    void draw(juce::int64 done);

    const juce::int64 total;
    const bool enabled;
    int lastPercent = -1;

    JUCE_DECLARE_NON_COPYABLE(Progress)
};
} // namespace cli
