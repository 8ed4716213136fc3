/*
 * Saves a processor's tuning into its state and restores it, then compares tunings, sounds and
 * state bytes. Example files go through the tuning reader into setTuning(), the state block
 * carries the result to another processor or back to the same one, and what is not playable must
 * end as the divider tuning with a reason kept. Comparisons are exact, so the processors compared
 * must have rendered the same things beforehand.
 */
#include "TestHelpers.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
juce::File example(const char* name)
{
    return juce::File(QS_SOURCE_DIR).getChildFile("examples").getChildFile(name);
}

// Reads the example files' texts and parses them. A refused reading is recorded as a failure, but
// the test goes on with the divider tuning, so callers never dereference an empty result.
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

// Starts three notes in a first block and returns only the span rendered after it. The notes are
// not released and the processor's phases have moved on, so two results can be compared only if
// both processors rendered the same things before.
std::vector<float> chord(QuorvelStringsProcessor& processor)
{
    renderBlock(processor, 64,
                {{0, juce::MidiMessage::noteOn(1, 60, 0.8f)},
                 {0, juce::MidiMessage::noteOn(1, 64, 0.8f)},
                 {0, juce::MidiMessage::noteOn(1, 67, 0.8f)}});
    return renderSpan(processor, 48000);
}

// No tolerance on the frequencies: a tuning read again from the same texts has to arrive at
// identical numbers.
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
    // The same program as the other two, so the tuning is the one setting that makes this chord
    // different.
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
    // No block is rendered between the two calls, so this processor starts its chord with the same
    // phases as the untouched one.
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

    // setTuning() does not reach the tone generator by itself; the generator is given the new
    // tuning when a block is rendered, so one has to pass before it is looked at.
    renderBlock(*processor, 16);
    const auto& generator = processor->getEngine().getToneGenerator();
    EXPECT_EQ(generator.getTuning().frequency[4], just.topOctave.frequency[4]);

    // The phases run on through the change.
    const double phase = generator.getPhase(4);
    processor->setTuning(exampleTuning("quarter-comma-meantone-c.scl"));
    EXPECT_EQ(generator.getPhase(4), phase);
    // One sample moves the phase by exactly one increment. The increment is read after the block,
    // so it is that of the new tuning, and the sum starts from the phase the old tuning left.
    renderBlock(*processor, 1);
    EXPECT_EQ(generator.getPhase(4), phase + generator.getIncrement(4));
}

TEST(TuningState, ATuningElementIsCheckedAsTheFilesAre)
{
    auto processor = makeProcessor();
    processor->setTuning(exampleTuning("pythagorean-c.scl"));
    processor->setCurrentProgram(3);
    const auto saved = stateOf(*processor);
    auto document = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(document, nullptr);
    // The saved document serves as a template. Without its own tuning element, each copy made
    // below holds exactly one, the one under test.
    document->deleteAllChildElementsWithTagName(state::tuningTag);
    // Works on a copy of the template, so that elements do not pile up from case to case. An empty
    // mapping leaves the attribute out altogether.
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
        // Sets another tuning before each case, so that finding the divider tuning afterwards
        // shows the refusal replaced what was playing.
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
    // The scale's own description is "Equal"; the element's name attribute takes precedence over
    // it.
    EXPECT_EQ(processor->getTuning().name, "Mine");
    EXPECT_FALSE(processor->apvts.state.getChildWithName(state::tuningTag).isValid());
    // The first pitch class of the top octave lies four octaves above the middle one, and four
    // doublings make 16.
    EXPECT_EQ(processor->getTuning().topOctave.frequency[0], 16.0 * tuning::defaultMiddleFrequencyHz);
}

TEST(TuningState, TheLargestTuningInTheMostEscapedTextStillFitsAStateAndLoadsAgain)
{
    // Quotes take six bytes each in the document, more than any other character.
    const std::string body =
        "Equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";
    // Pads a text to the size limit with a comment line of quotes. The 3 bytes taken off are the
    // exclamation mark, the space and the line break, so the whole comes to exactly maxFileBytes.
    const auto filled = [](const std::string& rest)
    { return "! " + std::string(tuning::Limits::maxFileBytes - 3 - rest.size(), '"') + "\n" + rest; };
    const auto scale = filled(body);
    const auto mapping = filled("12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n");
    ASSERT_EQ(scale.size(), tuning::Limits::maxFileBytes);
    auto reading = tuning::read({"quotes.scl", scale}, tuning::File{"quotes.kbm", mapping});
    ASSERT_TRUE(reading.tuning) << reading.problem;
    // The name goes to its own limit as well, also in quotes, so all three texts are at their
    // largest together.
    reading.tuning->name = std::string(tuning::Limits::maxNameBytes, '"');

    auto processor = makeProcessor();
    processor->setTuning(*reading.tuning);
    const auto saved = stateOf(*processor);
    // Two texts at six bytes a quote. The few characters that are not quotes take less than that,
    // and the rest of the document makes up the difference.
    EXPECT_GT(saved.getSize(), 6 * 2 * tuning::Limits::maxFileBytes);
    auto copy = makeProcessor();
    restore(*copy, saved);
    EXPECT_TRUE(copy->getStateTuningProblem().isEmpty()) << copy->getStateTuningProblem();
    expectSameTuning(copy->getTuning(), *reading.tuning);
}
