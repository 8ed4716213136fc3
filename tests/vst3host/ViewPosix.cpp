// The plug-in's view is checked in the Windows build of the host only (ViewWindows.cpp).

#include "Commands.h"

namespace vst3host
{
int runView(Steinberg::IPluginFactory&, Steinberg::FUnknown&, const std::vector<std::string>&,
            const std::map<std::string, std::string>&)
{
    std::fputs("qs_vst3host: the view is opened by the Windows build of the host only\n", stderr);
    return 2;
}
} // namespace vst3host
