#include "TestHelpers.h"
#include "params/FactoryPrograms.h"
#include "state/SavedState.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
juce::File example(const char* name)
{
    return juce::File(QS_SOURCE_DIR).getChildFile("examples").getChildFile(name);
}

tuning::Tuning exampleTuning(const char* scale, const char* mapping = nullptr)
{
    const auto scaleText = example(scale).loadFileAsString().toStdString();
    const auto mappingText =
        mapping != nullptr ? example(mapping).loadFileAsString().toStdString() : std::string();
    auto reading = mapping != nullptr ? tuning::read({scale, scaleText}, tuning::File{mapping, mappingText})
                                      : tuning::read({scale, scaleText});
    EXPECT_TRUE(reading.tuning) << reading.problem;
    return reading.tuning ? *reading.tuning : tuning::dividerTuning();
}

juce::MemoryBlock stateOf(QuorvelStringsProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(QuorvelStringsProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

std::vector<float> chord(QuorvelStringsProcessor& processor)
{
    renderBlock(processor, 64,
                {{0, juce::MidiMessage::noteOn(1, 60, 0.8f)},
                 {0, juce::MidiMessage::noteOn(1, 64, 0.8f)},
                 {0, juce::MidiMessage::noteOn(1, 67, 0.8f)}});
    return renderSpan(processor, 48000);
}

void expectSameTuning(const tuning::Tuning& a, const tuning::Tuning& b)
{
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.scaleText, b.scaleText);
    EXPECT_EQ(a.mappingText, b.mappingText);
    EXPECT_EQ(a.topOctave.mapped, b.topOctave.mapped);
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(a.topOctave.frequency[pc], b.topOctave.frequency[pc]) << pc;
}
} // namespace

TEST(TuningState, RoundTripThroughAFreshProcessorPlaysTheSame)
{
    auto source = makeProcessor();
    source->setCurrentProgram(7);
    source->setTuning(
        exampleTuning("19-tone-equal-temperament.scl", "19-tone-equal-temperament-12-keys.kbm"));
    const auto saved = stateOf(*source);

    auto copy = makeProcessor();
    restore(*copy, saved);
    expectSameTuning(copy->getTuning(), source->getTuning());
    EXPECT_TRUE(copy->getStateTuningProblem().isEmpty());
    EXPECT_EQ(copy->getCurrentProgram(), 7);

    // The copy plays exactly what the source plays, and neither plays the divider tuning.
    const auto played = chord(*source);
    EXPECT_EQ(chord(*copy), played);
    auto plain = makeProcessor();
    plain->setCurrentProgram(7);
    EXPECT_NE(chord(*plain), played);

    // Saved again, the state is the same bytes.
    EXPECT_EQ(stateOf(*copy), saved);
}

TEST(TuningState, TheDividerTuningIsTheStateOfEarlierVersionsAndSoundsAsBefore)
{
    auto fresh = makeProcessor();
    const auto before = stateOf(*fresh);
    EXPECT_FALSE(before.toString().contains("TUNING"));

    // Choosing the divider tuning after another gives today's state and today's samples.
    auto chosen = makeProcessor();
    chosen->setTuning(exampleTuning("pythagorean-c.scl"));
    chosen->setTuning(tuning::dividerTuning());
    EXPECT_EQ(stateOf(*chosen), before);
    auto untouched = makeProcessor();
    EXPECT_EQ(chord(*chosen), chord(*untouched));

    // A state without a tuning element, as earlier versions wrote, puts the divider tuning back.
    restore(*chosen, before);
    EXPECT_TRUE(chosen->getTuning().isDividerTuning());
}

