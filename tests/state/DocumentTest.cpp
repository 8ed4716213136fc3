/*
 * Checks what state::Document writes and what it accepts back: a header, an XML text and a closing
 * zero. wrap builds such bytes by hand and textOf takes the text out of saved ones, so that tests
 * can compare plain text. restore returns an empty string or a problem and fills a Restored; save
 * takes values, program and tuning as arguments, while the document itself keeps the restored
 * tree's order, attributes and unknown children between the two calls.
 */
#include "params/ParameterTable.h"
#include "state/StateCheck.h"
#include "state/StateDocument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace
{
// The vector starts zeroed, so the byte after the text is already the closing zero.
std::vector<unsigned char> wrap(const std::string& text)
{
    std::vector<unsigned char> bytes(state::headerBytes + text.size() + 1, 0);
    const auto put = [&bytes](std::size_t at, std::uint32_t value)
    {
        // Lowest byte first, whatever the machine's own order: 300 is written as 44, 1, 0, 0.
        for (std::size_t k = 0; k < 4; ++k)
            bytes[at + k] = static_cast<unsigned char>(value >> (8 * k));
    };
    put(0, state::magic);
    put(4, static_cast<std::uint32_t>(text.size() + 1));
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(state::headerBytes));
    return bytes;
}

// Undoes wrap by dropping the header and the last byte, so the bytes must hold at least both.
std::string textOf(const std::vector<unsigned char>& bytes)
{
    return std::string(bytes.begin() + static_cast<std::ptrdiff_t>(state::headerBytes), bytes.end() - 1);
}

state::Values valuesWith(int index, float value)
{
    auto values = state::treeDefaults();
    values[static_cast<std::size_t>(index)] = value;
    return values;
}
} // namespace

TEST(Document, AFreshStateIsTheFrameworksTreeOfDefaults)
{
    state::Document document;
    const auto bytes = document.save(state::treeDefaults(), 0, tuning::dividerTuning());
    const auto text = textOf(bytes);
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // this way. The value is the float 0.7 widened to a double, rounding included.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <QuorvelStrings81 program=\"0\">"
                         "<PARAM id=\"bassVolume\" value=\"0.699999988079071\"/>",
                         0),
              0u)
        << text;
    // In the order of the IDs, the wrapping's length counting the closing zero.
    EXPECT_LT(text.find("id=\"bassVolume\""), text.find("id=\"cello\""));
    EXPECT_LT(text.find("id=\"phaserRate\""), text.find("id=\"resonance\""));
    EXPECT_EQ(bytes[4] | bytes[5] << 8 | bytes[6] << 16 | bytes[7] << 24, static_cast<int>(bytes.size() - 9));
    EXPECT_EQ(bytes.back(), 0);
}

TEST(Document, ARestoredStateIsSavedAgainWithItsOrderAndUnknownChildren)
{
    const std::string text =
        R"(<QuorvelStrings81 before="1" program="7"><Unknown a="&lt;&#233;"><In/></Unknown>)"
        R"(<PARAM id="volume" value="0.25"/><PARAM id="cutoff" value="100000"/></QuorvelStrings81>)";
    state::Document document;
    state::Restored restored;
    ASSERT_EQ(document.restore(wrap(text).data(), wrap(text).size(), state::treeDefaults(), restored), "");
    EXPECT_EQ(restored.program, 7);
    EXPECT_EQ(restored.values[params::volume], 0.25f);
    // 100000 in the text comes back as 20000, and the save below writes the limited value rather
    // than the one read.
    EXPECT_EQ(restored.values[params::cutoff], 20000.0f);

    const auto saved = textOf(document.save(restored.values, 7, tuning::dividerTuning()));
    // The restored text has no tune, so save adds it after the restored children, and the
    // comparison stops there. Volume stays ahead of cutoff although the IDs sort the other way.
    EXPECT_EQ(saved.substr(0, saved.find("<PARAM id=\"tune\"")),
              R"(<?xml version="1.0" encoding="UTF-8"?> <QuorvelStrings81 before="1" program="7">)"
              R"(<Unknown a="&lt;&#233;"><In/></Unknown><PARAM id="volume" value="0.25"/>)"
              R"(<PARAM id="cutoff" value="20000.0"/>)")
        << saved;

    // Read again, the same bytes.
    state::Document again;
    state::Restored reread;
    const auto bytes = wrap(saved);
    ASSERT_EQ(again.restore(bytes.data(), bytes.size(), state::treeDefaults(), reread), "");
    EXPECT_EQ(textOf(again.save(reread.values, reread.program, reread.tuning)), saved);
}

TEST(Document, RefusedStatesChangeNothing)
{
    state::Document document;
    state::Restored restored;
    // One document goes through all the cases, so a trace left by a refused restore would show in
    // the bytes saved after it.
    const auto before = document.save(valuesWith(params::tune, 0.5f), 3, tuning::dividerTuning());
    // Eight bytes leave no room for a text, and nine get as far as the check of the header. The
    // last two cases have a good header and fail in the XML or its root.
    const struct
    {
        std::vector<unsigned char> bytes;
        const char* problem;
    } cases[] = {
        {{}, "too short"},
        {std::vector<unsigned char>(8, 0), "too short"},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, "no state header"},
        {wrap("<Other/>"), "document is <Other>, not <QuorvelStrings81>"},
        {wrap("<QuorvelStrings81><a></b></QuorvelStrings81>"), "</b> closes <a>"},
    };
    for (const auto& c : cases)
    {
        EXPECT_NE(
            document.restore(c.bytes.data(), c.bytes.size(), state::treeDefaults(), restored).find(c.problem),
            std::string::npos)
            << c.problem;
        EXPECT_EQ(document.save(valuesWith(params::tune, 0.5f), 3, tuning::dividerTuning()), before)
            << c.problem;
    }
}

