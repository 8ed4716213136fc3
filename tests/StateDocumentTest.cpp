// The saved-state document without the framework, held to the framework itself: the same host
// operations on the processor (which saves and restores through state::Document) and on a reference
// that keeps its state in the framework's own parameter tree, written by createXml and
// copyXmlToBinary, must give the same bytes and the same values.

#include "state/StateDocument.h"
#include "TestHelpers.h"
#include "params/FactoryPrograms.h"
#include "params/Parameters.h"
#include "state/StateCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace testing_helpers;

namespace
{
// Goes through fromUTF8 with an explicit length because juce::String's plain char constructor
// expects ASCII, and the tuning names here hold letters such as é and 漢.
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** The state kept in the framework's parameter tree, as the processor kept it before it had a
    document of its own: copyState and createXml to save, fromXml and replaceState to restore. */
class FrameworkReference : public juce::AudioProcessor
{
public:
    // The root tag becomes the type of the parameter tree, and so the name of the root element
    // that createXml writes.
    FrameworkReference()
        : AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true)),
          apvts(*this, nullptr, state::rootTag, params::createLayout())
    {
    }

    // Saves in two attempts. The whole tree, with unknown children and attributes, is written
    // first; if the resulting text would not pass the reader's own check, a plain document with
    // just the program, the known parameters and the tuning replaces it.
    void getStateInformation(juce::MemoryBlock& destination) override
    {
        auto tree = apvts.copyState();
        for (auto child : tree)
        {
            // A NaN is saved as 0, so the document never carries a number that cannot be compared
            // or limited on the way back.
            const auto* value = child.getPropertyPointer("value");
            if (value != nullptr && value->isDouble() && std::isnan(static_cast<double>(*value)))
                child.setProperty("value", 0.0, nullptr);
        }
        // Replacing a property keeps its place among the attributes, while a new one goes to the
        // end. A restored root with first, program and last is therefore written in that same
        // order, which the byte comparison relies on.
        tree.setProperty("program", program, nullptr);
        auto document = tree.createXml();
        // The divider tuning is expressed by the absence of the element; restoring starts from it
        // for the same reason.
        if (!tuning.isDividerTuning())
        {
            auto* element = document->createNewChildElement(state::tuningTag);
            element->setAttribute("name", fromUtf8(tuning.name));
            element->setAttribute("scale", fromUtf8(tuning.scaleText));
            if (!tuning.mappingText.empty())
                element->setAttribute("mapping", fromUtf8(tuning.mappingText));
        }
        copyXmlToBinary(*document, destination);
        // Cuts the text out of the wrapped block: the header in front and the single closing zero
        // behind are not part of it.
        const std::string_view text(static_cast<const char*>(destination.getData()) + state::headerBytes,
                                    destination.getSize() - state::headerBytes - 1);
        if (state::whyNotReadableText(text).empty())
            return;
        // The scenario with 600000 '>' characters ends here: each is written back as &gt;, so that
        // attribute alone grows to 2400000 characters. Parameters now follow the order of
        // params::specs, not the order of the restored document.
        juce::XmlElement plain(document->getTagName());
        plain.setAttribute("program", document->getStringAttribute("program"));
        for (const auto& spec : params::specs)
            if (const auto* child = document->getChildByAttribute("id", spec.id))
            {
                // The child keeps the tag it came with, since parameters are found by id and not
                // by tag.
                auto* copy = plain.createNewChildElement(child->getTagName());
                copy->setAttribute("id", spec.id);
                if (child->hasAttribute("value"))
                    copy->setAttribute("value", child->getStringAttribute("value"));
            }
        // addChildElement takes ownership, and document still owns the original, so a copy is
        // handed over.
        if (const auto* element = document->getChildByName(state::tuningTag))
            plain.addChildElement(new juce::XmlElement(*element));
        copyXmlToBinary(plain, destination);
    }

    // Checks the wrapping and the root before it changes anything, so refused data leaves program,
    // values and tuning as they were. After that the order matters: the tuning is taken out of the
    // document, numbers are limited in its text, the tree is built from that text, and only then
    // do the parameters receive their values.
    void setStateInformation(const void* data, int size) override
    {
        std::string_view text;
        // A negative size would turn into a huge size_t, so it is raised to 0 first.
        if (!state::whyNotUnwrappable(data, static_cast<size_t>(std::max(size, 0)), text).empty())
            return;
        auto document = getXmlFromBinary(data, size);
        if (document == nullptr || !document->getTagName().equalsIgnoreCase(state::rootTag))
            return;

        // Set before the element is looked for: a state without a tuning, or with one that is
        // refused, ends on the divider tuning and does not keep the previous one.
        tuning = tuning::dividerTuning();
        if (auto* element = document->getChildByName(state::tuningTag))
        {
            // The texts are read before the loop below, which deletes the element they come from.
            auto saved = tuning::fromSaved(element->getStringAttribute("name").toStdString(),
                                           element->getStringAttribute("scale").toStdString(),
                                           element->getStringAttribute("mapping").toStdString());
            // Removes each tuning element, duplicates too. One left in the tree would be written
            // back beside the element that saving adds.
            while (auto* any = document->getChildByName(state::tuningTag))
                document->removeChildElement(any, true);
            if (saved.tuning)
                tuning = *saved.tuning;
        }
        for (auto* child : document->getChildIterator())
            if (auto* ranged = apvts.getParameter(child->getStringAttribute("id")))
                if (child->hasAttribute("value"))
                {
                    // Numbers are read by the same function the document uses, so both sides agree
                    // on texts such as "nan", "0x1p-2" or an empty one.
                    const auto value =
                        state::readNumberText(child->getStringAttribute("value").toStdString());
                    const auto& range = ranged->getNormalisableRange();
                    // NaN is picked out first because jlimit cannot order it. A value like -1e300
                    // lands on the start of the range.
                    child->setAttribute("value", std::isnan(value)
                                                     ? 0.0
                                                     : juce::jlimit<double>(range.start, range.end, value));
                }
        auto tree = juce::ValueTree::fromXml(*document);
        // A missing program attribute reads as program 0.
        program = state::readIntegerText(document->getStringAttribute("program", "0").toStdString());
        // A parameter the document does not mention gets a child with its present value, so it
        // stays where it is: with resonance at 0.5, a state that lists just volume and horn leaves
        // it at 0.5.
        for (auto* parameter : getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                if (!tree.getChildWithProperty("id", ranged->getParameterID()).isValid())
                {
                    juce::ValueTree child(state::parameterTag);
                    child.setProperty("id", ranged->getParameterID(), nullptr);
                    child.setProperty("value", ranged->convertFrom0to1(ranged->getValue()), nullptr);
                    tree.appendChild(child, nullptr);
                }
        apvts.replaceState(tree);
        // Sends each value through the normal host path once more after the tree is in place. The
        // lookup returns the first child with the id, so for cutoff saved as 100 and again as 5000
        // it is 100 that is sent.
        for (auto* parameter : getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            const auto child = apvts.state.getChildWithProperty("id", ranged->getParameterID());
            // A child without a value says nothing about its parameter, which keeps what it has.
            if (!child.isValid() || !child.hasProperty("value"))
                continue;
            const auto value = static_cast<float>(
                state::readNumberText(child.getProperty("value").toString().toStdString()));
            ranged->setValueNotifyingHost(ranged->convertTo0to1(value));
        }
    }

    // The index is used unchecked, so callers must stay within 0 to numPrograms - 1, as the
    // scenarios do. Values go out in programWriteOrder.
    void setCurrentProgram(int index) override
    {
        program = index;
        for (const auto parameter : params::programWriteOrder)
            params::writeAsHost(apvts, parameter, params::kPresets[static_cast<size_t>(index)][parameter]);
    }

    // The overrides from here on are there because the base class demands them; the reference is
    // never asked to render.
    const juce::String getName() const override { return "reference"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return params::numPrograms; }
    int getCurrentProgram() override { return program; }
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}

    // Public, as on the processor, so that run and valuesOf can treat both types alike.
    juce::AudioProcessorValueTreeState apvts;
    int program = 0;
    tuning::Tuning tuning = tuning::dividerTuning();
};

