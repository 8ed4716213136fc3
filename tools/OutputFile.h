#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace cli
{
/** Where a command writes its result, as the standard tools treat an output path:

    - "-" is standard output, and a link into the tool's own open descriptors (/dev/stdout,
      /dev/fd/N, a shell's >(...)) is that descriptor: the bytes go into it from where it stands,
      whatever it is (a file, a file opened for appending, a pipe, a socket). A standard descriptor
      that was closed when the tool started is refused;
    - an existing device or named pipe is written straight into (that is how output is discarded
      into /dev/null or handed to another program);
    - a regular file is written beside its target under a hidden temporary name and renamed into
      place by commit(), so a failed or interrupted command leaves an earlier file as it was and no
      partial file behind; the new file keeps the old one's permissions;
    - a symbolic link is written through: the file it leads to is replaced, the link stays;
    - a file the user may not write or replace (another user's file in a sticky folder), a folder, and a file
   that is one of the command's inputs (by identity, however the paths are spelt) are refused before anything
   is written. */
class OutputFile
{
public:
    /** Fails with a clear message when the output cannot be written. */
    OutputFile(const juce::String& path, const juce::Array<juce::File>& inputs);
    ~OutputFile();

    /** The bytes written at the output's start are replaced by these: the final form of what a
        writer will try to go back and complete. Every output is written once from start to end. */
    void setLeadingBytes(const juce::MemoryBlock& bytes) { leading = bytes; }

    /** The stream into the output; whoever writes through it lets go of it before commit(). It
        refuses to go back beyond what it has written and drops what is written again. */
    std::unique_ptr<juce::OutputStream> openStream();

    /** Writes a whole block of bytes. */
    void write(const juce::MemoryBlock& bytes);

    /** Fails with the reason when a write through the stream failed. */
    void checkWritten() const;

    /** Finishes the output: the temporary file is moved into place. Fails when that is not possible. */
    void commit();

    /** Whether the output is the tool's standard output: reports then go to the error stream. */
    bool isStandardOutput() const { return standardOutput; }

    /** The output as messages name it. */
    const juce::String& getName() const { return name; }

private:
    template <typename RefuseInputs> void useDescriptor(int number, const RefuseInputs& refuseInputs);
    void checkReplaceable(const struct stat& file) const;
    void createTemporary(mode_t mode);
    [[noreturn]] void failWith(const juce::String& reason) const;

    juce::String name;
    std::string target;
    std::string temporary;
    int descriptor = -1;
    bool ownsDescriptor = false;
    bool quoteName = false;
    bool standardOutput = false;
    bool committed = false;
    juce::MemoryBlock leading;
    int error = 0;

    JUCE_DECLARE_NON_COPYABLE(OutputFile)
};
} // namespace cli
