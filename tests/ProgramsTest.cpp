/*
 * Holds program selection to the rows of params::kPresets: the values, name and index after a
 * choice, the lack of any effect from an index outside the table, and the callbacks a listener
 * receives. Each test owns a processor and, apart from the range check at the end, drives it
 * through setCurrentProgram, then reads it back through plainValue or a GestureLog. A log must be
 * attached after the set-up calls it should not see and detached before it goes out of scope.
 */
#include "TestHelpers.h"
#include "params/FactoryPrograms.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

namespace
{
/** Records begin/value/end notifications from every parameter in the order they arrive. */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged(int index, float) override { events.push_back({index, 'v'}); }
    void parameterGestureChanged(int index, bool starting) override
    {
        events.push_back({index, starting ? 'b' : 'e'});
    }
    std::vector<std::pair<int, char>> events;
};

// Gives what the parameter reports once plain has passed through its normalised 0 to 1 form, so
// rounding in that conversion is on both sides of a comparison and is not taken for a wrong value.
float roundTrip(juce::RangedAudioParameter& parameter, float plain)
{
    return parameter.convertFrom0to1(parameter.convertTo0to1(plain));
}

TEST(FactoryPrograms, EveryProgramSetsItsRow)
{
    QuorvelStringsProcessor processor;
    for (int index = 0; index < params::numPrograms; ++index)
    {
        processor.setCurrentProgram(index);
        EXPECT_EQ(processor.getCurrentProgram(), index);
        const auto& row = params::kPresets[static_cast<size_t>(index)];
        EXPECT_EQ(processor.getProgramName(index), juce::String(row.name));
        for (size_t i = 0; i < params::specs.size(); ++i)
        {
            const auto* id = params::specs[i].id;
            auto* parameter = processor.apvts.getParameter(id);
            EXPECT_FLOAT_EQ(plainValue(processor.apvts, id), roundTrip(*parameter, row.values[i]))
                << index << " " << id;
        }
    }
}

TEST(FactoryPrograms, ExamplesAndNames)
{
    QuorvelStringsProcessor processor;
    EXPECT_EQ(processor.getNumPrograms(), 50);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_FLOAT_EQ(plainValue(processor.apvts, "volume"), 0.7f);
    EXPECT_EQ(processor.getProgramName(0), juce::String("Seventies Strings"));
    EXPECT_EQ(processor.getProgramName(23), juce::String("Quorvel Ensemble"));
    EXPECT_EQ(processor.getProgramName(49), juce::String("Velvet Ensemble"));

    processor.setCurrentProgram(13);
    EXPECT_NEAR(plainValue(processor.apvts, "tune"), -0.18f, 1e-6f);
    EXPECT_NEAR(plainValue(processor.apvts, "phaserRate"), 0.12f, 1e-5f);

    processor.setCurrentProgram(44);
    EXPECT_EQ(plainValue(processor.apvts, "ensemble"), 0.0f);
    EXPECT_NEAR(plainValue(processor.apvts, "cutoff"), 900.0f, 0.01f);
    EXPECT_NEAR(plainValue(processor.apvts, "resonance"), 0.75f, 1e-6f);

    // The call is accepted but has no effect: the name still comes from the table.
    processor.changeProgramName(3, "x");
    EXPECT_EQ(processor.getProgramName(3), juce::String("Full Orchestra"));
}

TEST(FactoryPrograms, OutOfRangeChangesNothing)
{
    QuorvelStringsProcessor processor;
    processor.setCurrentProgram(7);
    GestureLog log;
    // Attached after program 7 is in place, so its own gestures stay out of the log and an empty
    // log shows that the bad indices wrote nothing.
    for (auto* p : processor.getParameters())
        p->addListener(&log);
    for (int index : {-1, 50, 1000, std::numeric_limits<int>::min()})
    {
        processor.setCurrentProgram(index);
        EXPECT_EQ(processor.getCurrentProgram(), 7);
        EXPECT_EQ(processor.getProgramName(index), juce::String());
    }
    EXPECT_TRUE(log.events.empty());
    for (auto* p : processor.getParameters())
        p->removeListener(&log);
}

TEST(FactoryPrograms, SelectionSendsSeventeenGesturesInOrder)
{
    QuorvelStringsProcessor processor;
    GestureLog log;
    for (auto* p : processor.getParameters())
        p->addListener(&log);
    processor.setCurrentProgram(0); // same values as now for most: every write is still sent
    // The log is destroyed before the processor, so it must be detached while both still exist.
    for (auto* p : processor.getParameters())
        p->removeListener(&log);

    // A write of an unchanged value sends no value callback, so check the gesture pairs and that any
    // value change sits inside its own pair.
    std::vector<int> begins;
    for (size_t i = 0; i < log.events.size(); ++i)
    {
        const auto [index, kind] = log.events[i];
        if (kind == 'b')
        {
            begins.push_back(index);
            size_t j = i + 1;
            // With events b3 v3 e3 the begin at i = 0 finds the value at j = 1 and the end at j =
            // 2. Without a value change the end is already at j = 1.
            if (j < log.events.size() && log.events[j].second == 'v')
            {
                EXPECT_EQ(log.events[j].first, index);
                ++j;
            }
            // A begin that is the last event has no partner; stop before events[j] reads past the
            // vector.
            ASSERT_LT(j, log.events.size());
            EXPECT_EQ(log.events[j], std::make_pair(index, 'e'));
        }
    }
    ASSERT_EQ(begins.size(), params::programWriteOrder.size());
    for (size_t i = 0; i < begins.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(processor.getParameters()[begins[i]]);
        EXPECT_EQ(parameter->getParameterID(), juce::String(params::spec(params::programWriteOrder[i]).id));
    }
}

TEST(FactoryPrograms, TableValuesLieInsideTheirRanges)
{
    QuorvelStringsProcessor processor;
    for (const auto& row : params::kPresets)
        for (size_t i = 0; i < params::specs.size(); ++i)
        {
            const auto* id = params::specs[i].id;
            // A value outside its range would be limited on selection, and roundTrip limits the
            // expected value in the same way, so EveryProgramSetsItsRow would not notice it. This
            // comparison with the raw limits does.
            const auto& range = processor.apvts.getParameter(id)->getNormalisableRange();
            EXPECT_GE(row.values[i], range.start) << row.name << " " << id;
            EXPECT_LE(row.values[i], range.end) << row.name << " " << id;
        }
}
} // namespace