// Wraps text the way copyXmlToBinary does: the magic number, the length, the text and a zero byte.
// The length counts the zero, so 10 bytes of text give a length of 11 and a block of 4 + 4 + 10 +
// 1 = 19 bytes.
juce::MemoryBlock wrapText(const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(state::magic));
    out.writeInt(static_cast<int>(text.size() + 1));
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

// Builds a tuning from texts that must be valid. A function with a return value cannot use ASSERT,
// so a refused text is reported and the divider tuning stands in to let the test go on.
tuning::Tuning tuningOf(const std::string& name, const std::string& scale, const std::string& mapping = {})
{
    auto reading = tuning::fromSaved(name, scale, mapping);
    EXPECT_TRUE(reading.tuning) << reading.problem;
    return reading.tuning ? *reading.tuning : tuning::dividerTuning();
}

// A scale in twelve steps: a name, the count, eleven values in cents, marked by their dots, and
// the closing octave as the ratio 2/1.
const std::string equalScale =
    "Equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";

/** One thing a host does to an instrument. */
struct Step
{
    enum Kind
    {
        program,
        value,
        restore,
        tune,
        save
    } kind;
    // Each kind reads just its own fields: program uses number, value uses id and plain, restore
    // uses bytes, tune uses tuning, and save uses none.
    int number = 0;
    const char* id = nullptr;
    float plain = 0.0f;
    juce::MemoryBlock bytes;
    tuning::Tuning tuning = tuning::dividerTuning();
};

