#include "params/ParameterText.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

// The framework-free texts the Windows shell shows must be the framework's, which the Linux plug-ins
// show: every parameter's text of a normalised value, and the value a host's typed text reads as.
TEST(ParameterText, FrameworkFreeTextsAreTheFrameworks)
{
    QuorvelStringsProcessor processor;
    const auto& parameters = processor.getParameters();
    const char* typed[] = {"0",        "1",  "0.5", "50",  "-12", "+6 ct", "70%", "1.20 s", "440 Hz",
                           "20.0 kHz", "On", "off", "YES", "abc", "  3",   "1e3", "-0.001", ""};
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = params::specs[static_cast<size_t>(i)];
        const auto* parameter = parameters[i];
        for (int step = 0; step <= 1000; ++step)
        {
            const float normalised = static_cast<float>(step) / 1000.0f;
            EXPECT_EQ(params::normalisedText(spec, normalised),
                      parameter->getText(normalised, 128).toStdString())
                << spec.id << " at " << normalised;
        }
        for (const char* text : typed)
            EXPECT_EQ(params::normalisedForText(spec, text), parameter->getValueForText(text))
                << spec.id << " reading \"" << text << "\"";
    }
}
