#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>

#if JUCE_CHECK_MEMORY_LEAKS
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace
{
/** The framework's leak detector reports from static destructors, after every test has passed, and
    only as a logged assertion: this turns its report into a failed run. */
class LeakReportFailsTheRun : public juce::Logger
{
public:
    LeakReportFailsTheRun() { setCurrentLogger(this); }
    ~LeakReportFailsTheRun() override { setCurrentLogger(nullptr); }

    void logMessage(const juce::String& message) override
    {
        outputDebugString(message);
        // Covers leaked objects at exit and objects deleted more often than made.
        if (!message.contains("LeakedObjectDetector"))
            return;
        std::fputs("The framework's leak detector found objects leaked or deleted twice\n", stderr);
#if defined(__SANITIZE_ADDRESS__)
        __lsan_do_leak_check(); // shows where the leaked objects were made, when they are unreachable
#endif
        std::_Exit(EXIT_FAILURE);
    }
};

// Made before any other static object, so it is still there when the last leak counter goes.
__attribute__((init_priority(101))) LeakReportFailsTheRun leakReportFailsTheRun;
} // namespace
#endif

int main(int argc, char** argv)
{
    // Parameter trees, attachments and components expect the message manager to exist.
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