// These helpers fill Step by position, so their lists must follow the order of its fields. The
// tuning left out at the end takes its default.
Step selectProgram(int number)
{
    return {Step::program, number, nullptr, 0.0f, {}};
}
Step setValue(const char* id, float plain)
{
    return {Step::value, 0, id, plain, {}};
}
// Takes bare XML and adds the binary wrapping, since a restore step holds bytes as a host would
// pass them.
Step restoreText(const std::string& text)
{
    return {Step::restore, 0, nullptr, 0.0f, wrapText(text)};
}
Step setTuning(tuning::Tuning t)
{
    return {Step::tune, 0, nullptr, 0.0f, {}, std::move(t)};
}
/** A save whose bytes are restored at once, as a host reloading a project does. */
Step saveAndReload()
{
    return {Step::save, 0, nullptr, 0.0f, {}};
}

struct Scenario
{
    std::string name;
    std::vector<Step> steps;
};

// Plays the steps on either processor type, so both receive exactly the same calls. Setting a
// tuning is the one operation they do not share, hence the callback. It may be empty only when no
// step is a tune, because calling an empty std::function throws.
template <typename Processor>
void run(Processor& processor, const std::vector<Step>& steps,
         const std::function<void(Processor&, const tuning::Tuning&)>& tune)
{
    for (const auto& step : steps)
    {
        switch (step.kind)
        {
        case Step::program:
            processor.setCurrentProgram(step.number);
            break;
        case Step::value:
            params::writeAsHost(*processor.apvts.getParameter(step.id), step.plain);
            break;
        case Step::restore:
            processor.setStateInformation(step.bytes.getData(), static_cast<int>(step.bytes.getSize()));
            break;
        case Step::tune:
            tune(processor, step.tuning);
            break;
        case Step::save:
        {
            // The bytes go back into the same processor, so whatever saving or restoring changes
            // shows up in the next save.
            juce::MemoryBlock saved;
            processor.getStateInformation(saved);
            processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
            break;
        }
        }
    }
}

// rootAttributes is joined straight to the tag and must begin with a space. With no children the
// default gives <QuorvelStrings81 program="4"></QuorvelStrings81>.
std::string documentOf(const std::string& children, const std::string& rootAttributes = R"( program="4")")
{
    return "<QuorvelStrings81" + rootAttributes + ">" + children + "</QuorvelStrings81>";
}

