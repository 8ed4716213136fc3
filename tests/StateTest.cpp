/*
 * Saves plugin states, loads them back, and checks that damaged or oversized ones leave the
 * processor as it was. Documents become state blocks in two ways: wrap passes the XML through the
 * framework's parser and writer, while wrapRaw keeps header and text byte for byte, so it can
 * carry input that a proper writer would not produce. restore hands the block to a processor,
 * after which the program number and the values from allValues show what happened. Refusal is
 * visible because changedProcessor starts at program 41, while the test documents ask for other
 * programs. The later half builds documents sized to sit exactly on a limit or just past it.
 */
#include "TestHelpers.h"
#include "params/FactoryPrograms.h"
#include "state/SavedState.h"

#include <gtest/gtest.h>

#include <limits>

using namespace testing_helpers;

namespace
{
// Values come in the order of params::specs, so the vectors of two processors can be compared
// index by index.
std::vector<float> allValues(QuorvelStringsProcessor& processor)
{
    std::vector<float> values;
    for (const auto& spec : params::specs)
        values.push_back(plainValue(processor.apvts, spec.id));
    return values;
}

// Text that does not parse gives an empty block, not a failure here, so malformed XML has to go
// through wrapRaw to reach the processor at all.
juce::MemoryBlock wrap(const juce::String& xmlText)
{
    juce::MemoryBlock block;
    const auto xml = juce::parseXML(xmlText);
    if (xml != nullptr)
        juce::AudioProcessor::copyXmlToBinary(*xml, block);
    return block;
}

// Lays out the framework's binary form by hand: four bytes of magic, four of length, both
// little-endian, then the text and a closing zero. The length is passed separately from the text
// so that a test can make the two disagree.
juce::MemoryBlock wrapRaw(juce::uint32 magic, juce::int32 length, const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(magic));
    out.writeInt(length);
    out.write(text.data(), text.size());
    out.writeByte(0);
    return out.getMemoryBlock();
}

void restore(QuorvelStringsProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

/** A processor moved away from every default, so that "changes nothing" is visible. */
std::unique_ptr<QuorvelStringsProcessor> changedProcessor()
{
    auto processor = std::make_unique<QuorvelStringsProcessor>();
    processor->setCurrentProgram(41);
    // Set after the program, so that selecting program 41 cannot overwrite it.
    setParameter(processor->apvts, "tune", 0.37f);
    return processor;
}

TEST(SavedState, RoundTripInAFreshInstance)
{
    auto source = changedProcessor();
    setParameter(source->apvts, "crescendo", 0.123f);
    juce::MemoryBlock block;
    source->getStateInformation(block);

    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes), 0x21324356u);
    // The 9 bytes that are not text are the 8 of the header and the closing zero; a text of 100
    // bytes makes a block of 109 with 100 in its length field.
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    QuorvelStringsProcessor fresh;
    restore(fresh, block);
    EXPECT_EQ(fresh.getCurrentProgram(), 41);
    // The comparison is exact, without a tolerance, so the decimal text in the XML must hold
    // enough digits to give back the same float. It also shows that the saved values win over
    // those of program 41 itself.
    EXPECT_EQ(allValues(fresh), allValues(*source));
}

TEST(SavedState, DocumentShape)
{
    auto processor = changedProcessor();
    juce::MemoryBlock block;
    processor->getStateInformation(block);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getTagName(), juce::String("QuorvelStrings81"));
    EXPECT_EQ(xml->getIntAttribute("program"), 41);
    // Counts the children of the root, so adding or removing a saved parameter changes this
    // number.
    EXPECT_EQ(xml->getNumChildElements(), 17);
    auto* cutoff = xml->getChildByAttribute("id", "cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_EQ(cutoff->getTagName(), juce::String("PARAM"));
    // Values are saved in the parameter's own units, here 1200 in a range of 40 to 20000, not as a
    // normalised 0 to 1.
    EXPECT_NEAR(cutoff->getDoubleAttribute("value"), 1200.0, 0.01);
    // The live tree never carries the program number: only the copy that was saved does.
    EXPECT_FALSE(processor->apvts.state.hasProperty("program"));
}

struct BadState
{
    const char* name;
    juce::MemoryBlock bytes;
};

