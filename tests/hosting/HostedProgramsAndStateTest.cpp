/*
 * Tests how the instrument's programs and saved state behave when a JUCE host runs it as a VST3 or
 * an LV2 plug-in. A typical test makes instances from a Host, changes them through host-side
 * parameters, programs or state blocks, runs audio blocks or the message loop so that the change
 * arrives, and compares what the host reads, hears or saves with the parameter table or with
 * another instance. Tests that need the instrument's own data inside a host's state go through
 * instrumentStateIn, which both unpacks that data and puts an altered version back.
 */
#include "HostedPlugin.h"
#include "params/FactoryPrograms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace hosting;

namespace
{
/** The instrument's own saved state inside a host's, which wraps it: a VST3 host keeps the
    component's stream (the state, then the wrapper's own data) in base64 in an XML document, an LV2
    host a string property in base64. With replacement, the host's state with the instrument's
    state replaced is returned instead, and what it replaced goes to instrumentState. */
juce::MemoryBlock instrumentStateIn(Format format, const juce::MemoryBlock& hostState,
                                    const juce::MemoryBlock* replacement = nullptr)
{
    // Finds where the instrument's XML block ends in the stream: bytes 4 to 7 hold the text
    // length, little-endian, after a 4-byte marker. A length of 500 in a 700-byte stream gives
    // 508, which leaves 192 bytes to the wrapper. A stream shorter than 8 bytes has no length to
    // read and counts whole.
    const auto instrumentPart = [](const juce::MemoryBlock& stream)
    {
        const auto length =
            stream.getSize() >= 8
                ? juce::ByteOrder::littleEndianInt(static_cast<const char*>(stream.getData()) + 4)
                : 0u;
        return static_cast<size_t>(std::min<juce::uint64>(8u + length, stream.getSize()));
    };
    if (format == Format::vst3)
    {
        auto document = juce::AudioProcessor::getXmlFromBinary(hostState.getData(),
                                                               static_cast<int>(hostState.getSize()));
        auto* component = document != nullptr ? document->getChildByName("IComponent") : nullptr;
        juce::MemoryBlock stream;
        // A state that is no XML, has no IComponent element or holds text that does not decode
        // gives an empty block.
        if (component == nullptr || !stream.fromBase64Encoding(component->getAllSubText()))
            return {};
        const auto size = instrumentPart(stream);
        if (replacement == nullptr)
            return {stream.getData(), size};
        juce::MemoryBlock replaced(*replacement);
        replaced.append(static_cast<const char*>(stream.getData()) + size, stream.getSize() - size);
        // The old text has to go first: addTextElement appends, and getAllSubText would later join
        // the old and the new base64.
        component->deleteAllTextElements();
        component->addTextElement(replaced.toBase64Encoding());
        juce::MemoryBlock result;
        juce::AudioProcessor::copyXmlToBinary(*document, result);
        return result;
    }
    const auto text = hostState.toString();
    const juce::String property = "StateString> \"";
    // indexOf gives -1 when the property is absent, so start becomes 13, one less than the 14
    // characters searched for. The check below tells a miss from a match that way, since a match
    // starts at 14 or later.
    const auto start = text.indexOf(property) + property.length();
    const auto end = text.indexOf(start, "\"");
    juce::MemoryBlock stream;
    if (start < property.length() || end < 0 || !stream.fromBase64Encoding(text.substring(start, end)))
        return {};
    if (replacement == nullptr)
        return {stream.getData(), instrumentPart(stream)};
    const auto replaced = text.substring(0, start) + replacement->toBase64Encoding() + text.substring(end);
    // The extra byte is the terminating zero, which getNumBytesAsUTF8 leaves out.
    return {replaced.toRawUTF8(), replaced.getNumBytesAsUTF8() + 1};
}

// Runs its tests once per plug-in format; GetParam() decides the host as well as how parameters
// are looked up and scaled.
class HostedProgramsAndState : public testing::TestWithParam<Format>
{
protected:
    /** Lets the plug-in's audio side take up what the host changed, as the next block would. */
    static void runOneBlock(juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        instance.processBlock(buffer, midi);
        // Gives notifications that wait for the message thread 50 ms to be delivered; without this
        // the host side could still show old values.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(50);
    }