// Builds the list anew on each call. The first test runs all of it; the document-only test picks
// the entries made purely of restore steps, so a new entry of that shape is covered by both.
std::vector<Scenario> scenarios()
{
    std::vector<Scenario> list;
    // No steps at all: what an untouched instance saves must already agree.
    list.push_back({"a fresh instance", {}});
    for (int p = 0; p < params::numPrograms; ++p)
        list.push_back({"program " + std::to_string(p), {selectProgram(p)}});
    // The second round checks that a state which has been through one reload no longer changes.
    list.push_back(
        {"program 13 saved and reloaded twice", {selectProgram(13), saveAndReload(), saveAndReload()}});

    // Values at and beyond the ranges, and values whose text has many digits.
    list.push_back(
        {"odd values",
         {setValue("crescendo", 0.123456789f), setValue("cutoff", 12345.678f), setValue("tune", -0.0000123f),
          setValue("phaserRate", 7.9999f), setValue("volume", 1.0e-7f), setValue("sustain", 5.99999f)}});
    list.push_back({"values beyond the ranges",
                    {setValue("cutoff", 1.0e9f), setValue("resonance", -4.0f), setValue("tune", 3.0f),
                     setValue("horn", 0.7f), setValue("ensemble", 0.2f)}});
    // These come in as text, not through a host write. Horn at 0.5 and cello at 0.4999 lie on
    // either side of one half, and bassVolume has spaces around its number.
    list.push_back(
        {"stored values at and beyond the ranges",
         {restoreText(documentOf(
             R"(<PARAM id="cutoff" value="40"/><PARAM id="resonance" value="1.0000001"/>)"
             R"(<PARAM id="tune" value="-1e300"/><PARAM id="volume" value="1e-300"/>)"
             R"(<PARAM id="crescendo" value="0.0049"/><PARAM id="sustain" value="6"/>)"
             R"(<PARAM id="phaserRate" value="0.123456789012345678"/><PARAM id="horn" value="0.5"/>)"
             R"(<PARAM id="cello" value="0.4999"/><PARAM id="bassVolume" value=" 0.25 "/>)"))}});
    // Program 40 is selected first, so the parameters hold a preset's values when the unreadable
    // texts arrive.
    list.push_back(
        {"texts that are no number",
         {selectProgram(40),
          restoreText(documentOf(R"(<PARAM id="cutoff" value="nan"/><PARAM id="volume" value="loud"/>)"
                                 R"(<PARAM id="sustain" value="inf"/><PARAM id="tune" value="-inf"/>)"
                                 R"(<PARAM id="bassVolume" value=""/><PARAM id="resonance" value="0x1p-2"/>)",
                                 R"( program="x")"))}});

    // Orders, duplicates, missing values and children, unknown children and attributes.
    std::string reversed;
    // Every parameter is listed, last one first. The children's order in the saved bytes must
    // match as well as the values.
    for (auto spec = params::specs.rbegin(); spec != params::specs.rend(); ++spec)
        reversed += std::string(R"(<PARAM id=")") + spec->id + R"(" value="0.5"/>)";
    list.push_back(
        {"children in reverse order", {restoreText(documentOf(reversed)), setValue("volume", 0.25f)}});
    // Mixes what the tree keeps, such as nested unknown elements and extra attributes, with what
    // it drops, such as loose text and comments. The cutoff child has its value ahead of its id,
    // so attribute order counts too.
    list.push_back(
        {"unknown children and attributes",
         {restoreText(documentOf(
              R"(<Extra a="1" b="&lt;&amp;&gt;&quot;'"><Deep x="é&#x1F3BB;"><Deeper/></Deep></Extra>)"
              R"(<PARAM id="volume" value="0.3" note="kept"/><PARAM id="legacyThing" value="42"/>text)"
              R"(<![CDATA[<x>]]><!-- c --><PARAM value="0.9" id="cutoff"/>)",
              R"( first="1" program="7" last="&#10;&#13;	")")),
          setValue("cutoff", 500.0f)}});
    // The reload afterwards shows whether the choice between 100 and 5000 survives being written
    // out and read in again.
    list.push_back(
        {"a duplicated child",
         {restoreText(documentOf(R"(<PARAM id="cutoff" value="100"/><PARAM id="volume" value="0.2"/>)"
                                 R"(<PARAM id="cutoff" value="5000"/>)")),
          saveAndReload()}});
    // The Other element counts as volume because matching goes by id. The cutoff child has no
    // value, so the 3000 set before must remain; tune appears twice, with a value only in the
    // first child.
    list.push_back({"children of other tags and without values",
                    {setValue("cutoff", 3000.0f),
                     restoreText(documentOf(R"(<Other id="volume" value="0.1"/><PARAM id="cutoff"/>)"
                                            R"(<PARAM id="resonance"/><PARAM id="tune" value="0.5"/>)"
                                            R"(<PARAM id="tune"/>)"))}});
    // Resonance is moved to 0.5 beforehand to show that a parameter absent from the state is left
    // alone.
    list.push_back({"an earlier version's state without the filter",
                    {setValue("resonance", 0.5f),
                     restoreText(documentOf(R"(<PARAM id="volume" value="0.6"/><PARAM id="horn" value="1"/>)",
                                            R"( program="17")"))}});
    list.push_back(
        {"a root in other letters and no program",
         {restoreText(R"(<quorvelSTRINGS81 z="2"><PARAM id="volume" value="0.4"/></quorvelSTRINGS81>)")}});
    // One below the smallest 32-bit integer, so both readers must agree on a number that does not
    // fit.
    list.push_back({"an extreme program", {restoreText(documentOf("", R"( program="-2147483649")"))}});

    // Tunings: special characters, long texts, a mapping; the divider tuning again.
    const std::string special = "Tab\there, quotes \" ' <less> & more, é ü 漢字 🎻 \\ end";
    // The awkward characters sit both in the name and in the scale's first line, so two attributes
    // need escaping. The program change afterwards must leave the tuning alone.
    list.push_back({"a tuning with special characters",
                    {setTuning(tuningOf(special, "! " + special + "\n" + equalScale)), selectProgram(5)}});
    // The name is as long as the limit allows and made of quotes, and the mapping carries 3000
    // ampersands, so both grow several times when escaped. The limit applies to the text before
    // escaping.
    list.push_back({"a tuning with a long name and a mapping",
                    {setTuning(tuningOf(
                        std::string(tuning::Limits::maxNameBytes, '"'), equalScale,
                        "! " + std::string(3000, '&') +
                            "\n12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"))}});
    // The line breaks are written as &#10; because an attribute's raw line breaks may be turned
    // into spaces by an XML reader, which would ruin the scale text.
    list.push_back(
        {"a tuning restored from a state and saved again",
         {restoreText(documentOf(R"(<tuning name="Mine" scale=")" + std::string("Equal&#10;12&#10;") +
                                 R"(100.&#10;200.&#10;300.&#10;400.&#10;500.&#10;600.&#10;700.&#10;)"
                                 R"(800.&#10;900.&#10;1000.&#10;1100.&#10;2/1&#10;"/>)"
                                 R"(<PARAM id="volume" value="0.5"/>)"))}});
    // The scale cannot be read, so the state is accepted but the divider tuning is in force
    // afterwards.
    list.push_back({"a tuning refused", {restoreText(documentOf(R"(<TUNING name="x" scale="garbage"/>)"))}});
    // After the second step no tuning element may be left in the saved bytes.
    list.push_back({"the divider tuning chosen again",
                    {setTuning(tuningOf("x", equalScale)), setTuning(tuning::dividerTuning())}});

    // A document that grows past the limit when written back is saved plainly.
    list.push_back({"a document too large to write back",
                    {restoreText(documentOf(R"(<PARAM id="volume" value="0.2"/><X v=")" +
                                            std::string(600000, '>') + R"("/>)"))}});
    return list;
}

// Reads in the order of params::specs, so two results can be compared entry by entry, with exact
// float equality.
std::vector<float> valuesOf(juce::AudioProcessorValueTreeState& apvts)
{
    std::vector<float> values;
    for (const auto& spec : params::specs)
        values.push_back(plainValue(apvts, spec.id));
    return values;
}

// Built with an explicit size, so zero bytes in the header and the one at the end take part in the
// comparison.
std::string describe(const juce::MemoryBlock& block)
{
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}
} // namespace

TEST(StateDocument, SavesTheFrameworksBytesAndRestoresItsValues)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE(scenario.name);
        FrameworkReference reference;
        QuorvelStringsProcessor processor;
        // The type is named explicitly because a lambda is not a std::function, and template
        // deduction would fail on the callback.
        run<FrameworkReference>(reference, scenario.steps,
                                [](FrameworkReference& r, const tuning::Tuning& t) { r.tuning = t; });
        run<QuorvelStringsProcessor>(processor, scenario.steps,
                                     [](QuorvelStringsProcessor& p, const tuning::Tuning& t)
                                     { p.setTuning(t); });

        EXPECT_EQ(processor.getCurrentProgram(), reference.program);
        EXPECT_EQ(valuesOf(processor.apvts), valuesOf(reference.apvts));
        // The mapping text is not compared here; a difference in it shows in the saved bytes
        // below.
        EXPECT_EQ(processor.getTuning().name, reference.tuning.name);
        EXPECT_EQ(processor.getTuning().scaleText, reference.tuning.scaleText);

        juce::MemoryBlock expected;
        juce::MemoryBlock saved;
        reference.getStateInformation(expected);
        processor.getStateInformation(saved);
        EXPECT_EQ(describe(saved), describe(expected));
    }
}

TEST(StateDocument, TheDocumentAloneRestoresWhatTheFrameworkRestores)
{
    // The page and the Windows shell hold no framework: a fresh document given a state file must
    // give the values, program and tuning a fresh plug-in takes from it, and save the same bytes.
    for (const auto& scenario : scenarios())
    {
        // Keeps scenarios made only of restores, as the document on its own has no host writes,
        // program selection or save step to replay.
        const auto others = std::count_if(scenario.steps.begin(), scenario.steps.end(),
                                          [](const Step& s) { return s.kind != Step::restore; });
        if (scenario.steps.empty() || others != 0)
            continue;
        SCOPED_TRACE(scenario.name);
        FrameworkReference reference;
        // No callback is needed, since the filter above leaves no tune step.
        run<FrameworkReference>(reference, scenario.steps, {});

        state::Document document;
        state::Restored restored;
        // A fresh plug-in starts from its defaults, so the document must be given the same
        // starting point for parameters the state omits.
        restored.values = state::treeDefaults();
        for (const auto& step : scenario.steps)
        {
            // A copy, because restore reads the present values while it fills the very structure
            // they came from.
            const auto current = restored.values;
            // An empty string means the state was accepted; otherwise it holds the reason for
            // refusal.
            ASSERT_EQ(document.restore(step.bytes.getData(), step.bytes.getSize(), current, restored), "");
        }
        EXPECT_EQ(restored.program, reference.program);
        EXPECT_EQ(std::vector<float>(restored.values.begin(), restored.values.end()),
                  valuesOf(reference.apvts));
        EXPECT_EQ(restored.tuning.name, reference.tuning.name);

        juce::MemoryBlock expected;
        reference.getStateInformation(expected);
        // save returns the wrapped block, header and closing zero included, so it is compared with
        // the whole of expected.
        const auto saved = document.save(restored.values, restored.program, restored.tuning);
        EXPECT_EQ(std::string(saved.begin(), saved.end()), describe(expected));
    }
}

TEST(StateDocument, NumbersAreWrittenAsTheFrameworkWritesThem)
{
    // Gathers places where the notation may change: negative zero, both sides of 1.0e-5 and 1.0e6,
    // the edges of 32-bit integers, floats widened to double, and the smallest and largest
    // doubles.
    const double numbers[] = {0.0,
                              -0.0,
                              1.0,
                              -10.0,
                              0.5,
                              0.15000000596046448,
                              0.1,
                              1.0e-5,
                              1.0e-6,
                              9.99999e-6,
                              1.5e-5,
                              0.00012345678901234,
                              0.0049999998882412910,
                              123.456,
                              999999.9,
                              1.0e6,
                              -1.234567890123457e16,
                              1.0e40,
                              -3.7e-27,
                              20000.0,
                              12345.677734375,
                              0.7,
                              0.69999998807907104,
                              4.0,
                              5.999990463256836,
                              2147483647.0,
                              2147483648.0,
                              -2147483649.0,
                              std::numeric_limits<double>::min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::denorm_min()};
    for (const double number : numbers)
    {
        // The framework's own attribute writer supplies the expected text, so no formatted numbers
        // are spelled out here.
        juce::XmlElement element("x");
        element.setAttribute("v", number);
        EXPECT_EQ(state::numberText(number), element.getStringAttribute("v").toStdString()) << number;
    }
    // A fixed seed makes each run draw the same numbers, so a failure can be repeated.
    juce::Random random(81);
    for (int i = 0; i < 20000; ++i)
    {
        // Spreads the values over many magnitudes: a draw of 0.75 maps to 15000, and with an
        // exponent of 3 becomes 15. The exponent runs from 0 to 11.
        const float plain = juce::jmap(random.nextFloat(), -30000.0f, 30000.0f) *
                            std::pow(10.0f, -static_cast<float>(random.nextInt(12)));
        // Parameter values reach the tree as a var, so this compares with the var's text where the
        // loop above compared with the attribute's.
        const juce::var held(plain);
        ASSERT_EQ(state::numberText(static_cast<double>(plain)), held.toString().toStdString()) << plain;
    }
}

TEST(StateDocument, ReadsWhatTheFrameworksReaderReads)
{
    // Attributes, entities, references and characters of every width, text and sections dropped.
    const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<!-- before --><?pi x?>"
                             "<QuorvelStrings81 a='1' b=\"&lt;&gt;&amp;&quot;&apos;\" "
                             "c=\"&#65;&#x42;&#x1F3BB;é漢\"\r\n\td = \"x\">"
                             "text<![CDATA[<z/>]]><One><Two k=\"\t\r\n\"/>tail</One><!-- inner "
                             "--><Three/></QuorvelStrings81> after";
    // The check comes first because parseCheckedText is meant for text that has already passed it.
    ASSERT_EQ(state::whyNotReadableText(text), "");
    const auto read = state::parseCheckedText(text);
    const auto expected = juce::ValueTree::fromXml(*juce::parseXML(fromUtf8(text)));

    // A lambda cannot call itself by name, so it is held in a std::function and captures that by
    // reference to walk down the children.
    std::function<void(const state::Element&, const juce::ValueTree&)> compare =
        [&compare](const state::Element& element, const juce::ValueTree& tree)
    {
        EXPECT_EQ(element.tag, tree.getType().toString().toStdString());
        // The counts are asserted before the loops because the tree's count drives the index into
        // the element's vector. A failure leaves this level only.
        ASSERT_EQ(static_cast<int>(element.attributes.size()), tree.getNumProperties());
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            EXPECT_EQ(element.attributes[static_cast<size_t>(i)].first,
                      tree.getPropertyName(i).toString().toStdString());
            EXPECT_EQ(element.attributes[static_cast<size_t>(i)].second,
                      tree.getProperty(tree.getPropertyName(i)).toString().toStdString());
        }
        // Text between elements is not a child on either side: the root here has two, One and
        // Three.
        ASSERT_EQ(static_cast<int>(element.children.size()), tree.getNumChildren());
        for (int i = 0; i < tree.getNumChildren(); ++i)
            compare(element.children[static_cast<size_t>(i)], tree.getChild(i));
    };
    compare(read, expected);

    // Written back, the framework's bytes.
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(*expected.createXml(), block);
    // Skips the two 4-byte integers in front and leaves out the closing zero, 9 bytes in all,
    // because documentText gives bare text.
    EXPECT_EQ(state::documentText(read),
              std::string(static_cast<const char*>(block.getData()) + 8, block.getSize() - 9));
}

