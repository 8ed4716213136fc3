/*
 * Records which descriptors were open at the start and puts /dev/null on the standard ones that
 * were closed. secure() must run once before the two queries, which only read the lists it fills.
 */
#include "StandardStreams.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace cli::standardStreams
{
namespace
{
bool closedAtStart[3] = {false, false, false};
std::vector<int> openAtStart;
} // namespace

void secure()
{
    if (auto* folder = ::opendir("/proc/self/fd"))
    {
        while (const auto* entry = ::readdir(folder))
        {
            char* end = nullptr;
            const long number = std::strtol(entry->d_name, &end, 10);
            // The entries "." and ".." are not numbers and drop out; the descriptor of this
            // listing is skipped because it was not inherited.
            if (end != entry->d_name && *end == '\0' && number != ::dirfd(folder))
                openAtStart.push_back(static_cast<int>(number));
        }
        ::closedir(folder);
    }

    // The listing is closed by now. While open, it could itself have held a free standard number
    // and made it look open.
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

bool wasOpenAtStart(int descriptor)
{
    return !wasClosed(descriptor) &&
           std::find(openAtStart.begin(), openAtStart.end(), descriptor) != openAtStart.end();
}

bool wasClosed(int descriptor)
{
    return descriptor >= 0 && descriptor < 3 && closedAtStart[descriptor];
}
} // namespace cli::standardStreams