// Each block fails at a different stage: too short for a header, wrong magic, a length that does
// not fit, text that is not XML, or a root of another name. The documents ask for program 3 and
// volume 0.1, so a partial restore would show up against program 41.
TEST(SavedState, InvalidDataChangesNothing)
{
    const std::string valid = "<QuorvelStrings81 program=\"3\"><PARAM id=\"volume\" value=\"0.1\"/></QuorvelStrings81>";
    std::vector<BadState> cases;
    // Sizes 0 to 8 cover every cut inside the header and the one right after it, where a correct
    // length announces text that is not there.
    for (int size = 0; size <= 8; ++size)
    {
        const auto full = wrapRaw(0x21324356u, static_cast<juce::int32>(valid.size()), valid);
        cases.push_back({"short", juce::MemoryBlock(full.getData(), static_cast<size_t>(size))});
    }
    cases.push_back({"wrong magic", wrapRaw(0x21324357u, static_cast<juce::int32>(valid.size()), valid)});
    cases.push_back({"length zero", wrapRaw(0x21324356u, 0, valid)});
    cases.push_back({"negative length", wrapRaw(0x21324356u, -20, valid)});
    // The header claims 100000 bytes but only 40 follow, so a reader that trusted the field would
    // run past the end of the block.
    cases.push_back({"length beyond the data", wrapRaw(0x21324356u, 100000, valid.substr(0, 40))});
    cases.push_back({"not XML", wrapRaw(0x21324356u, 12, "hello world!")});
    cases.push_back({"other root", wrap("<OtherSynth program=\"3\"><PARAM id=\"volume\" value=\"0.1\"/></OtherSynth>")});
    cases.push_back({"invalid UTF-8", wrapRaw(0x21324356u, 20, std::string("<QuorvelStrings81 \xff\xfe/>"))});

    for (const auto& c : cases)
    {
        // A new processor for each case, so that a state wrongly accepted in one case cannot
        // affect the next.
        auto processor = changedProcessor();
        const auto before = allValues(*processor);
        restore(*processor, c.bytes);
        EXPECT_EQ(processor->getCurrentProgram(), 41) << c.name;
        EXPECT_EQ(allValues(*processor), before) << c.name;
    }
    // A null pointer with a positive size cannot be expressed as a MemoryBlock, so this call
    // bypasses restore.
    auto processor = changedProcessor();
    processor->setStateInformation(nullptr, 100);
    EXPECT_EQ(processor->getCurrentProgram(), 41);
}

// These documents are accepted, and the table fixes what becomes of their odd parts. The program
// number is kept as written, even 99 or -200, and becomes 0 when absent or not a number. Parameter
// values are brought into range instead: a cutoff of 50000 becomes 20000 and one of 10 becomes 40.
TEST(SavedState, OddButValidDocuments)
{
    struct Case
    {
        const char* name;
        const char* xml;
        int program;
        const char* id;
        float expected;
    };
    // A parameter without an element keeps its present value, hence 0.37 for "tune" in the rows
    // that hold only a program. An element without a value does not: cutoff goes to 20000, not to
    // the 1200 that changedProcessor gives it.
    const Case cases[] = {
        {"root in other case", R"(<quorvelSTRINGS81 program="5"><PARAM id="volume" value="0.25"/></quorvelSTRINGS81>)", 5,
         "volume", 0.25f},
        {"no program", R"(<QuorvelStrings81><PARAM id="volume" value="0.3"/></QuorvelStrings81>)", 0, "volume", 0.3f},
        {"program 99", R"(<QuorvelStrings81 program="99"><PARAM id="volume" value="0.4"/></QuorvelStrings81>)", 99,
         "volume", 0.4f},
        {"value above range", R"(<QuorvelStrings81 program="1"><PARAM id="cutoff" value="50000"/></QuorvelStrings81>)", 1,
         "cutoff", 20000.0f},
        {"value below range", R"(<QuorvelStrings81 program="1"><PARAM id="cutoff" value="10"/></QuorvelStrings81>)", 1,
         "cutoff", 40.0f},
        {"value missing", R"(<QuorvelStrings81 program="1"><PARAM id="cutoff"/></QuorvelStrings81>)", 1, "cutoff",
         20000.0f},
        {"value not a number", R"(<QuorvelStrings81 program="2"><PARAM id="volume" value="loud"/></QuorvelStrings81>)", 2,
         "volume", 0.0f},
        {"value nan", R"(<QuorvelStrings81 program="2"><PARAM id="volume" value="nan"/></QuorvelStrings81>)", 2,
         "volume", 0.0f},
        {"value inf", R"(<QuorvelStrings81 program="2"><PARAM id="volume" value="inf"/></QuorvelStrings81>)", 2,
         "volume", 1.0f},
        {"program not a number", R"(<QuorvelStrings81 program="x"><PARAM id="volume" value="0.5"/></QuorvelStrings81>)", 0,
         "volume", 0.5f},
        {"extreme program", R"(<QuorvelStrings81 program="-200"/>)", -200, "tune", 0.37f},
        {"program at the int limit", R"(<QuorvelStrings81 program="-2147483648"/>)", std::numeric_limits<int>::min(),
         "tune", 0.37f},
        {"huge exponent", R"(<QuorvelStrings81 program="2"><PARAM id="volume" value="1e99999999999"/></QuorvelStrings81>)", 2,
         "volume", 1.0f},
        {"endless digits", R"(<QuorvelStrings81 program="2"><PARAM id="volume" value="999999731999999731999999731"/></QuorvelStrings81>)",
         2, "volume", 1.0f},
    };
    for (const auto& c : cases)
    {
        auto processor = changedProcessor();
        // Going through the parser does not alter the odd values: attributes are held as text, so
        // "nan" or "1e99999999999" arrives as written.
        restore(*processor, wrap(c.xml));
        EXPECT_EQ(processor->getCurrentProgram(), c.program) << c.name;
        EXPECT_NEAR(plainValue(processor->apvts, c.id), c.expected, 1e-4f) << c.name;
        // Names exist for programs 0 to 49. Since restored numbers are not clamped, asking for the
        // name of 99 or of the lowest int must give an empty string.
        EXPECT_EQ(processor->getProgramName(processor->getCurrentProgram()).isEmpty(),
                  c.program < 0 || c.program >= 50)
            << c.name;
    }
}

