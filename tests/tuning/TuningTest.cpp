/*
 * Gives scale texts and keyboard mapping texts to the tuning module and checks the Reading that
 * comes back, which holds either a tuning or a problem. For accepted files the tests look at the
 * top octave's frequencies, the mapped pitch classes, the name and the texts kept; for refused
 * ones, at the wording of the problem. The later tests also take a tuning through the form a state
 * keeps, its name and two texts, with fromSaved, and expect the same tuning back.
 */
#include "tuning/Tuning.h"

#include <gtest/gtest.h>

#include "text/Utf8.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A failed open leaves the stream neither good nor at its end, so EXPECT_TRUE records the missing
// file's name and the caller goes on with an empty text. ASSERT_TRUE would not compile here, since
// it returns without a value.
std::string example(const std::string& name)
{
    std::ifstream in(std::string(QS_EXAMPLES_DIR) + "/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_TRUE(in.good() || in.eof()) << name;
    return text.str();
}

// An empty mapping name means the scale is read alone. The names passed on are bare file names,
// without the directory, and they appear in tuning names and problems.
tuning::Reading readExample(const std::string& scale, const std::string& mapping = {})
{
    const auto scaleText = example(scale);
    if (mapping.empty())
        return tuning::read({scale, scaleText});
    const auto mappingText = example(mapping);
    return tuning::read({scale, scaleText}, tuning::File{mapping, mappingText});
}

/** A 12-key mapping in the file's layout: size, first, last, middle, reference, frequency, octave, map. */
std::string mapping(const std::string& header, const std::string& map)
{
    return "! test mapping\n" + header + map;
}

// Positive when a is the higher: 3/2 gives 701.955 and 2/1 gives 1200. Both must be above zero.
double cents(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

constexpr double middleC = tuning::defaultMiddleFrequencyHz;
} // namespace

TEST(Tuning, JustIntonationGivesItsRatiosInTheTopOctaveFromMiddleC)
{
    const auto reading = readExample("just-intonation-5-limit-c.scl");
    ASSERT_TRUE(reading.tuning) << reading.problem;
    const auto& t = *reading.tuning;
    const double ratios[12] = {1.0,       16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3,
                               45.0 / 32, 3.0 / 2,   8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8};
    // The top octave's C lies four octaves above middle C, hence the division by 16.
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_NEAR(t.topOctave.frequency[pc] / (16.0 * middleC), ratios[pc], 1e-12) << pc;
    EXPECT_EQ(t.topOctave.mapped, qs::TopOctave::allMapped);
    EXPECT_EQ(t.name, "5-limit just intonation on C");
    EXPECT_EQ(t.scaleText, example("just-intonation-5-limit-c.scl"));
    EXPECT_TRUE(t.mappingText.empty());
    EXPECT_FALSE(t.isDividerTuning());
}

TEST(Tuning, ExamplesTheDividersCanPlay)
{
    // Cents of E and G above C, and of A above the scale's C, for each accepted example.
    struct Case
    {
        const char* scale;
        const char* mapping;
        double e, g;
    };
    // Pythagorean E is four fifths up and two octaves down, 81/16 / 4 = 81/64. In the meantone, E
    // is a pure 5/4 and G a quarter of the way to 5/1, 2786.314 / 4 = 696.578 cents. In the
    // 19-tone scale the mapping gives E and G degrees 6 and 11, about 378.947 and 694.737 cents.
    const Case cases[] = {
        {"pythagorean-c.scl", "", 1200.0 * std::log2(81.0 / 64.0), 1200.0 * std::log2(1.5)},
        {"quarter-comma-meantone-c.scl", "", 386.313714, 696.578428},
        {"19-tone-equal-temperament.scl", "19-tone-equal-temperament-12-keys.kbm", 1200.0 * 6 / 19,
         1200.0 * 11 / 19},
    };
    for (const auto& c : cases)
    {
        const auto reading = readExample(c.scale, c.mapping);
        ASSERT_TRUE(reading.tuning) << c.scale << ": " << reading.problem;
        const auto& f = reading.tuning->topOctave.frequency;
        EXPECT_NEAR(cents(f[4], f[0]), c.e, 1e-6) << c.scale;
        EXPECT_NEAR(cents(f[7], f[0]), c.g, 1e-6) << c.scale;
    }
    // The mapping's reference puts A4 at 440 Hz, so the top octave's A is 2^4 times that exactly.
    const auto nineteen =
        readExample("19-tone-equal-temperament.scl", "19-tone-equal-temperament-12-keys.kbm");
    EXPECT_NEAR(nineteen.tuning->topOctave.frequency[9], 7040.0, 1e-9);
    EXPECT_EQ(nineteen.tuning->name, "19-tone equal temperament (19-tone-equal-temperament-12-keys.kbm)");
}

TEST(Tuning, MappingsChooseTheMiddleKeyReferenceAndUnmappedKeys)
{
    const std::string scale = "twelve-tone equal\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n"
                              "900.\n1000.\n1100.\n2/1\n";
    // D as the 1/1 at key 62 and 300 Hz; C# (the map's last entry, for key 73) and F (key 65)
    // unmapped, and the file leaves the map's last keys out, which leaves them unmapped too.
    const auto kbm = mapping("12\n0\n127\n62\n62\n300.0\n12\n", "0\n1\n2\nx\n4\n5\n6\n7\n8\n9\n");
    const auto reading = tuning::read({"equal.scl", scale}, tuning::File{"d.kbm", kbm});
    ASSERT_TRUE(reading.tuning) << reading.problem;
    const auto& top = reading.tuning->topOctave;
    EXPECT_NEAR(top.frequency[2], 300.0 * 16.0, 1e-9);
    EXPECT_NEAR(cents(top.frequency[4], top.frequency[2]), 200.0, 1e-9);
    // Entry 3 falls on key 62 + 3 = 65, and the missing entries 10 and 11 on keys 72 and 73, so
    // pitch classes 5, 0 and 1 drop out.
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(top.isMapped(pc), pc != 5 && pc != 0 && pc != 1) << pc;
    // An unmapped pitch class keeps the divider table's frequency.
    EXPECT_EQ(top.frequency[5], qs::ToneGenerator::dividerTable().frequency[5]);
}

TEST(Tuning, OlderFilesInLatin1AreKeptAsUtf8)
{
    // The byte E0 would open a three-byte UTF-8 character, but a space follows, so the text is not
    // UTF-8 and is taken as Latin-1. Leading spaces and carriage returns before the newlines are
    // allowed as well.
    std::string text = "Gamme juste \xE0 5\r\n 12\r\n";
    for (int i = 1; i <= 11; ++i)
        text += " " + std::to_string(i * 100) + ".0\r\n";
    text += " 2/1\r\n";
    const auto reading = tuning::read({"latin.scl", text});
    ASSERT_TRUE(reading.tuning) << reading.problem;
    EXPECT_EQ(reading.tuning->name, "Gamme juste \xC3\xA0 5");
    // Text already converted must pass through unchanged; a second conversion would turn C3 A0
    // into four bytes.
    EXPECT_EQ(tuning::read({"again.scl", reading.tuning->scaleText}).tuning->scaleText,
              reading.tuning->scaleText);
}

TEST(Tuning, RefusesWithFileLineAndWhatWasExpected)
{
    const std::string twelve =
        "x\n12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";
    const std::string bigScale = "! " + std::string(tuning::Limits::maxFileBytes, 'a') + "\n" + twelve;
    // Appends the twelve plain degrees to a header. A case that is refused inside the header never
    // gets as far as them, so such a header may stop early.
    const auto map12 = [](const std::string& header)
    { return mapping(header, "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"); };
    // A case passes when the problem contains its reason, so a reason may be just the telling part
    // of a longer message.
    struct Case
    {
        std::string what;
        // A std::string rather than a pointer, since one scale holds a zero byte: its literal is
        // given the length 9, without which the text would end there.
        std::string scale;
        // For the missing octave degree, the mapping is cut at 34 characters, 15 of the comment
        // line and 19 of the header, which leaves a frequency of "440." and no line after it.
        std::string mapping; // empty: none
        std::string reason;
    };
    // Twelve keys of a two-note scale span six periods of 3/1, 6 * 1901.955 = 11411.730 cents.
    // Degree 12 of 19 lies at 12 * 1200 / 19 = 757.895. With key 60 at 100000 Hz, key 99 stays
    // under a megahertz and key 100, 40 steps up, is the first above it. Degree 2000000000 at key
    // 60 puts key 0, five octaves lower, at 2000000000 - 60. A mapping whose last key, 69, lies
    // below its first, 70, leaves no key mapped. The ratio 1200/1 is 12274.582 cents.
    const Case cases[] = {
        // Malformed scales.
        {"empty file", "", "", "s.scl: the file ends after line 1; expected the number of notes"},
        {"comments only", "! a\n! b\n", "", "s.scl: the file ends after line 2; expected a description line"},
        {"count in words", "d\ntwelve\n", "",
         "s.scl, line 2: expected the number of notes, a whole number from 1 "
         "to 1024, found \"twelve\""},
        {"no notes", "d\n0\n", "", "s.scl, line 2: expected the number of notes"},
        {"too many notes", "d\n1025\n", "", "found \"1025\""},
        {"pitches missing", "d\n! c\n3\n9/8\n\n", "",
         "s.scl, line 5: expected pitch 2 of 3: cents with a point"},
        {"file ends early", "d\n3\n9/8\n5/4\n", "",
         "s.scl: the file ends after line 4; expected pitch 3 of 3"},
        {"division by zero", "d\n1\n5/0\n", "", "s.scl, line 3: expected pitch 1 of 1"},
        {"zero ratio", "d\n1\n0\n", "", "above zero and finite, found \"0\""},
        {"negative ratio", "d\n1\n-3/2\n", "", "s.scl, line 3: expected pitch 1 of 1"},
        {"two points", "d\n1\n1.2.3\n", "", "found \"1.2.3\""},
        {"exponent", "d\n1\n1.2e3\n", "", "found \"1.2e3\""},
        {"glued text", "d\n1\n5/4x\n", "", "found \"5/4x\""},
        // The pitch is the line's first token, so "5 / 4" would otherwise read as 5/1.
        {"ratio with spaces", "d\n1\n 5 / 4 a third\n", "",
         "s.scl, line 3: expected pitch 1 of 1: cents with a point (386.314), a ratio (5/4) or a whole "
         "number (2), found \"5 / 4\": a ratio is written without spaces (5/4)"},
        {"space before the slash", "d\n1\n5 /4\n", "", "found \"5 /4\": a ratio is written without spaces"},
        {"tab after the slash", "d\n1\n5/\t4\n", "", "found \"5/ 4\": a ratio is written without spaces"},
        {"slash alone after", "d\n1\n5 /\n", "", "found \"5 /\": a ratio is written without spaces"},
        {"carriage return in a token", "d\n1\n5/4\r3\n", "",
         "found \"5/4\xEF\xBF\xBD"
         "3\""},
        {"zero byte", std::string("d\n1\n2/1\0\n", 9), "", "s.scl, line 3: a control character (byte 0)"},
        {"too large", bigScale, "",
         "s.scl: " + std::to_string(bigScale.size()) + " bytes, more than the 65536 a tuning file may have"},
        // Malformed mappings.
        {"negative map size", twelve, map12("-1\n"),
         "m.kbm, line 2: expected the map size, a whole number from 0"},
        {"key out of range", twelve, map12("12\n0\n128\n"),
         "m.kbm, line 4: expected the last key to retune, 0 to 127, "
         "found \"128\""},
        {"frequency not a number", twelve, map12("12\n0\n127\n60\n69\nA440\n"),
         "m.kbm, line 7: expected the reference key's frequency in hertz"},
        {"frequency zero", twelve, map12("12\n0\n127\n60\n69\n0.0\n"),
         "m.kbm, line 7: expected the reference key's"},
        {"no octave degree", twelve, map12("12\n0\n127\n60\n69\n440.0\n").substr(0, 34),
         "m.kbm: the file ends after line 7; expected the formal octave's scale degree"},
        {"bad entry", twelve, mapping("12\n0\n127\n60\n69\n440.0\n12\n", "0\n1\ny\n"),
         "m.kbm, line 11: expected the scale degree of the map's key 2 (a whole number) or x"},
        // Shapes the dividers cannot play.
        {"two notes to a tritave", "bp\n2\n9/7\n3/1\n", "",
         "s.scl: key 12 (C0) is 11411.730 cents above key 0 (C-1), where the dividers make every key exactly "
         "an "
         "octave (1200 cents) above the key twelve below it. The scale has 2 notes to its period"},
        {"twelve notes to a tritave",
         "d\n12\n"
         "100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n3/1\n",
         "", "The scale repeats at 1901.955 cents, not at the octave (2/1)."},
        {"seven notes", "d\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n", "",
         "The scale has 7 notes to its period, and with every key one degree it repeats every 7 keys, not "
         "every 12"},
        {"19-key map", twelve,
         mapping("19\n0\n127\n60\n60\n261.0\n12\n",
                 "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n"),
         "The keyboard mapping repeats every 19 keys"},
        {"formal octave not an octave",
         "d\n19\n" +
             []
             {
                 // to_string writes six decimals and so a point, which makes each line cents and
                 // not a ratio: the first is 63.157895. With the 2/1 after the loop there are 19
                 // pitches.
                 std::string s;
                 for (int i = 1; i < 19; ++i)
                     s += std::to_string(1200.0 * i / 19) + "\n";
                 return s + "2/1\n";
             }(),
         map12("12\n0\n127\n60\n60\n261.0\n12\n"),
         "The mapping's formal octave, degree 12 of the scale, is 757.895 cents"},
        {"keys skip octaves", twelve,
         mapping("24\n0\n127\n60\n60\n261.0\n24\n", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n"),
         "key 0 (C-1) is unmapped but key 12 (C0), an octave away, is mapped; the dividers sound every "
         "octave of a "
         "pitch class or none of them."},
        {"unmapped reference", twelve,
         mapping("12\n0\n127\n60\n69\n440.0\n12\n", "0\n1\n2\n3\n4\n5\n6\n7\n8\n"),
         "s.scl with m.kbm: the reference key 69 (A4) is unmapped (x)"},
        {"above a megahertz", twelve, map12("12\n0\n127\n60\n60\n100000.0\n12\n"),
         "key 100 (E7) would sound at 1.00794e+06 Hz, above the 1e+06 Hz a key may have"},
        {"no finite frequency", twelve, mapping("12\n0\n127\n60\n60\n261.0\n12\n", "2000000000\n"),
         "key 0 (C-1) (scale degree 1999999940) would have no finite frequency above zero"},
        {"nothing mapped", twelve, map12("12\n70\n69\n60\n60\n261.0\n12\n"),
         "s.scl with m.kbm: no key is mapped"},
        // A whole number is a ratio, as the format has it; one that looks like cents gets a hint.
        {"cents without points", "d\n12\n100\n200\n300\n400\n500\n600\n700\n800\n900\n1000\n1100\n1200\n", "",
         "The scale repeats at 12274.582 cents, not at the octave (2/1). s.scl, line 3: 100 is the ratio "
         "100/1, as every whole number in a scale is; for 100 cents, write 100.0."},
        {"cents without a point, hint", "d\n! c\n2\n700.\n1200\n", "",
         "s.scl, line 5: 1200 is the ratio 1200/1, as every whole number in a scale is; for 1200 cents, "
         "write 1200.0."},
        {"a megahertz from cents without points",
         "d\n12\n100.\n200.\n300.\n400.\n500.\n600.\n"
         "700.\n800.\n900.\n1000.\n1100\n2/1\n",
         "", "Hz, above the 1e+06 Hz a key may have. s.scl, line 13: 1100 is the ratio 1100/1"},
    };
    for (const auto& c : cases)
    {
        const auto reading = c.mapping.empty()
                                 ? tuning::read({"s.scl", c.scale})
                                 : tuning::read({"s.scl", c.scale}, tuning::File{"m.kbm", c.mapping});
        EXPECT_FALSE(reading.tuning) << c.what;
        EXPECT_NE(reading.problem.find(c.reason), std::string::npos) << c.what << ": " << reading.problem;
    }
}

TEST(Tuning, RefusedExampleSaysWhy)
{
    const auto reading = readExample("bohlen-pierce-refused.scl");
    ASSERT_FALSE(reading.tuning);
    // The whole message is compared here, not a part of it, so a change to its wording or to the
    // example's name or notes shows up.
    EXPECT_EQ(
        reading.problem,
        "bohlen-pierce-refused.scl: key 12 (C0) is 1747.537 cents above key 0 (C-1), where the dividers make "
        "every key exactly an octave (1200 cents) above the key twelve below it. The scale has 13 notes to "
        "its "
        "period, and with every key one degree it repeats every 13 keys, not every 12: a 12-key keyboard "
        "mapping can choose twelve of its notes.");
}

TEST(Tuning, KeyNamesAndTheDividerTuning)
{
    // The octave is the key divided by 12, less one: 60 gives 4, 0 gives -1, and 127 = 10 * 12 + 7
    // gives G9.
    EXPECT_EQ(tuning::keyName(60), "C4");
    EXPECT_EQ(tuning::keyName(69), "A4");
    EXPECT_EQ(tuning::keyName(0), "C-1");
    EXPECT_EQ(tuning::keyName(127), "G9");
    const auto dividers = tuning::dividerTuning();
    EXPECT_TRUE(dividers.isDividerTuning());
    EXPECT_EQ(dividers.name, "Divider Tuning (Default)");
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_EQ(dividers.topOctave.frequency[pc], qs::ToneGenerator::dividerTable().frequency[pc]);
}

namespace
{
// Starts at the note count; a test puts its own description line before it.
const std::string equalBody = "12\n100.\n200.\n300.\n400.\n500.\n600.\n700.\n800.\n900.\n1000.\n1100.\n2/1\n";
// Key 69 at 440 Hz and all twelve degrees in order, so with equalBody the keys sound in equal
// temperament.
const std::string equalMapping = "12\n0\n127\n60\n69\n440.0\n12\n0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";

/** The tuning a state would hold, read back as a state is. */
tuning::Reading readBack(const tuning::Tuning& t)
{
    // Only the name and the two texts go through, so the frequencies have to be worked out again
    // from the texts.
    return tuning::fromSaved(t.name, t.scaleText, t.mappingText);
}
} // namespace

TEST(TuningNames, ALongNameIsShortenedAtACharacterEndAndReadsBack)
{
    const std::string euro = "\xE2\x82\xAC";
    const std::string ellipsis = "\xE2\x80\xA6";
    const auto times = [](const std::string& piece, std::size_t n)
    {
        std::string s;
        for (std::size_t i = 0; i < n; ++i)
            s += piece;
        return s;
    };
    struct Case
    {
        const char* what;
        std::string description;
        std::string mappingName; // empty: no mapping
        std::string name;
    };
    const auto limit = tuning::Limits::maxNameBytes;
    // The limit is 1024 bytes and the ellipsis counts towards it. 340 euro signs and the ellipsis
    // make 340 * 3 + 3 = 1023. A 200-byte mapping name with its space and brackets takes 203,
    // leaving 1024 - 203 - 3 = 818 for the description. A mapping name over a quarter of the
    // limit, 256, is itself cut to 253 bytes and the ellipsis, even where the whole name would
    // have fitted.
    const Case cases[] = {
        {"at the limit", std::string(limit, 'a'), "", std::string(limit, 'a')},
        {"a byte past it", std::string(limit + 1, 'a'), "", std::string(limit - 3, 'a') + ellipsis},
        {"2000 characters", std::string(2000, 'b'), "", std::string(limit - 3, 'b') + ellipsis},
        // 341 three-byte characters would end 2 bytes past the limit with the ellipsis.
        {"cut inside a character", times(euro, 400), "", times(euro, 340) + ellipsis},
        {"a mapping's name kept whole", std::string(950, 'c'), std::string(196, 'm') + ".kbm",
         std::string(limit - 203 - 3, 'c') + ellipsis + " (" + std::string(196, 'm') + ".kbm)"},
        {"both at the limit together", std::string(limit - 8, 'd'), "m.kbm",
         std::string(limit - 8, 'd') + " (m.kbm)"},
        {"a mapping's name beyond a quarter", "e", std::string(300, 'n'),
         "e (" + std::string(limit / 4 - 3, 'n') + ellipsis + ")"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto scale = c.description + "\n" + equalBody;
        const auto reading = c.mappingName.empty()
                                 ? tuning::read({"s.scl", scale})
                                 : tuning::read({"s.scl", scale}, tuning::File{c.mappingName, equalMapping});
        ASSERT_TRUE(reading.tuning) << reading.problem;
        const auto& t = *reading.tuning;
        EXPECT_EQ(t.name, c.name);
        EXPECT_LE(t.name.size(), limit);
        EXPECT_TRUE(utf8::isValid(t.name));
        // The files' text is kept whole; only the name is shortened.
        EXPECT_EQ(t.scaleText, scale);

        // Reading back must not shorten a name a second time: one that already ends in an ellipsis
        // stays as it is.
        const auto back = readBack(t);
        ASSERT_TRUE(back.tuning) << back.problem;
        EXPECT_EQ(back.tuning->name, t.name);
        EXPECT_EQ(back.tuning->scaleText, t.scaleText);
        EXPECT_EQ(back.tuning->mappingText, t.mappingText);
        for (int pc = 0; pc < 12; ++pc)
            EXPECT_EQ(back.tuning->topOctave.frequency[pc], t.topOctave.frequency[pc]) << pc;
    }

    // Earlier versions saved such names whole: they load, shortened as they would be today.
    const auto old = tuning::fromSaved(std::string(2000, 'f'), "x\n" + equalBody, "");
    ASSERT_TRUE(old.tuning) << old.problem;
    // The name comes from the saved name, not from the description x in the scale's text.
    EXPECT_EQ(old.tuning->name, std::string(limit - 3, 'f') + ellipsis);
}

TEST(TuningNames, ControlCharactersAreReplacedWhereATuningIsLoaded)
{
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case
    {
        const char* what;
        std::string scaleName, description, mappingName; // mappingName empty: no mapping
        std::string name;
    };
    // A tab turns into a space; the other controls each become one U+FFFD, whether they took one
    // byte or, like C2 9B, two. An empty description makes the scale's file name the name. The
    // literal is split after 9B because a hex escape takes in every hex digit that follows, and
    // the 2 would join it.
    const Case cases[] = {
        {"tab in a description", "s.scl", "Just\tintonation", "", "Just intonation"},
        {"carriage return inside a description", "s.scl", "a\rb", "", "a" + replacement + "b"},
        {"C1 control in a description", "s.scl",
         "a\xC2\x9B"
         "2Jb",
         "", "a" + replacement + "2Jb"},
        {"C1 control in a Latin-1 description", "s.scl", "\xE9t\xE9\x9B", "",
         "\xC3\xA9t\xC3\xA9" + replacement},
        {"escape in a scale's file name", "e\x1B[2J.scl", "", "", "e" + replacement + "[2J.scl"},
        {"newline and escape in a mapping's file name", "s.scl", "Equal", "m\n\x1B.kbm",
         "Equal (m" + replacement + replacement + ".kbm)"},
        {"delete in a mapping's file name", "s.scl", "Equal", "m\x7F.kbm",
         "Equal (m" + replacement + ".kbm)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto scale = c.description + "\n" + equalBody;
        const auto reading = c.mappingName.empty() ? tuning::read({c.scaleName, scale})
                                                   : tuning::read({c.scaleName, scale},
                                                                  tuning::File{c.mappingName, equalMapping});
        ASSERT_TRUE(reading.tuning) << reading.problem;
        EXPECT_EQ(reading.tuning->name, c.name);
        const auto back = readBack(*reading.tuning);
        ASSERT_TRUE(back.tuning) << back.problem;
        EXPECT_EQ(back.tuning->name, c.name);
    }

    // A name saved with control characters in it, as earlier versions wrote, and the file names in
    // reasons, which the tool prints on one line.
    EXPECT_EQ(tuning::fromSaved("a\x1B[31m\nb", "x\n" + equalBody, "").tuning->name,
              "a" + replacement + "[31m" + replacement + "b");
    // One note repeating at 3/1 is refused, so the file name, its newline and escape replaced, can
    // be seen at the head of the problem.
    const auto refused = tuning::read({"x\n\x1B.scl", "d\n1\n3/1\n"});
    EXPECT_EQ(refused.problem.rfind("x" + replacement + replacement + ".scl: key 12 (C0)", 0), 0u)
        << refused.problem;
}

TEST(TuningFiles, AByteOrderMarkIsSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    struct Case
    {
        const char* what;
        std::string scale, mapping; // mapping empty: none
        std::string name;
    };
    // Left in place, the mark would hide the ! of a comment or become part of the description.
    // Text after it that is not UTF-8 is still read as Latin-1: C9 becomes C3 89. An empty
    // description gives way to the file name.
    const Case cases[] = {
        {"before a comment", mark + "! equal.scl\nEqual\n" + equalBody, "", "Equal"},
        {"before the description", mark + "Equal\n" + equalBody, "", "Equal"},
        {"before an empty description", mark + "\n" + equalBody, "", "s.scl"},
        {"before Latin-1 text", mark + "\xC9gal\n" + equalBody, "", "\xC3\x89gal"},
        {"in a mapping", "Equal\n" + equalBody, mark + "! m\n" + equalMapping, "Equal (m.kbm)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reading = c.mapping.empty()
                                 ? tuning::read({"s.scl", c.scale})
                                 : tuning::read({"s.scl", c.scale}, tuning::File{"m.kbm", c.mapping});
        ASSERT_TRUE(reading.tuning) << reading.problem;
        EXPECT_EQ(reading.tuning->name, c.name);
        EXPECT_EQ(reading.tuning->scaleText.find(mark), std::string::npos);
        EXPECT_EQ(reading.tuning->mappingText.find(mark), std::string::npos);
        EXPECT_EQ(reading.tuning->topOctave.mapped, qs::TopOctave::allMapped);
    }
}

// The limit applies to the file as it arrives, while the text kept of it is UTF-8 and may be
// almost twice as long. The 40031-byte case has 39958 bytes of E9, which become C3 A9 each, 79989
// bytes in all, and fromSaved must still accept that.
TEST(TuningFiles, TheSizeLimitCountsTheFilesBytesAndWhatIsKeptReadsBack)
{
    const auto limit = tuning::Limits::maxFileBytes;
    // A Latin-1 file whose every padding byte doubles as UTF-8.
    const auto latin1 = [](std::size_t bytes, const std::string& body)
    { return "! " + std::string(bytes - 3 - body.size(), '\xE9') + "\n" + body; };
    const auto scaleBody = "Gamme\n" + equalBody;
    struct Case
    {
        const char* what;
        std::string scale, mapping; // mapping empty: none
        std::string problem;        // empty: accepted
    };
    // latin1 returns exactly the size asked for: 3 bytes for "! " and the newline, then the body,
    // and E9 for the rest. The size must be at least 3 more than the body's, or the unsigned
    // subtraction wraps round. The UTF-8 case spends 5 bytes on "! ", é and the newline.
    const Case cases[] = {
        {"40 KB", latin1(40031, scaleBody), "", ""},
        {"at the limit", latin1(limit, scaleBody), "", ""},
        {"a byte past it", latin1(limit + 1, scaleBody), "", "s.scl: 65537 bytes, more than the 65536"},
        {"both files at the limit", latin1(limit, scaleBody), latin1(limit, equalMapping), ""},
        {"a mapping a byte past it", latin1(limit, scaleBody), latin1(limit + 1, equalMapping),
         "m.kbm: 65537 bytes, more than the 65536"},
        {"UTF-8 at the limit",
         "! \xC3\xA9" + std::string(limit - 5 - scaleBody.size(), ' ') + "\n" + scaleBody, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto reading = c.mapping.empty()
                                 ? tuning::read({"s.scl", c.scale})
                                 : tuning::read({"s.scl", c.scale}, tuning::File{"m.kbm", c.mapping});
        // A refused reading has no tuning to compare, so the round trip is skipped.
        if (!c.problem.empty())
        {
            EXPECT_FALSE(reading.tuning);
            EXPECT_EQ(reading.problem.rfind(c.problem, 0), 0u) << reading.problem;
            continue;
        }
        ASSERT_TRUE(reading.tuning) << reading.problem;
        const auto back = readBack(*reading.tuning);
        ASSERT_TRUE(back.tuning) << back.problem;
        EXPECT_EQ(back.tuning->scaleText, reading.tuning->scaleText);
        EXPECT_EQ(back.tuning->mappingText, reading.tuning->mappingText);
    }

    // A mapping loaded for a scale read from 64 KiB of Latin-1 reads the scale from the text kept of it.
    const auto loaded = tuning::read({"s.scl", latin1(limit, scaleBody)});
    ASSERT_TRUE(loaded.tuning) << loaded.problem;
    const auto mapped = tuning::readMapping(*loaded.tuning, {"m.kbm", equalMapping});
    ASSERT_TRUE(mapped.tuning) << mapped.problem;
    EXPECT_EQ(mapped.tuning->name, "Gamme (m.kbm)");
    EXPECT_EQ(mapped.tuning->scaleText, loaded.tuning->scaleText);
    EXPECT_NEAR(mapped.tuning->topOctave.frequency[9], 7040.0, 1e-9);

    // A restored scale without a description keeps its own name when another mapping replaces the
    // saved one, whatever brackets the mapping's file name had.
    for (const std::string mappingName : {"m.kbm", "m (2).kbm", "m).kbm", "m(.kbm"})
    {
        SCOPED_TRACE(mappingName);
        const auto saved =
            tuning::read({"s (1).scl", "\n" + equalBody}, tuning::File{mappingName, equalMapping});
        ASSERT_TRUE(saved.tuning) << saved.problem;
        const auto restored = readBack(*saved.tuning);
        ASSERT_TRUE(restored.tuning) << restored.problem;
        EXPECT_EQ(restored.tuning->name, "s (1).scl (" + mappingName + ")");
        // The saved name is a single string, such as "s (1).scl (m (2).kbm)", and only the
        // mapping's part may be replaced. Cutting at the first " (" would leave "s", and at the
        // last one "s (1).scl (m".
        const auto remapped = tuning::readMapping(*restored.tuning, {"n.kbm", equalMapping});
        ASSERT_TRUE(remapped.tuning) << remapped.problem;
        EXPECT_EQ(remapped.tuning->name, "s (1).scl (n.kbm)");
    }

    // A saved text holds no more than a file could: 64 KiB of Latin-1 characters, or of UTF-8 beyond.
    const auto asUtf8Text = [](const std::string& latin1Text)
    {
        std::string text;
        for (const char c : latin1Text)
        {
            // A plain char may be signed, and a negative value would pass the test below as if it
            // were ASCII.
            const auto byte = static_cast<unsigned char>(c);
            // Latin-1 beyond ASCII takes two bytes: in hex, E9 gives C0 | 3 = C3 and 80 | 29 = A9.
            if (byte < 0x80)
                text += c;
            else
                text += {static_cast<char>(0xC0 | (byte >> 6)), static_cast<char>(0x80 | (byte & 0x3F))};
        }
        return text;
    };
    // Far more than 65536 bytes, yet accepted, since each character here would have been one byte
    // in a Latin-1 file.
    EXPECT_TRUE(tuning::fromSaved("n", asUtf8Text(latin1(limit, scaleBody)), "").tuning);
    const auto tooLong = tuning::fromSaved("n", asUtf8Text(latin1(limit + 1, scaleBody)), "");
    EXPECT_FALSE(tooLong.tuning);
    EXPECT_EQ(tooLong.problem, "the saved scale: 65537 bytes, more than the 65536 a tuning file may have");
    const std::string snowman = "\xE2\x98\x83";
    // The snowman is not in Latin-1, so bytes are counted: 2 + 3 + filler + 1 + body comes to
    // 65537, although there are just 65535 characters.
    const auto wide = tuning::fromSaved(
        "n", "! " + snowman + std::string(limit - 3 - 3 - scaleBody.size() + 1, ' ') + "\n" + scaleBody, "");
    EXPECT_FALSE(wide.tuning);
    EXPECT_EQ(wide.problem.rfind("the saved scale: 65537 bytes", 0), 0u) << wide.problem;
}