TEST(TuningState, ProgramsLeaveTheTuningAndATuningTakesEffectAtTheNextBlock)
{
    auto processor = makeProcessor();
    const auto just = exampleTuning("just-intonation-5-limit-c.scl");
    processor->setTuning(just);
    processor->setCurrentProgram(12);
    expectSameTuning(processor->getTuning(), just);

    renderBlock(*processor, 16);
    const auto& generator = processor->getEngine().getToneGenerator();
    EXPECT_EQ(generator.getTuning().frequency[4], just.topOctave.frequency[4]);

    // The phases run on through the change.
    const double phase = generator.getPhase(4);
    processor->setTuning(exampleTuning("quarter-comma-meantone-c.scl"));
    EXPECT_EQ(generator.getPhase(4), phase);
    renderBlock(*processor, 1);
    EXPECT_EQ(generator.getPhase(4), phase + generator.getIncrement(4));
}

TEST(TuningState, ATuningElementIsCheckedAsTheFilesAre)
{
    auto processor = makeProcessor();
    processor->setTuning(exampleTuning("pythagorean-c.scl"));
    processor->setCurrentProgram(3);
    const auto saved = stateOf(*processor);
    auto document =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(document, nullptr);
    document->deleteAllChildElementsWithTagName(state::tuningTag);
    const auto addElement = [&document](const juce::String& scale, const juce::String& mapping)
    {
        auto copy = std::make_unique<juce::XmlElement>(*document);
        auto* element = copy->createNewChildElement(state::tuningTag);
        element->setAttribute("name", "Mine");
        element->setAttribute("scale", scale);
        if (mapping.isNotEmpty())
            element->setAttribute("mapping", mapping);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(*copy, block);
        return block;
    };

    // Refused: the parameters load, the tuning is the divider tuning and the reason is kept.
    const struct
    {
        juce::String scale, mapping, reason;
    } refused[] = {
        {"d\n3\n9/8\n", "", "the saved scale: the file ends after line 3; expected pitch 2 of 3"},
        {"d\n1\n3/1\n", "", "the dividers make every key exactly an octave"},
        {"", "12\n", "the saved tuning has a keyboard mapping but no scale"},
        {"! " + juce::String::repeatedString("a", 65536) + "\nd\n1\n2/1\n", "", "a tuning file may have"},
    };
    for (const auto& c : refused)
    {
        processor->setTuning(exampleTuning("pythagorean-c.scl"));
        restore(*processor, addElement(c.scale, c.mapping));
        EXPECT_TRUE(processor->getTuning().isDividerTuning()) << c.reason;
        EXPECT_TRUE(processor->getStateTuningProblem().contains(c.reason))
            << processor->getStateTuningProblem();
        EXPECT_EQ(processor->getCurrentProgram(), 3);
    }

    // Accepted, with the name it was saved under; the element never reaches the parameter tree.
    restore(*processor, addElement("Equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n"
                                   "1100.\n2/1\n",
                                   ""));
    EXPECT_EQ(processor->getTuning().name, "Mine");
    EXPECT_FALSE(processor->apvts.state.getChildWithName(state::tuningTag).isValid());
    EXPECT_EQ(processor->getTuning().topOctave.frequency[0], 16.0 * tuning::defaultMiddleFrequencyHz);
}

TEST(TuningState, NamesEarlierVersionsSavedLoadAsTheyWouldToday)
{
    // Earlier versions saved a name as it came: too long for their own reader, or with control
    // characters written as references that XML 1.0 forbids. Such states load with their tuning.
    const std::string replacement = "\xEF\xBF\xBD";
    const struct
    {
        const char* what;
        std::string nameAttribute, name;
    } cases[] = {
        {"2000 characters", std::string(2000, 'a'),
         std::string(tuning::Limits::maxNameBytes - 3, 'a') + "\xE2\x80\xA6"},
        {"escape and newline", "a&#27;[2J&#10;b", "a" + replacement + "[2J" + replacement + "b"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string text = R"(<QuorvelStrings81 program="4"><TUNING name=")" + c.nameAttribute +
                                 R"(" scale="Equal&#10;12&#10;100.&#10;200.&#10;300.&#10;400.&#10;500.&#10;)"
                                 R"(600.&#10;700.&#10;800.&#10;900.&#10;1000.&#10;1100.&#10;2/1&#10;"/>)"
                                 R"(</QuorvelStrings81>)";
        juce::MemoryOutputStream out;
        out.writeInt(static_cast<int>(state::magic));
        out.writeInt(static_cast<int>(text.size()));
        out.write(text.data(), text.size());
        out.writeByte(0);
        auto processor = makeProcessor();
        restore(*processor, out.getMemoryBlock());
        EXPECT_TRUE(processor->getStateTuningProblem().isEmpty()) << processor->getStateTuningProblem();
        EXPECT_EQ(processor->getTuning().name, c.name);
        EXPECT_EQ(processor->getCurrentProgram(), 4);

        auto copy = makeProcessor();
        restore(*copy, stateOf(*processor));
        expectSameTuning(copy->getTuning(), processor->getTuning());
    }
}