    // A missing parameter yields -1, outside the normalised range of 0 to 1, so the comparison
    // fails under the parameter's id instead of dereferencing null.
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
    // The loop compares the host with the table, so a reordered table would still pass it; these
    // literal names pin the first and last places.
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
        // A program's place in the host's list can differ from its place in the table, so it is
        // found by name, while index stays the key into the table.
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
    // The 50 programs, 0 to 49, spread evenly over the range 0 to 1, so program 44 lies at 44/49,
    // about 0.898.
    program->setValueNotifyingHost(44.0f / 49.0f);
    program->endChangeGesture();
    // No audio block is run here: the message loop alone has to carry the selection to the other
    // parameters.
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
        // The source lives only in this scope, so the saved bytes are all that the second instance
        // gets from it.
        const auto source = host.instantiate();
        ASSERT_NE(source, nullptr);
        source->setCurrentProgram(hostedProgramIndex(*source, params::kPresets[41].name));
        runOneBlock(*source);
        // The edits go on top of program 41, so a restore that merely selected the program again
        // would lose them. The first pair is spelled out because the list's element type is
        // deduced from it.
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
    // Confirms that an edit took hold before the save; if the writes had been ignored, the
    // comparison below would prove little.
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
    // Plays key 64 from the first sample and returns the left channel of 40 blocks. The events are
    // cleared after the first block, since the note-on would otherwise be sent again in each one.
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
    // A Scala scale: a description, the number of notes, then one ratio per step, with 1/1 left
    // implicit and 2/1 as the octave. The fourth ratio, 5/4, is about 386 cents where equal
    // temperament has 400.
    const juce::String scale =
        "Just on C\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";

    // A fresh instance's state through the host, with a just scale put into the instrument's part
    // as the instrument writes it.
    juce::MemoryBlock plainState, saved;
    {
        const auto source = host.instantiate();
        ASSERT_NE(source, nullptr);
        runOneBlock(*source);
        source->getStateInformation(plainState);
        const auto own = instrumentStateIn(GetParam(), plainState);
        auto document =
            juce::AudioProcessor::getXmlFromBinary(own.getData(), static_cast<int>(own.getSize()));
        // An empty block from instrumentStateIn yields no document, so a failed unpacking stops
        // the test here too.
        ASSERT_NE(document, nullptr);
        auto* element = document->createNewChildElement("TUNING");
        element->setAttribute("name", "Just on C");
        element->setAttribute("scale", scale);
        juce::MemoryBlock tuned;
        juce::AudioProcessor::copyXmlToBinary(*document, tuned);
        const auto withTuning = instrumentStateIn(GetParam(), plainState, &tuned);
        ASSERT_GT(withTuning.getSize(), 0u);
        // The edited state is loaded and then saved again, so the block used from here on was
        // written by the plug-in after it read the tuning, not assembled by the test.
        source->setStateInformation(withTuning.getData(), static_cast<int>(withTuning.getSize()));
        runOneBlock(*source);
        source->getStateInformation(saved);
    }

