#include "StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cli::standardStreams
{
namespace
{
bool closedAtStart[3] = {false, false, false};
}

void secure()
{
    for (int descriptor = 0; descriptor < 3; ++descriptor)
    {
        if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        closedAtStart[descriptor] = true;
        // The lowest free number is this one, as the lower ones are open by now.
        const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != descriptor)
        {
            ::dup2(opened, descriptor);
            ::close(opened);
        }
    }
}

bool wasClosed(int descriptor)
{
    return descriptor >= 0 && descriptor < 3 && closedAtStart[descriptor];
}
} // namespace cli::standardStreams
