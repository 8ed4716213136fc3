/*
 * Writes bytes to a hidden temporary file and puts it in the target's place as the last step. The
 * target is checked first, then a stream is opened and filled, and commit() follows once that
 * stream is closed. The error messages name the target, since the temporary name would mean
 * nothing to the user.
 */
#include "SafeOutputFile.h"

#include "CommandLine.h"

namespace cli
{
namespace
{
juce::File checkedTarget(const juce::File& target)
{
    const auto path = quoted(target.getFullPathName());
    if (target.isDirectory())
        fail("cannot write " + path + ": it is a folder");
    if (!target.getParentDirectory().isDirectory())
        fail("cannot write " + path + ": folder " + quoted(target.getParentDirectory().getFullPathName()) +
             " does not exist");
    return target;
}
} // namespace

// Members are initialised in the order they are declared, so a bad target fails before the
// temporary file is set up.
SafeOutputFile::SafeOutputFile(const juce::File& file)
    : target(checkedTarget(file)), temporary(file, juce::TemporaryFile::useHiddenFile)
{
}

std::unique_ptr<juce::FileOutputStream> SafeOutputFile::openStream()
{
    auto stream = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (!stream->openedOk())
        fail("cannot write " + quoted(target.getFullPathName()) + ": " +
             stream->getStatus().getErrorMessage());
    return stream;
}

void SafeOutputFile::write(const juce::MemoryBlock& bytes)
{
    auto stream = openStream();
    const bool written = stream->write(bytes.getData(), bytes.getSize());
    // The stream buffers its writes, so an error such as a full disk may show in the status only
    // after the flush.
    stream->flush();
    if (!written || stream->getStatus().failed())
        fail("cannot write " + quoted(target.getFullPathName()) + ": " +
             stream->getStatus().getErrorMessage());
}

void SafeOutputFile::commit()
{
    if (!temporary.overwriteTargetFileWithTemporary())
        fail("cannot write " + quoted(target.getFullPathName()) +
             ": the finished file could not be moved there");
}
} // namespace cli