    // The host's save of it holds the tuning as it was given.
    const auto own = instrumentStateIn(GetParam(), saved);
    const auto savedDocument =
        juce::AudioProcessor::getXmlFromBinary(own.getData(), static_cast<int>(own.getSize()));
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
    plain->setStateInformation(plainState.getData(), static_cast<int>(plainState.getSize()));
    const auto tunedSound = play(*first);
    EXPECT_EQ(play(*second), tunedSound);
    // Shows that the tuning reaches the sound; the equality above would also hold if both
    // instances ignored the scale.
    EXPECT_NE(play(*plain), tunedSound);
}

// A host's value that is no number (NaN from a VST3 host's normalised value, or from an LV2 host's
// plain one) leaves the parameter as it was: the plug-in plays and saves that value, and the host
// is told it again.
TEST_P(HostedProgramsAndState, AValueThatIsNoNumberLeavesEveryParameterAsItWas)
{
    const auto poisoned = host.instantiate();
    const auto untouched = host.instantiate();
    ASSERT_TRUE(poisoned != nullptr && untouched != nullptr);
    // Every parameter away from its default and from the ends of its range, as the host shows it.
    std::vector<float> held;
    // A toggle is held at the opposite of its default, so 1 becomes 0 and 0 becomes 1; other kinds
    // take 0.3 on the host's scale of 0 to 1.
    for (const auto& spec : params::specs)
        held.push_back(spec.kind == params::Spec::Kind::toggle ? (spec.defaultValue > 0.5f ? 0.0f : 1.0f)
                                                               : 0.3f);
    const auto write = [this](juce::AudioPluginInstance& instance, int index, float value)
    {
        auto* parameter = hostedParameter(instance, GetParam(), index);
        // ASSERT_NE returns from the enclosing function, here just the lambda, which therefore has
        // to return void. A missing parameter is recorded as a failure without ending the test at
        // this point.
        ASSERT_NE(parameter, nullptr);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(value);
        parameter->endChangeGesture();
    };
    for (auto* instance : {poisoned.get(), untouched.get()})
    {
        for (int i = 0; i < params::numParameters; ++i)
            write(*instance, i, held[static_cast<size_t>(i)]);
        runOneBlock(*instance);
    }

    for (int i = 0; i < params::numParameters; ++i)
        write(*poisoned, i, std::numeric_limits<float>::quiet_NaN());
    // The host hears back from the plug-in through the message loop.
    const auto told = [&]
    {
        // The negated "<=" is deliberate: comparisons with NaN are false, so a parameter that
        // still shows NaN counts as not told, while a plain ">" would let it pass.
        for (int i = 0; i < params::numParameters; ++i)
            if (!(std::abs(hostedParameter(*poisoned, GetParam(), i)->getValue() -
                           held[static_cast<size_t>(i)]) <= 1.0e-5f))
                return false;
        return true;
    };
    // The other instance runs as many blocks, so that its oscillators are where the first one's are.
    for (int block = 0; block < 40 && !told(); ++block)
    {
        // Each round pumps the message loop for 50 ms per instance, so 40 rounds wait up to about
        // 4 seconds; the loop ends early once told() holds.
        runOneBlock(*poisoned);
        runOneBlock(*untouched);
    }
    // Running out of rounds is no failure in itself, so the values are checked once more, which
    // also names each parameter that is off.
    for (int i = 0; i < params::numParameters; ++i)
        EXPECT_NEAR(hostedParameter(*poisoned, GetParam(), i)->getValue(), held[static_cast<size_t>(i)],
                    1.0e-5f)
            << "reported: " << params::specs[static_cast<size_t>(i)].id;

    // What plays: a chord in both sounds the same.
    const auto play = [](juce::AudioPluginInstance& instance)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        midi.addEvent(juce::MidiMessage::noteOn(1, 48, 0.8f), 0);
        midi.addEvent(juce::MidiMessage::noteOn(1, 64, 0.8f), 0);
        std::vector<float> out;
        for (int block = 0; block < 20; ++block)
        {
            instance.processBlock(buffer, midi);
            midi.clear();
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + blockSize);
        }
        return out;
    };
    const auto sound = play(*untouched);
    EXPECT_GT(*std::max_element(sound.begin(), sound.end()), 0.01f);
    EXPECT_EQ(play(*poisoned), sound) << "played";

    // What is saved: the instrument's own state holds the same values.
    const auto valuesSaved = [this](juce::AudioPluginInstance& instance)
    {
        juce::MemoryBlock saved;
        instance.getStateInformation(saved);
        const auto own = instrumentStateIn(GetParam(), saved);
        const auto document =
            juce::AudioProcessor::getXmlFromBinary(own.getData(), static_cast<int>(own.getSize()));
        std::map<juce::String, double> values;
        if (document != nullptr)
            for (const auto* child : document->getChildWithTagNameIterator("PARAM"))
                values[child->getStringAttribute("id")] = child->getDoubleAttribute("value");
        return values;
    };
    const auto expected = valuesSaved(*untouched);
    // Two unreadable states would give two empty maps that compare equal; the size check rules
    // that out.
    EXPECT_EQ(expected.size(), params::specs.size());
    EXPECT_EQ(valuesSaved(*poisoned), expected) << "saved";
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedProgramsAndState, testing::Values(Format::vst3, Format::lv2),
                         testing::PrintToStringParamName());
} // namespace
