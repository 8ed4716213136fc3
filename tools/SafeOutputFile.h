#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace cli
{
/** An output written beside its target under a temporary name and renamed into place by commit(),
    so that a failed or interrupted command never leaves a partial file where the user looks.
    Without commit() the temporary file is removed. */
class SafeOutputFile
{
public:
    /** Fails with a clear message when the target's folder cannot take the file. */
    explicit SafeOutputFile(const juce::File& target);

    /** The stream to the temporary file; whoever writes through it must let go of it before commit(). */
    std::unique_ptr<juce::FileOutputStream> openStream();

    /** Writes a whole block of bytes. */
    void write(const juce::MemoryBlock& bytes);

    /** Moves the finished file into place; fails when that is not possible. */
    void commit();

    const juce::File& getTarget() const { return target; }

private:
    juce::File target;
    juce::TemporaryFile temporary;

    JUCE_DECLARE_NON_COPYABLE(SafeOutputFile)
};
} // namespace cli
