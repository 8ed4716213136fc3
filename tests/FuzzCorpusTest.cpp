// The fuzzers' seeds and every input that once broke a promise, replayed through the same drivers
// in the normal build, so that a fixed fault stays fixed without clang or libFuzzer.
#include "../fuzz/SessionDriver.h"
#include "../fuzz/StateDriver.h"

#include <gtest/gtest.h>

namespace
{
using Driver = std::string (*)(const std::uint8_t*, std::size_t);

struct Corpus
{
    const char* target;
    Driver driver;
};

class FuzzCorpus : public testing::TestWithParam<Corpus>
{
};

TEST_P(FuzzCorpus, EveryInputKeepsItsPromises)
{
    const auto folder = juce::File(QS_SOURCE_DIR).getChildFile("fuzz/corpus").getChildFile(GetParam().target);
    const auto files = folder.findChildFiles(juce::File::findFiles, false);
    ASSERT_FALSE(files.isEmpty()) << folder.getFullPathName();
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        EXPECT_EQ(GetParam().driver(static_cast<const std::uint8_t*>(bytes.getData()), bytes.getSize()), "")
            << file.getFileName();
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, FuzzCorpus,
                         testing::Values(Corpus{"fuzz_state", qsfuzz::runState},
                                         Corpus{"fuzz_session", qsfuzz::runSession}),
                         [](const testing::TestParamInfo<Corpus>& info)
                         { return std::string(info.param.target); });
} // namespace
