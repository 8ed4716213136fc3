#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>
#include <sys/types.h>

namespace cli
{
/** Which file a path leads to, whatever it is called: two paths name the same file exactly when
    their identities are equal. Symbolic links are followed. */
struct FileIdentity
{
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(const FileIdentity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

/** The identity of the file at a path; empty when there is none. */
std::optional<FileIdentity> identityOf(const juce::File& file);

/** The identity of the file behind a descriptor, such as standard output; empty when it is closed. */
std::optional<FileIdentity> identityOf(int descriptor);

/** Reads a whole input, a regular file, a pipe or a device alike, reading no more than maxBytes + 1
    so that an endless or oversized input is refused without filling the memory. Fails with
    "cannot read <what> "PATH": <reason>". */
juce::MemoryBlock readInput(const juce::File& file, const juce::String& what, std::size_t maxBytes);

/** The text of an errno value, as a message fragment: "permission denied". */
juce::String describeError(int error);
} // namespace cli
