#include "OutputFile.h"

#include "CommandLine.h"
#include "FileAccess.h"
#include "Interruption.h"
#include "StandardStreams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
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

std::string folderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

/** The descriptor behind a path into this process's own table of open files (/dev/stdout,
    /dev/fd/N, /proc/self/fd/N, a shell's >(...)), or -1. Such a link names an open descriptor rather
    than a file: what it leads to may be a pipe or a socket that no path reaches, so the tool writes
    into the descriptor itself, as it does for "-". */
int ownDescriptorOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return -1;
    const auto number = path.substr(slash + 1);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    char folder[PATH_MAX + 1] = {};
    if (::realpath(folderOf(path).c_str(), folder) == nullptr)
        return -1;
    if (std::string(folder) != "/proc/" + std::to_string(::getpid()) + "/fd")
        return -1;
    return std::stoi(number);
}

/** The path a chain of symbolic links ends in, which may not exist yet. A loop is left for the caller
    to find, as the system reports it; a link into the process's own descriptors is not followed. */
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        if (ownDescriptorOf(path) >= 0)
            return path;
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

/** A stream into a descriptor, written from start to end once. Whatever is written again over bytes
    already sent is dropped, and the leading bytes go out in place of the first ones written: a writer
    that completes its header by going back gets it complete at the start, so the same bytes reach a
    file, a pipe, a device and a file opened for appending. */
class DescriptorStream final : public juce::OutputStream
{
public:
    DescriptorStream(int fileDescriptor, const juce::MemoryBlock& leadingBytes, int& errorSlot)
        : descriptor(fileDescriptor), leading(leadingBytes), error(errorSlot)
    {
    }

    void flush() override {}

    juce::int64 getPosition() override { return position; }

    bool setPosition(juce::int64 newPosition) override
    {
        if (newPosition < 0 || newPosition > end)
            return false;
        position = newPosition;
        return true;
    }

    bool write(const void* data, std::size_t count) override
    {
        const auto* bytes = static_cast<const char*>(data);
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
        useDescriptor(STDOUT_FILENO, refuseInputs);
        return;
    }

    name = resolveFile(path).getFullPathName();
    quoteName = true;
    target = followLinks(name.toStdString());
    if (const int own = ownDescriptorOf(target); own >= 0)
    {
        useDescriptor(own, refuseInputs);
        return;
    }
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
        checkReplaceable(info);
        createTemporary(info.st_mode & 07777);
        // The new file belongs to whoever owned the old one, where the system allows it.
        if (::fchown(descriptor, info.st_uid, info.st_gid) != 0)
            errno = 0;
        return;
    }
    if (errno != ENOENT)
        failWith(describeError(errno));
    const auto folder = folderOf(target);
    struct stat folderInfo
    {
    };
    if (::stat(folder.c_str(), &folderInfo) != 0 || !S_ISDIR(folderInfo.st_mode))
        failWith("folder " + quoted(juce::String::fromUTF8(folder.c_str())) + " does not exist");
    const auto mask = ::umask(0);
    ::umask(mask);
    createTemporary(0666 & ~mask);
}

template <typename RefuseInputs> void OutputFile::useDescriptor(int number, const RefuseInputs& refuseInputs)
{
    const auto which =
        number == STDOUT_FILENO ? juce::String("standard output") : "descriptor " + juce::String(number);
    if (standardStreams::wasClosed(number))
        failWith(which + " was closed when the tool started");
    if (!standardStreams::wasOpenAtStart(number))
        failWith(which + " was not open when the tool started");
    const int flags = ::fcntl(number, F_GETFL);
    struct stat info
    {
    };
    if (flags < 0 || ::fstat(number, &info) != 0)
        failWith(which + " is not open");
    if ((flags & O_ACCMODE) == O_RDONLY)
        failWith(which + " is open for reading only");
    const FileIdentity identity{info.st_dev, info.st_ino};
    refuseInputs(identity);
    standardOutput = number == STDOUT_FILENO || identityOf(STDOUT_FILENO) == identity;
    descriptor = number;
}

void OutputFile::checkReplaceable(const struct stat& file) const
{
    // In a sticky folder (as /tmp is) only the file's owner, the folder's owner or the administrator
    // may replace a file, which the rename at the end does.
    const auto folder = folderOf(target);
    struct stat folderInfo
    {
    };
    const auto user = ::geteuid();
    if (::stat(folder.c_str(), &folderInfo) == 0 && (folderInfo.st_mode & S_ISVTX) != 0 && user != 0 &&
        file.st_uid != user && folderInfo.st_uid != user)
        failWith("operation not permitted: in folder " + quoted(juce::String::fromUTF8(folder.c_str())) +
                 ", which is sticky, only the file's owner may replace it");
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
    // The hidden name is the file's with a dot before it and ".XXXXXX" after; the file's name is
    // shortened for it where needed, so that every name the folder accepts can be written.
    const auto slash = target.rfind('/');
    const auto folder = target.substr(0, slash + 1);
    auto base = target.substr(slash + 1);
    const std::string suffix = ".XXXXXX";
    auto longest = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (longest <= 0)
        longest = NAME_MAX;
    const auto room =
        static_cast<std::size_t>(std::max<long>(1, longest - 1 - static_cast<long>(suffix.size())));
    if (base.size() > room)
        base.resize(room);
    std::string pattern = folder + "." + base + suffix;
    descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (descriptor < 0)
        failWith(describeError(errno) + " (the file is written under a temporary name in folder " +
                 quoted(juce::String(folderOf(target))) + " first)");
    ownsDescriptor = true;
    temporary = pattern;
    interruption::removeOnInterrupt(temporary.c_str());
    ::fchmod(descriptor, mode);
}

std::unique_ptr<juce::OutputStream> OutputFile::openStream()
{
    return std::make_unique<DescriptorStream>(descriptor, leading, error);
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
    fail("cannot write " + (quoteName ? quoted(name) : name) + ": " + reason);
}
} // namespace cli