TEST(Document, ATuningIsKeptAndReadThroughTheTuningModule)
{
    const std::string scale =
        "Equal & \"quoted\" é\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n"
        "1100.\n2/1\n";
    auto reading = tuning::read({"equal.scl", scale});
    ASSERT_TRUE(reading.tuning) << reading.problem;
    state::Document document;
    const auto bytes = document.save(state::treeDefaults(), 11, *reading.tuning);
    // The expected text stops at the scale's first ampersand; the quotes and the é are checked in
    // the name, which comes from the scale's description line.
    EXPECT_NE(
        textOf(bytes).find(R"(<TUNING name="Equal &amp; &quot;quoted&quot; &#233;" scale="Equal &amp;)"),
        std::string::npos);

    state::Document other;
    state::Restored restored;
    ASSERT_EQ(other.restore(bytes.data(), bytes.size(), state::treeDefaults(), restored), "");
    EXPECT_EQ(restored.tuning.name, reading.tuning->name);
    EXPECT_EQ(restored.tuning.scaleText, scale);
    EXPECT_EQ(restored.tuning.topOctave.frequency[3], reading.tuning->topOctave.frequency[3]);
    EXPECT_TRUE(restored.tuningProblem.empty());
    // Not part of the tree: the document saves it only from the tuning it is given.
    EXPECT_EQ(other.save(restored.values, 11, *reading.tuning), bytes);
    EXPECT_EQ(textOf(other.save(restored.values, 11, tuning::dividerTuning())).find("TUNING"),
              std::string::npos);

    // A scale repeating at 3/1 is refused by the tuning module but not by restore, which returns
    // no problem of its own. The divider tuning takes the place of the one left in restored by the
    // call above.
    const auto refused =
        wrap(R"(<QuorvelStrings81><TUNING name="x" scale="x&#10;1&#10;3/1&#10;"/></QuorvelStrings81>)");
    ASSERT_EQ(other.restore(refused.data(), refused.size(), state::treeDefaults(), restored), "");
    EXPECT_TRUE(restored.tuning.isDividerTuning());
    EXPECT_NE(restored.tuningProblem.find("octave"), std::string::npos) << restored.tuningProblem;
}

// -12345678901234567 keeps 16 digits and ends in e16 without a plus sign, and whole numbers keep a
// .0.
TEST(Document, NumbersAreWrittenAsTheFrameworkWritesThem)
{
    // The framework's own table, and a float's value as a parameter's tree holds it.
    const std::pair<double, const char*> cases[] = {
        {1.0, "1.0"},
        {1.1, "1.1"},
        {1.01, "1.01"},
        {0.76378, "0.76378"},
        {-10.0, "-10.0"},
        {10.01, "10.01"},
        {0.0123, "0.0123"},
        {-3.7e-27, "-3.7e-27"},
        {1e+40, "1.0e40"},
        {-12345678901234567.0, "-1.234567890123457e16"},
        {0.0, "0.0"},
        {20000.0, "20000.0"},
        {static_cast<double>(0.15f), "0.1500000059604645"},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(state::numberText(number), text) << number;
}

TEST(Document, HostileBytesNeverEscapeTheRanges)
{
    const std::string valid = R"(<QuorvelStrings81 program="3"><PARAM id="volume" value="0.5"/><X a="1"/>)"
                              R"(<PARAM id="cutoff" value="100"/></QuorvelStrings81>)";
    std::mt19937 random(81);
    state::Document document;
    for (int round = 0; round < 5000; ++round)
    {
        auto bytes = wrap(valid);
        // The bound is drawn anew at each test of the loop: the first always passes and the ninth
        // never does, so one to eight bytes are overwritten, header included.
        for (int m = 0; m < 1 + static_cast<int>(random() % 8); ++m)
            bytes[random() % bytes.size()] = static_cast<unsigned char>(random());
        state::Restored restored;
        if (!document.restore(bytes.data(), bytes.size(), state::treeDefaults(), restored).empty())
            continue;
        for (std::size_t i = 0; i < params::specs.size(); ++i)
        {
            // Both comparisons are false for a NaN, so one that got through would fail here too.
            ASSERT_GE(restored.values[i], params::specs[i].minimum);
            ASSERT_LE(restored.values[i], params::specs[i].maximum);
        }
        // What it saves, it reads again.
        const auto saved = document.save(restored.values, restored.program, restored.tuning);
        state::Document again;
        state::Restored reread;
        ASSERT_EQ(again.restore(saved.data(), saved.size(), state::treeDefaults(), reread), "");
        // The tolerance grows with the value: 0.000001 up to 1, and 0.02 at 20000.
        for (std::size_t i = 0; i < params::specs.size(); ++i)
            ASSERT_NEAR(reread.values[i], restored.values[i],
                        1e-6f * std::max(1.0f, std::abs(restored.values[i])));
    }
}
