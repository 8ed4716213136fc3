#pragma once

#include "HostingPaths.h"

#include <juce_core/juce_core.h>

/** The bundles that the hosting tests load: the build's own, or installed copies named by the
    environment variables QS_HOSTED_VST3 and QS_HOSTED_LV2, which the package test sets to the
    bundles of the unpacked package. */
namespace underTest
{
inline juce::String fromEnvironment(const char* variable, const char* built)
{
    const auto installed = juce::SystemStats::getEnvironmentVariable(variable, {});
    return installed.isNotEmpty() ? installed : juce::String(built);
}

inline juce::String vst3Bundle()
{
    return fromEnvironment("QS_HOSTED_VST3", paths::vst3Bundle);
}

inline juce::String lv2Bundle()
{
    return fromEnvironment("QS_HOSTED_LV2", paths::lv2Bundle);
}

/** The VST3 module: the same file inside whichever bundle is under test. */
inline juce::String vst3Binary()
{
    const juce::File built(paths::vst3Binary);
    return juce::File(vst3Bundle())
        .getChildFile(built.getRelativePathFrom(juce::File(paths::vst3Bundle)))
        .getFullPathName();
}
} // namespace underTest