TEST(SavedState, EarlierVersionWithoutTheFilter)
{
    // Every parameter but "cutoff" and "resonance", as the version before the filter saved them.
    juce::String xml = R"(<QuorvelStrings81 program="17">)";
    // Toggles are written as 1 whatever their default, so that loading them can be told apart from
    // leaving them alone.
    for (const auto& spec : params::specs)
        if (juce::String(spec.id) != "cutoff" && juce::String(spec.id) != "resonance")
            xml << R"(<PARAM id=")" << spec.id << R"(" value=")" << (spec.kind == params::Spec::Kind::toggle ? 1.0f : spec.defaultValue) << R"("/>)";
    xml << "<PARAM id=\"legacyThing\" value=\"42\"/></QuorvelStrings81>";

    auto processor = std::make_unique<QuorvelStringsProcessor>();
    // Set before the restore, as these two must keep their values when the document does not
    // mention them.
    setParameter(processor->apvts, "cutoff", 3000.0f);
    setParameter(processor->apvts, "resonance", 0.5f);
    restore(*processor, wrap(xml));
    EXPECT_EQ(processor->getCurrentProgram(), 17);
    EXPECT_NEAR(plainValue(processor->apvts, "cutoff"), 3000.0f, 0.5f);
    EXPECT_NEAR(plainValue(processor->apvts, "resonance"), 0.5f, 1e-5f);
    EXPECT_EQ(plainValue(processor->apvts, "horn"), 1.0f);
    // The document had no element for this parameter, yet the live tree must hold one after the
    // restore, so that the next save includes it.
    EXPECT_TRUE(processor->apvts.state.getChildWithProperty("id", "resonance").isValid());

    // The unknown child survives and is saved again unchanged.
    juce::MemoryBlock saved;
    processor->getStateInformation(saved);
    const auto doc = juce::AudioProcessor::getXmlFromBinary(saved.getData(), static_cast<int>(saved.getSize()));
    ASSERT_NE(doc, nullptr);
    auto* legacy = doc->getChildByAttribute("id", "legacyThing");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(legacy->getStringAttribute("value"), juce::String("42"));
}

// Damaged blocks may be refused or accepted; the test asks only that whatever is accepted leaves
// each parameter finite and within its range. The fixed seed makes a failing round repeatable.
TEST(SavedState, RandomAndMutatedBytesNeverEscapeTheRanges)
{
    juce::Random random(1974);
    juce::MemoryBlock valid;
    changedProcessor()->getStateInformation(valid);
    // One processor lives through all the rounds, so a state accepted earlier is the starting
    // point for the later ones.
    QuorvelStringsProcessor processor;
    for (int round = 0; round < 3000; ++round)
    {
        juce::MemoryBlock block;
        // A third of the rounds, 1000 of 3000, use pure noise of 0 to 63 bytes. The others damage
        // a valid state, which gets further into the reader because much of it is still intact.
        if (round % 3 == 0)
        {
            block.setSize(static_cast<size_t>(random.nextInt(64)));
            for (size_t i = 0; i < block.getSize(); ++i)
                block[i] = static_cast<char>(random.nextInt(256));
        }
        else
        {
            block = valid;
            // The bound is drawn again before every pass. The first pass always runs, and the
            // ninth never does, since 8 is not below 1 + 7.
            for (int m = 0; m < 1 + random.nextInt(8); ++m)
            {
                const auto at = static_cast<size_t>(random.nextInt(static_cast<int>(block.getSize())));
                if (random.nextBool())
                    block[at] = static_cast<char>(random.nextInt(256));
                else
                    block.removeSection(at, static_cast<size_t>(random.nextInt(16)));
                // An empty block leaves no position to draw, and nextInt needs a bound above zero.
                if (block.getSize() == 0)
                    break;
            }
        }
        restore(processor, block);
        for (const auto& spec : params::specs)
        {
            const float v = plainValue(processor.apvts, spec.id);
            ASSERT_TRUE(std::isfinite(v)) << spec.id;
            ASSERT_GE(v, spec.minimum) << spec.id;
            ASSERT_LE(v, spec.maximum) << spec.id;
        }
    }
}
} // namespace

