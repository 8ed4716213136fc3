#include "HostedPlugin.h"
#include "params/FactoryPrograms.h"

#include <gtest/gtest.h>

using namespace hosting;

namespace
{
class HostedProgramsAndState : public testing::TestWithParam<Format>
{
protected:
    /** Lets the plug-in's audio side take up what the host changed, as the next block would. */
    static void runOneBlock(juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    float hostedValue(juce::AudioPluginInstance& instance, const char* id) const
    {
        auto* parameter = hostedParameter(instance, GetParam(), params::indexOf(id));
        return parameter != nullptr ? parameter->getValue() : -1.0f;
    }

    /** Every value of the program as the host sees it, normalised. */
    void expectProgramValues(juce::AudioPluginInstance& instance, int index)
    {
        DeclaredParameters declared;
        const auto& program = params::kPresets[static_cast<size_t>(index)];
        for (size_t i = 0; i < params::specs.size(); ++i)
        {
            const auto* id = params::specs[i].id;
            EXPECT_NEAR(hostedValue(instance, id),
                        hostNormalised(GetParam(), declared.get(id), program.values[i]), 1.0e-5)
                << id;
        }
    }

    Host host{GetParam()};
};

TEST(HostedVst3Programs, TheHostListsTheFiftyProgramNamesInOrder)
{
    const Host host{Format::vst3};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getNumPrograms(), params::numPrograms);
    for (int i = 0; i < params::numPrograms; ++i)
        EXPECT_EQ(instance->getProgramName(i), juce::String(params::kPresets[static_cast<size_t>(i)].name))
            << i;
    EXPECT_EQ(instance->getProgramName(0), "Seventies Strings");
    EXPECT_EQ(instance->getProgramName(49), "Velvet Ensemble");
}

// LV2 presets are a set: hosts list them in an order of their own.
TEST(HostedLv2Programs, TheHostListsTheFiftyPresets)
{
    const Host host{Format::lv2};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->getNumPrograms(), params::numPrograms);
    for (const auto& program : params::kPresets)
        EXPECT_GE(hostedProgramIndex(*instance, program.name), 0) << program.name;
}

TEST_P(HostedProgramsAndState, SelectingAProgramThroughTheHostSetsItsValues)
{
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    for (const int index : {44, 13})
    {
        SCOPED_TRACE(index);
        const int hostedIndex =
            hostedProgramIndex(*instance, params::kPresets[static_cast<size_t>(index)].name);
        ASSERT_GE(hostedIndex, 0);
        instance->setCurrentProgram(hostedIndex);
        runOneBlock(*instance);
        expectProgramValues(*instance, index);
        EXPECT_EQ(instance->getCurrentProgram(), hostedIndex);
    }
}

// Hosts that show a program list drive the wrapper's "Program" parameter directly.
TEST(HostedVst3Programs, TheProgramParameterSelectsAProgram)
{
    const Host host{Format::vst3};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    auto* program = findParameterNamed(*instance, "Program");
    ASSERT_NE(program, nullptr);

    program->beginChangeGesture();
    program->setValueNotifyingHost(44.0f / 49.0f);
    program->endChangeGesture();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    EXPECT_EQ(instance->getCurrentProgram(), 44);
    EXPECT_EQ(instance->getParameters()[1]->getCurrentValueAsText(), "900 Hz");
    EXPECT_LT(instance->getParameters()[13]->getValue(), 0.5f) << "ensemble is off in Squelch Brass";
    EXPECT_EQ(program->getCurrentValueAsText(), "Squelch Brass");
}

TEST_P(HostedProgramsAndState, AStateSavedThroughTheHostRestoresIntoAFreshInstance)
{
    juce::MemoryBlock saved;
    std::vector<float> values;
    {
        const auto source = host.instantiate();
        ASSERT_NE(source, nullptr);
        source->setCurrentProgram(hostedProgramIndex(*source, params::kPresets[41].name));
        runOneBlock(*source);
        for (const auto& [id, value] : {std::pair{"tune", 0.8f}, {"phaser", 1.0f}, {"cutoff", 0.3f}})
        {
            auto* parameter = hostedParameter(*source, GetParam(), params::indexOf(id));
            ASSERT_NE(parameter, nullptr);
            parameter->beginChangeGesture();
            parameter->setValueNotifyingHost(value);
            parameter->endChangeGesture();
        }
        runOneBlock(*source);
        for (int i = 0; i < params::numParameters; ++i)
            values.push_back(hostedParameter(*source, GetParam(), i)->getValue());
        source->getStateInformation(saved);
    }
    ASSERT_GT(saved.getSize(), 0u);
    EXPECT_NEAR(values[static_cast<size_t>(params::tune)], 0.8f, 1.0e-6);

    const auto restored = host.instantiate();
    ASSERT_NE(restored, nullptr);
    restored->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    runOneBlock(*restored);
    for (int i = 0; i < params::numParameters; ++i)
        EXPECT_NEAR(hostedParameter(*restored, GetParam(), i)->getValue(), values[static_cast<size_t>(i)],
                    1.0e-6)
            << params::specs[static_cast<size_t>(i)].id;
    if (GetParam() == Format::vst3)
    {
        EXPECT_EQ(restored->getCurrentProgram(), 41);
    }
}

TEST_P(HostedProgramsAndState, ATuningInTheStateSurvivesTheHostAndPlays)
{
    // A state as the instrument writes it with a just scale loaded, its program 5 and no parameters.
    const juce::String scale =
        "Just on C\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
    juce::XmlElement document("QuorvelStrings81");
    document.setAttribute("program", 5);
    auto* tuningElement = document.createNewChildElement("TUNING");
    tuningElement->setAttribute("name", "Just on C");
    tuningElement->setAttribute("scale", scale);
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(document, state);

    const auto play = [](juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 0);
        std::vector<float> out;
        for (int block = 0; block < 40; ++block)
        {
            instance.processBlock(buffer, midi);
            midi.clear();
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    };

    juce::MemoryBlock saved;
    std::vector<float> tuned;
    {
        const auto source = host.instantiate();
        ASSERT_NE(source, nullptr);
        source->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        runOneBlock(*source);
        source->getStateInformation(saved);
    }
    const auto savedDocument =
        juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(savedDocument, nullptr);
    const auto* savedTuning = savedDocument->getChildByName("TUNING");
    ASSERT_NE(savedTuning, nullptr);
    EXPECT_EQ(savedTuning->getStringAttribute("name"), "Just on C");
    EXPECT_EQ(savedTuning->getStringAttribute("scale"), scale);

    // Restored into fresh instances, the state plays alike, and unlike the divider tuning.
    const auto first = host.instantiate();
    const auto second = host.instantiate();
    const auto plain = host.instantiate();
    ASSERT_TRUE(first != nullptr && second != nullptr && plain != nullptr);
    first->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    document.removeChildElement(tuningElement, true);
    juce::MemoryBlock withoutTuning;
    juce::AudioProcessor::copyXmlToBinary(document, withoutTuning);
    plain->setStateInformation(withoutTuning.getData(), static_cast<int>(withoutTuning.getSize()));
    const auto tunedSound = play(*first);
    EXPECT_EQ(play(*second), tunedSound);
    EXPECT_NE(play(*plain), tunedSound);
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedProgramsAndState, testing::Values(Format::vst3, Format::lv2),
                         testing::PrintToStringParamName());
} // namespace