namespace
{
const std::string equalBody = "12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";
const std::string equalMapping = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

/** A file of exactly bytes bytes: a comment filled with one byte, then the rest. */
std::string filledFile(std::size_t bytes, char fill, const std::string& rest)
{
    return "! " + std::string(bytes - 3 - rest.size(), fill) + "\n" + rest;
}

/** The largest tuning in the text that grows most in a state: quotes take six bytes each there,
    more than any other character, and the name is as long as a name may be. */
tuning::Tuning mostEscapedTuning()
{
    const auto fill = [](const std::string& rest)
    { return filledFile(tuning::Limits::maxFileBytes, '"', rest); };
    auto reading =
        tuning::read({"quotes.scl", fill(std::string(tuning::Limits::maxNameBytes, '"') + "\n" + equalBody)},
                     tuning::File{"quotes.kbm", fill(equalMapping)});
    EXPECT_TRUE(reading.tuning) << reading.problem;
    return reading.tuning ? *reading.tuning : tuning::dividerTuning();
}

/** Whether the document refers to a character XML 1.0 forbids: a control character but tab, line
    feed and carriage return. */
bool refersToAControlCharacter(const juce::MemoryBlock& saved)
{
    const auto text = saved.toString();
    for (int i = text.indexOf("&#"); i >= 0; i = text.indexOf(i + 2, "&#"))
    {
        const auto reference = text.substring(i + 2, text.indexOfChar(i, ';'));
        const auto code =
            reference.startsWith("x") ? reference.substring(1).getHexValue32() : reference.getIntValue();
        if (code < 0x20 && code != '\t' && code != '\n' && code != '\r')
            return true;
    }
    return false;
}

/** A state saved from the processor loads in a fresh one with the same tuning and no complaint,
    and saves the same bytes again. */
void expectReadsBack(QuorvelStringsProcessor& processor)
{
    const auto saved = stateOf(processor);
    EXPECT_LE(saved.getSize(), state::maxStateBytes);
    EXPECT_FALSE(refersToAControlCharacter(saved));
    auto copy = makeProcessor();
    restore(*copy, saved);
    EXPECT_TRUE(copy->getStateTuningProblem().isEmpty()) << copy->getStateTuningProblem();
    expectSameTuning(copy->getTuning(), processor.getTuning());
    EXPECT_EQ(copy->getCurrentProgram(), processor.getCurrentProgram());
    EXPECT_EQ(stateOf(*copy), saved);
}
} // namespace