TEST(StateDocument, TheTableOfStateFilesRestoresAsThePageAndTheToolDo)
{
    // The page's browser test holds the page and the tool to the same table.
    const auto table =
        juce::JSON::parse(juce::File(QS_SOURCE_DIR).getChildFile("tests/web/state-files.json"));
    const auto base = table["base"].toString();
    const auto* cases = table["cases"].getArray();
    // Asserted before the loop, which dereferences the pointer; a file that is missing or
    // unreadable stops the test here.
    ASSERT_NE(cases, nullptr);
    ASSERT_GE(cases->size(), 6);
    for (const auto& c : *cases)
    {
        SCOPED_TRACE(c["name"].toString());
        // The case's own children stand ahead of the shared ones in base, so where both name a
        // parameter the case's child is the first in the document.
        const auto text = "<QuorvelStrings81" + c["root"].toString() + ">" + c["children"].toString() + base +
                          "</QuorvelStrings81>";
        const auto bytes = wrapText(text.toStdString());

        QuorvelStringsProcessor processor;
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        FrameworkReference reference;
        reference.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        EXPECT_EQ(valuesOf(processor.apvts), valuesOf(reference.apvts));

        const auto& expected = c["expect"];
        EXPECT_EQ(processor.getCurrentProgram(), static_cast<int>(expected["program"]));
        // Only the parameters a case lists are checked. The tolerance grows with the value: 1e-5
        // up to 1, and 0.05 for 5000.
        for (const auto& property : expected["values"].getDynamicObject()->getProperties())
            EXPECT_NEAR(plainValue(processor.apvts, property.name.toString().toRawUTF8()),
                        static_cast<float>(static_cast<double>(property.value)),
                        1e-5 * std::max(1.0, std::abs(static_cast<double>(property.value))))
                << property.name.toString();
        // The tuning entry has three meanings: a string names the tuning that must be in force, an
        // entry that is no string means it must be refused, and no entry means the state has none.
        const bool tuned = expected["tuning"].isString();
        EXPECT_EQ(processor.getTuning().isDividerTuning(), !tuned);
        if (tuned)
        {
            EXPECT_EQ(fromUtf8(processor.getTuning().name), expected["tuning"].toString());
        }
        // Only a refusal may leave a problem text; a state that simply has no tuning must not.
        const bool refused = expected.getDynamicObject()->hasProperty("tuning") && !tuned;
        EXPECT_EQ(processor.getStateTuningProblem().isNotEmpty(), refused)
            << processor.getStateTuningProblem();

        // The page's module and the Windows shell restore with the document alone.
        state::Document document;
        state::Restored restored;
        // Called without the processor, from the defaults a fresh instance has, and held to the
        // processor's values, program and tuning name.
        ASSERT_EQ(document.restore(bytes.getData(), bytes.getSize(), state::treeDefaults(), restored), "");
        EXPECT_EQ(std::vector<float>(restored.values.begin(), restored.values.end()),
                  valuesOf(processor.apvts));
        EXPECT_EQ(restored.program, processor.getCurrentProgram());
        EXPECT_EQ(restored.tuning.name, processor.getTuning().name);
    }
}

