/*
 * Tells files apart by device and inode, words system errors for messages, and reads a whole input
 * into memory under a size limit. The reader reports each failure through one local helper, which
 * puts the input's kind and quoted path before the reason.
 */
#include "FileAccess.h"

#include "CommandLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cli
{
std::optional<FileIdentity> identityOf(const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::optional<FileIdentity> identityOf(int descriptor)
{
    struct stat info
    {
    };
    if (::fstat(descriptor, &info) != 0)
        return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

juce::String describeError(int error)
{
    // The system's text, "file too large", reads as a fault of the file; it is the user's limit
    // (ulimit -f) or the file system's.
    if (error == EFBIG)
        return "file size limit reached";
    const juce::String text(std::strerror(error));
    // Only the first letter is lowered, because the text follows a colon in a longer message.
    return text.substring(0, 1).toLowerCase() + text.substring(1);
}

juce::MemoryBlock readInput(const juce::File& file, const juce::String& what, std::size_t maxBytes)
{
    const auto path = file.getFullPathName();
    const auto failWith = [&](const juce::String& reason)
    { fail("cannot read " + what + " " + quoted(path) + ": " + reason); };

    // A pipe opens once something writes into it, as every reader of a named pipe waits.
    const int descriptor = ::open(path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        failWith(describeError(errno));
    // Declared after the open has succeeded, so the destructor has a real descriptor to close on
    // each way out below.
    struct Closer
    {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    struct stat info
    {
    };
    // A folder can be opened for reading, so it is caught here. When fstat itself fails, the read
    // below decides.
    if (::fstat(descriptor, &info) == 0 && S_ISDIR(info.st_mode))
        failWith("it is a folder");

    juce::MemoryBlock bytes;
    std::size_t size = 0;
    char chunk[65536];
    for (;;)
    {
        const auto got = ::read(descriptor, chunk, sizeof chunk);
        // A signal arrived before any byte did; nothing is lost by reading again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            failWith(describeError(errno));
        if (got == 0)
            break;
        // Checked before the append, so the block never exceeds maxBytes. With a limit of 70000, a
        // first chunk of 65536 leaves room for 4464 more bytes; 4465 are refused.
        if (size + static_cast<std::size_t>(got) > maxBytes)
            failWith("it is larger than the " + juce::String(static_cast<juce::int64>(maxBytes)) +
                     " bytes such a file may have");
        bytes.append(chunk, static_cast<std::size_t>(got));
        size += static_cast<std::size_t>(got);
    }
    return bytes;
}
} // namespace cli