TEST(TuningState, EveryTuningTheInstrumentLoadsReadsBackFromItsState)
{
    const std::string mark = "\xEF\xBB\xBF";
    std::string euros;
    for (int i = 0; i < 700; ++i)
        euros += "\xE2\x82\xAC";
    struct Case
    {
        const char* what;
        std::string scaleName, scale, mappingName, mapping; // mapping empty: none
    };
    const auto limit = tuning::Limits::maxFileBytes;
    const Case cases[] = {
        {"a 2000-character description", "s.scl", std::string(2000, 'd') + "\n" + equalBody, "", ""},
        {"950 characters and a 200-character mapping name", "s.scl", std::string(950, 'd') + "\n" + equalBody,
         std::string(196, 'm') + ".kbm", equalMapping},
        {"a name of three-byte characters", "s.scl", euros + "\n" + equalBody, "", ""},
        {"control characters in the names", "s\x1B.scl", "\n" + equalBody, "m\n\x1B[2J\x7F.kbm",
         equalMapping},
        {"a description with a carriage return and a C1 control", "s.scl",
         "a\rb\xC2\x9B"
         "c\n" +
             equalBody,
         "", ""},
        {"both files 64 KiB of Latin-1, the description too", "s.scl",
         filledFile(limit, '\xE9', std::string(3000, '\xE9') + "\n" + equalBody), "m.kbm",
         filledFile(limit, '\xE9', equalMapping)},
        {"byte order marks", "s.scl", mark + "! c\nEqual\n" + equalBody, "m.kbm", mark + equalMapping},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reading =
            c.mapping.empty() ? tuning::read({c.scaleName, c.scale})
                              : tuning::read({c.scaleName, c.scale}, tuning::File{c.mappingName, c.mapping});
        ASSERT_TRUE(reading.tuning) << reading.problem;
        auto processor = makeProcessor();
        processor->setCurrentProgram(6);
        processor->setTuning(*reading.tuning);
        expectReadsBack(*processor);
    }
}

TEST(TuningState, TheLargestTuningInTheMostEscapedTextStillFitsAStateAndLoadsAgain)
{
    const auto largest = mostEscapedTuning();
    ASSERT_EQ(largest.scaleText.size(), tuning::Limits::maxFileBytes);
    ASSERT_EQ(largest.name.size(), tuning::Limits::maxNameBytes);
    auto processor = makeProcessor();
    processor->setTuning(largest);
    EXPECT_GT(stateOf(*processor).getSize(), 6 * 2 * tuning::Limits::maxFileBytes);
    expectReadsBack(*processor);
}

TEST(TuningState, AStateNearItsOwnLimitsKeepsTheLargestTuning)
{
    // A document restored from a later version, with children this one does not know, at and beyond
    // the state's limits once the tuning joins it. Beyond them, the state is written with the
    // parameters and the tuning alone.
    const auto document = [](int unknownChildren, const std::string& unknownValue)
    {
        std::string text = R"(<QuorvelStrings81 program="8">)";
        for (const auto& spec : params::specs)
            text += R"(<PARAM id=")" + std::string(spec.id) + R"(" value="0.5"/>)";
        for (int i = 0; i < unknownChildren; ++i)
            text += R"(<X v=")" + unknownValue + R"("/>)";
        text += "</QuorvelStrings81>";
        juce::MemoryOutputStream out;
        out.writeInt(static_cast<int>(state::magic));
        out.writeInt(static_cast<int>(text.size()));
        out.write(text.data(), text.size());
        out.writeByte(0);
        return out.getMemoryBlock();
    };
    // The root, a child for each parameter, and the tuning's element.
    const int roomForUnknown = state::Limits::maxElements - 1 - static_cast<int>(params::specs.size()) - 1;
    const struct
    {
        const char* what;
        juce::MemoryBlock restored;
        int unknownKept;
    } cases[] = {
        {"elements at the limit", document(roomForUnknown, "1"), roomForUnknown},
        {"one element past it", document(roomForUnknown + 1, "1"), 0},
        // Written back, each ">" takes four bytes: 2.4 MB with the tuning's 0.8 MB.
        {"text past the limit", document(1, std::string(600000, '>')), 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto processor = makeProcessor();
        restore(*processor, c.restored);
        ASSERT_EQ(processor->getCurrentProgram(), 8);
        processor->setTuning(mostEscapedTuning());
        expectReadsBack(*processor);
        const auto saved = stateOf(*processor);
        const auto xml =
            juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
        ASSERT_NE(xml, nullptr);
        int unknown = 0;
        for (auto* child : xml->getChildWithTagNameIterator("X"))
            unknown += child != nullptr ? 1 : 0;
        EXPECT_EQ(unknown, c.unknownKept);
    }
}
