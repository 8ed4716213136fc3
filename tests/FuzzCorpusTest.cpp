// The fuzzers' seeds and every input that once broke a promise, replayed through the same drivers
// in the normal build, so that a fixed fault stays fixed without clang or libFuzzer.
#include "../fuzz/SessionDriver.h"
#include "../fuzz/StateDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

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

// Found by the session fuzzer: a host writes a NaN, then the project is saved. The framework turns a
// NaN into text through an int conversion (undefined behaviour); the saved value must be a number.
TEST(FuzzRegression, StateSavedAfterNaNWritesHoldsOnlyNumbers)
{
    QuorvelStringsProcessor processor;
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(std::numeric_limits<float>::quiet_NaN());
    juce::MemoryBlock saved;
    processor.getStateInformation(saved);

    const auto xml =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(xml, nullptr);
    int children = 0;
    for (const auto* child : xml->getChildWithTagNameIterator("PARAM"))
    {
        const auto text = child->getStringAttribute("value");
        EXPECT_TRUE(text.isNotEmpty() && text.containsOnly("0123456789.-+e")) << text;
        EXPECT_TRUE(std::isfinite(text.getDoubleValue())) << text;
        ++children;
    }
    EXPECT_EQ(children, params::numParameters);

    // What restores is a state like any other: every value finite and inside its range.
    QuorvelStringsProcessor restored;
    restored.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    EXPECT_EQ(qsfuzz::checkParameterRanges(restored), "");
}

// Found by the state fuzzer: the framework's XML reader keeps a repeated attribute, a parameter bound
// to the first "id" while the saved text kept the last, and the value was lost on the next restore.
TEST(FuzzRegression, ElementRepeatingAnAttributeIsNoState)
{
    const juce::String text = R"(<QuorvelStrings81 program="3"><PARAM id="bassVolume" id="" value="0.3"/>)"
                              R"(<PARAM id="cutoff" value="500"/></QuorvelStrings81>)";
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*juce::parseXML(text), state);

    QuorvelStringsProcessor processor;
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("bassVolume")->load(), 0.7f);
    EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("cutoff")->load(), 20000.0f);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
}

// Found by the state fuzzer: the framework's XML reader loops forever on a processing instruction
// followed by text inside an element, so such a document must be refused before it is read.
TEST(FuzzRegression, InstructionFollowedByTextIsNoState)
{
    for (const char* text : {"<QuorvelStrings81><?x?>text</QuorvelStrings81>",
                             "<QuorvelStrings81><?x?> <!-- c --> &amp;<PARAM id=\"cutoff\" value=\"500\"/>"})
    {
        juce::MemoryBlock state;
        juce::MemoryOutputStream out(state, false);
        out.writeInt(0x21324356);
        out.writeInt(static_cast<int>(std::strlen(text)));
        out.write(text, std::strlen(text));
        out.writeByte(0);
        out.flush();

        QuorvelStringsProcessor processor;
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_FLOAT_EQ(processor.apvts.getRawParameterValue("cutoff")->load(), 20000.0f) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Replay, FuzzCorpus,
                         testing::Values(Corpus{"fuzz_state", qsfuzz::runState},
                                         Corpus{"fuzz_session", qsfuzz::runSession}),
                         [](const testing::TestParamInfo<Corpus>& corpus)
                         { return std::string(corpus.param.target); });
} // namespace
