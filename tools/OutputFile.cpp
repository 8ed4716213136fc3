#include "OutputFile.h"

#include "CommandLine.h"
#include "FileAccess.h"
#include "Interruption.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cli
{
namespace
{
/** Writes all bytes, going on after partial writes and interruptions; false with errno set on failure. */
bool writeAll(int descriptor, const char* bytes, std::size_t count)
{
    while (count > 0)
    {
        const auto written = ::write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
    return true;
}

/** The path a chain of symbolic links ends in, which may not exist yet. A loop is left for the caller
    to find, as the system reports it. */
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {
        };
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::vector<char> link(PATH_MAX + 1);
        const auto length = ::readlink(path.c_str(), link.data(), PATH_MAX);
        if (length < 0)
            return path;
        std::string next(link.data(), static_cast<std::size_t>(length));
        if (next.empty() || next.front() != '/')
            next = path.substr(0, path.rfind('/') + 1) + next;
        path = next;
    }
    return path;
}

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/** A stream into a descriptor. One that cannot be rewound drops whatever is written again over bytes
    already sent, and sends its leading bytes in place of the first ones written. */
class DescriptorStream final : public juce::OutputStream
{
public:
    DescriptorStream(int fileDescriptor, bool canRewind, const juce::MemoryBlock& leadingBytes,
                     int& errorSlot)
        : descriptor(fileDescriptor), rewindable(canRewind), leading(leadingBytes), error(errorSlot)
    {
        if (rewindable)
            position = end = std::max<juce::int64>(0, ::lseek(descriptor, 0, SEEK_CUR));
    }

    void flush() override {}

    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        if (rewindable)
        {
            if (::lseek(descriptor, newPosition, SEEK_SET) < 0)
                return fail();
            position = newPosition;
            return true;
        }
        if (newPosition < 0 || newPosition > end)
            return false;
        position = newPosition;
        return true;
    }

    bool write(const void* data, std::size_t count) override
    {
        const auto* bytes = static_cast<const char*>(data);
        if (!rewindable)
        {
            const auto dropped = static_cast<std::size_t>(
                std::clamp<juce::int64>(end - position, 0, static_cast<juce::int64>(count)));
            bytes += dropped;
            count -= dropped;
            position += static_cast<juce::int64>(dropped);

            const auto leadingSize = static_cast<juce::int64>(leading.getSize());
            if (count > 0 && position < leadingSize)
            {
                const auto replaced = static_cast<std::size_t>(
                    std::min<juce::int64>(leadingSize - position, static_cast<juce::int64>(count)));
                if (!writeAll(descriptor, static_cast<const char*>(leading.getData()) + position, replaced))
                    return fail();
                bytes += replaced;
                count -= replaced;
                position += static_cast<juce::int64>(replaced);
            }
        }
        if (!writeAll(descriptor, bytes, count))
            return fail();
        position += static_cast<juce::int64>(count);
        end = std::max(end, position);
        return true;
    }

private:
    bool fail()
    {
        error = errno;
        return false;
    }

    const int descriptor;
    const bool rewindable;
    const juce::MemoryBlock& leading;
    int& error;
    juce::int64 position = 0;
    juce::int64 end = 0;
};
} // namespace

OutputFile::OutputFile(const juce::String& path, const juce::Array<juce::File>& inputs)
{
    const auto refuseInputs = [&](const FileIdentity& identity)
    {
        for (const auto& input : inputs)
            if (identityOf(input) == identity)
                failWith("it is the input file " + quoted(input.getFullPathName()));
    };

    if (path == "-")
    {
        name = "standard output";
        standardOutput = true;
        descriptor = STDOUT_FILENO;
        struct stat info
        {
        };
        if (::fstat(descriptor, &info) != 0)
            failWith("it is closed");
        refuseInputs({info.st_dev, info.st_ino});
        rewindable = S_ISREG(info.st_mode) && ::lseek(descriptor, 0, SEEK_CUR) >= 0;
        return;
    }

    name = resolveFile(path).getFullPathName();
    target = followLinks(name.toStdString());
    struct stat info
    {
    };
    if (::stat(target.c_str(), &info) == 0)
    {
        if (S_ISDIR(info.st_mode))
            failWith("it is a folder");
        const FileIdentity identity{info.st_dev, info.st_ino};
        refuseInputs(identity);
        standardOutput = identityOf(STDOUT_FILENO) == identity;
        if (!S_ISREG(info.st_mode))
        {
            // A device or a pipe is written straight into; replacing it would take it away.
            descriptor = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (descriptor < 0)
                failWith(describeError(errno));
            ownsDescriptor = true;
            return;
        }
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            failWith(describeError(errno));
        createTemporary(info.st_mode & 07777);
        // The new file belongs to whoever owned the old one, where the system allows it.
        if (::fchown(descriptor, info.st_uid, info.st_gid) != 0)
            errno = 0;
        return;
    }
    if (errno != ENOENT)
        failWith(describeError(errno));
    const auto folder = folderOf(target);
    if (!juce::File(folder).isDirectory())
        failWith("folder " + quoted(juce::String(folder)) + " does not exist");
    const auto mask = ::umask(0);
    ::umask(mask);
    createTemporary(0666 & ~mask);
}

OutputFile::~OutputFile()
{
    if (ownsDescriptor && descriptor >= 0)
        ::close(descriptor);
    if (!temporary.empty() && !committed)
    {
        ::unlink(temporary.c_str());
        interruption::keepOnInterrupt();
    }
}

void OutputFile::createTemporary(mode_t mode)
{
    const auto slash = target.rfind('/');
    std::string pattern = target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
    descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        failWith(describeError(errno) + " (the file is written under a temporary name in folder " +
                 quoted(juce::String(folderOf(target))) + " first)");
    ownsDescriptor = true;
    rewindable = true;
    temporary = pattern;
    interruption::removeOnInterrupt(temporary.c_str());
    ::fchmod(descriptor, mode);
}

std::unique_ptr<juce::OutputStream> OutputFile::openStream()
{
    return std::make_unique<DescriptorStream>(descriptor, rewindable, leading, error);
}

void OutputFile::write(const juce::MemoryBlock& bytes)
{
    auto stream = openStream();
    if (!stream->write(bytes.getData(), bytes.getSize()))
        checkWritten();
}

void OutputFile::checkWritten() const
{
    if (error != 0)
        failWith(describeError(error));
}

void OutputFile::commit()
{
    checkWritten();
    if (temporary.empty())
    {
        committed = true;
        return;
    }
    // On disk before it takes the old file's place, so that a crash leaves one or the other whole.
    if (::fsync(descriptor) != 0 || ::close(descriptor) != 0)
        failWith(describeError(errno));
    descriptor = -1;
    if (::rename(temporary.c_str(), target.c_str()) != 0)
        failWith(describeError(errno));
    committed = true;
    interruption::keepOnInterrupt();
}

void OutputFile::failWith(const juce::String& reason) const
{
    fail("cannot write " + (standardOutput && target.empty() ? name : quoted(name)) + ": " + reason);
}
} // namespace cli
