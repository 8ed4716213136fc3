#pragma once

namespace cli
{
/** The three standard descriptors as the tool found them. A program started with one of them closed
    would hand that number to the next file it opens: the framework's message socket, or an output
    file, would then receive whatever is printed there. */
namespace standardStreams
{
/** Opens /dev/null on every closed standard descriptor; called before anything else opens a file. */
void secure();

/** Whether descriptor 0, 1 or 2 was closed when the tool started (and so now leads to /dev/null). */
bool wasClosed(int descriptor);

/** Whether the descriptor was handed to the tool by whoever started it, as a shell's "3> file" or
    ">(...)" does. Only those may be named as outputs (/dev/fd/N): the ones the tool and its framework
    open later are their own. */
bool wasOpenAtStart(int descriptor);
} // namespace standardStreams
} // namespace cli