namespace
{
// times must not be negative, because the cast in reserve would turn it into a huge size. For the
// callers this means levels of at least 1 and an element count of at least 2.
std::string repeat(const std::string& piece, int times)
{
    std::string text;
    text.reserve(piece.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

/** A state's root holding levels - 1 nested elements, and a value for "volume" beside them. */
std::string nested(int levels)
{
    // The root is the first level, so nested(32) adds 31 <a> elements.
    return R"(<QuorvelStrings81 program="3"><PARAM id="volume" value="0.2"/>)" + repeat("<a>", levels - 1) +
           repeat("</a>", levels - 1) + "</QuorvelStrings81>";
}

/** The root with count attributes in all, and a value for "volume". */
std::string attributes(int count)
{
    // "program" is the first attribute and the loop adds a1 to a(count - 1): for 64 that is a1 to
    // a63. The names differ because a repeated attribute is refused for another reason.
    std::string text = R"(<QuorvelStrings81 program="3")";
    for (int i = 1; i < count; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + R"(><PARAM id="volume" value="0.2"/></QuorvelStrings81>)";
}

/** A document of count elements in all, "volume" among them. */
std::string elements(int count)
{
    // The root and PARAM are two of the elements, so 4096 takes 4094 copies of <b/>.
    return R"(<QuorvelStrings81 program="3"><PARAM id="volume" value="0.2"/>)" + repeat("<b/>", count - 2) +
           "</QuorvelStrings81>";
}

/** A document of exactly bytes bytes, padded by a comment. */
std::string ofSize(size_t bytes)
{
    // The fixed text takes 88 bytes, 66 before the padding and 22 after. bytes must be at least
    // that, since the subtraction is unsigned and would wrap.
    const std::string start = R"(<QuorvelStrings81 program="3"><PARAM id="volume" value="0.2"/><!--)";
    const std::string end = "--></QuorvelStrings81>";
    return start + std::string(bytes - start.size() - end.size(), 'x') + end;
}

// problem is a fragment to be found in the reader's message, not the whole message.
struct ShapeCase
{
    const char* name;
    std::string text;
    const char* problem; // empty: the state restores
};

/** Each limit, at its value and one past it, and the shapes that broke the framework's reader. */
std::vector<ShapeCase> shapeCases()
{
    // Which limit is hit first depends on the size. 20000 attributes take roughly 220 kB, so the
    // attribute count stops them; 200000 take over 2 MB, so the text size does. Accepted rows must
    // ask for program 3 and volume 0.2, which the test checks for all of them.
    return {
        {"32 levels", nested(32), ""},
        {"33 levels", nested(33), "nested more than 32 levels deep"},
        {"40000 levels", nested(40000), "nested more than 32 levels deep"},
        {"64 attributes", attributes(64), ""},
        {"65 attributes", attributes(65), "more than 64 attributes"},
        {"20000 attributes", attributes(20000), "more than 64 attributes"},
        {"200000 attributes", attributes(200000), "a document of"},
        {"4096 elements", elements(4096), ""},
        {"4097 elements", elements(4097), "more than 4096 elements"},
        {"1 MiB", ofSize(state::Limits::maxTextBytes), ""},
        {"1 MiB and a byte", ofSize(state::Limits::maxTextBytes + 1), "more than the 1048576"},
        {"repeated attribute",
         R"(<QuorvelStrings81><PARAM id="volume" id="x" value="0.2"/></QuorvelStrings81>)",
         "repeats the attribute id"},
        {"document type", R"(<!DOCTYPE q [<!ENTITY e "<a/>">]><QuorvelStrings81>&e;</QuorvelStrings81>)",
         "a document type"},
        {"unknown entity", R"(<QuorvelStrings81 x="&e;"><PARAM id="volume" value="0.2"/></QuorvelStrings81>)",
         "an entity other than"},
        {"instruction in an element", "<QuorvelStrings81><?x?>text</QuorvelStrings81>",
         "a processing instruction inside an element"},
        {"unclosed", R"(<QuorvelStrings81><PARAM id="volume" value="0.2"/>)",
         "ends inside <QuorvelStrings81>"},
        {"crossed", "<QuorvelStrings81><a></b></QuorvelStrings81>", "</b> closes <a>"},
        {"overlong UTF-8", "<QuorvelStrings81 x=\"\xC0\xAF\"/>", "not UTF-8"},
        {"surrogate reference", R"(<QuorvelStrings81 x="&#xD800;"/>)",
         "a character reference to no character"},
        {"plain document with its extras",
         "<?xml version=\"1.0\"?>\r\n<!-- saved --><QuorvelStrings81 program='3'>\r\n  <PARAM id=\"volume\" "
         "value=\"0.2\"/><![CDATA[<x>]]> text &amp; &#233; &#x1F3BB; \xC3\xA9 </QuorvelStrings81> trailing",
         ""},
    };
}

TEST(SavedStateLimits, EachLimitHoldsAtItsValueAndRefusesOnePast)
{
    for (const auto& c : shapeCases())
    {
        SCOPED_TRACE(c.name);
        // The size limit applies to the text alone: in the "1 MiB" row the block is 9 bytes larger
        // than the limit and still has to load.
        const auto block = wrapRaw(0x21324356u, static_cast<juce::int32>(c.text.size()), c.text);
        // Calling the reader directly gives its reason for refusing, which setStateInformation
        // does not return.
        const auto reading = state::read(block.getData(), block.getSize(), "QuorvelStrings81");
        const juce::String expected(c.problem);
        EXPECT_EQ(reading.document == nullptr, expected.isNotEmpty());
        EXPECT_TRUE(reading.problem.contains(expected)) << reading.problem;

        // The processor refuses the same states and keeps its sound; the others restore.
        auto processor = changedProcessor();
        const auto before = allValues(*processor);
        restore(*processor, block);
        if (expected.isNotEmpty())
        {
            EXPECT_EQ(processor->getCurrentProgram(), 41);
            EXPECT_EQ(allValues(*processor), before);
        }
        else
        {
            EXPECT_EQ(processor->getCurrentProgram(), 3);
            EXPECT_NEAR(plainValue(processor->apvts, "volume"), 0.2f, 1e-6f);
        }
    }
}

TEST(SavedStateLimits, TheSavedStateAlwaysLoadsAgain)
{
    // An unknown child whose value the framework writes four times as long ("&gt;" for ">"): accepted
    // at 600 kB, it would be written back at 2.4 MB, more than any state may have.
    const auto text = R"(<QuorvelStrings81 program="9"><PARAM id="volume" value="0.2"/><X v=")" +
                      std::string(600000, '>') + R"("/></QuorvelStrings81>)";
    QuorvelStringsProcessor first;
    // Needs wrapRaw, because wrap would write each ">" as "&gt;" and produce the 2.4 MB form
    // before the processor saw anything.
    restore(first, wrapRaw(0x21324356u, static_cast<juce::int32>(text.size()), text));
    ASSERT_EQ(first.getCurrentProgram(), 9);

    juce::MemoryBlock saved;
    first.getStateInformation(saved);
    // The value cannot be written back in its long form within this bound. The checks below
    // require only that the program and the parameters survive, not the unknown child.
    EXPECT_LE(saved.getSize(), state::maxStateBytes);
    auto second = changedProcessor();
    restore(*second, saved);
    EXPECT_EQ(second->getCurrentProgram(), 9);
    EXPECT_EQ(allValues(*second), allValues(first));

    // An ordinary state keeps everything, unknown children included.
    juce::MemoryBlock plain;
    // Reuses the processor that held the oversized child, so this also shows that the earlier
    // state does not stop later unknown children from being saved.
    restore(first, wrap(R"(<QuorvelStrings81 program="2"><Extra v="1"/></QuorvelStrings81>)"));
    first.getStateInformation(plain);
    const auto document =
        juce::AudioProcessor::getXmlFromBinary(plain.getData(), static_cast<int>(plain.getSize()));
    ASSERT_NE(document, nullptr);
    EXPECT_NE(document->getChildByName("Extra"), nullptr);
}
} // namespace