TEST(StateDocument, AttributesNamedAsBinaryAreKeptAsTextNeverDecoded)
{
    // The framework's tree decodes an attribute named "base64:..." into a block of the size its text
    // declares: "-1." or "2000000000." asked it for gigabytes. The document keeps such text as it is,
    // and the framework writes a well-formed block's text back unchanged, so the bytes still agree.
    juce::MemoryBlock block("abc", 3);
    // The framework's form begins with the size in bytes and a dot, so this text starts with "3."
    // and declares just what it holds.
    const auto wellFormed = block.toBase64Encoding().toStdString();
    for (const auto& value : {std::string("-1."), std::string("2000000000.AAAA"), wellFormed})
    {
        SCOPED_TRACE(value);
        const auto text =
            documentOf(R"(<Blob base64:data=")" + value + R"("/><PARAM id="volume" value="0.3"/>)");
        const auto bytes = wrapText(text);
        QuorvelStringsProcessor processor;
        processor.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
        // The parameter after the odd element must still arrive, so the state was not dropped
        // because of it.
        EXPECT_NEAR(plainValue(processor.apvts, "volume"), 0.3f, 1e-6f);
        juce::MemoryBlock saved;
        processor.getStateInformation(saved);
        // The saved text must hold the attribute letter for letter, whether or not it could be
        // decoded.
        EXPECT_NE(describe(saved).find(R"(<Blob base64:data=")" + value + R"("/>)"), std::string::npos);
        // The reference runs for the well-formed text only, since its tree would act on the sizes
        // the other two declare.
        if (value == wellFormed)
        {
            FrameworkReference reference;
            reference.setStateInformation(bytes.getData(), static_cast<int>(bytes.getSize()));
            juce::MemoryBlock expected;
            reference.getStateInformation(expected);
            EXPECT_EQ(describe(saved), describe(expected));
        }
    }
}
