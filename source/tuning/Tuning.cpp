#include "tuning/Tuning.h"
#include "text/Numbers.h"
#include "text/Utf8.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace tuning
{
namespace
{
constexpr int numKeys = 128;
constexpr int keysPerOctave = qs::ToneGenerator::numPitchClasses;
/** How far a key may be from exactly twice the key twelve below, relative to it. */
constexpr double octaveTolerance = 1.0e-9;
/** The widest whole number a scale's pitch is taken to mean as a ratio (three octaves) without a
    word: a wider one is far more likely cents written without their point. */
constexpr double widestWholeRatio = 8.0;
/** How a saved state's files are named in reasons and defaults: their names are not kept. */
constexpr const char* savedScaleLabel = "the saved scale";
constexpr const char* savedMappingLabel = "the saved keyboard mapping";

std::string format(const char* pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string cents(double value)
{
    return format("%.3f", value);
}

std::string hertz(double value)
{
    return format("%.6g", value);
}

std::string keyText(int key)
{
    return "key " + std::to_string(key) + " (" + keyName(key) + ")";
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

/** Where a value's token ends: at a blank, a comment mark or the line's end. Text after it is
    ignored, as the formats allow. */
std::string_view firstToken(std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '!')
        ++end;
    return line.substr(start, end - start);
}

/** Text as the module keeps it: itself when it is UTF-8, else its bytes taken as Latin-1, as older
    scale archives are written. */
std::string asUtf8(std::string_view bytes)
{
    if (utf8::isValid(bytes))
        return std::string(bytes);

    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char c : bytes)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
        {
            text.push_back(c);
            continue;
        }
        text.push_back(static_cast<char>(0xC0 | (byte >> 6)));
        text.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
    return text;
}

/** The fewest bytes a text takes in a file: one a character when every character is Latin-1, else
    its UTF-8. A Latin-1 file is kept as UTF-8, up to twice its size, and its text must read back. */
std::size_t fileBytes(std::string_view utf8Text)
{
    constexpr auto lastLatin1Lead = 0xC3;
    std::size_t characters = 0;
    for (std::size_t pos = 0; pos < utf8Text.size(); ++characters)
    {
        const auto length = utf8::characterLength(utf8Text, pos);
        if (length > 2 || (length == 2 && static_cast<unsigned char>(utf8Text[pos]) > lastLatin1Lead))
            return utf8Text.size();
        pos += std::max<std::size_t>(length, 1);
    }
    return characters;
}

/** Some editors start a UTF-8 file with the byte order mark; it is no part of the text. */
std::string_view withoutByteOrderMark(std::string_view bytes)
{
    constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (bytes.substr(0, byteOrderMark.size()) == byteOrderMark)
        bytes.remove_prefix(byteOrderMark.size());
    return bytes;
}

/** UTF-8 text with every control character replaced, so that a name shows as one line on any face
    and is written into a state as text that every XML reader takes: a tab becomes a space and the
    others, C0, DEL and C1, the replacement character. */
std::string printable(std::string_view utf8Text)
{
    constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(utf8Text.size());
    for (std::size_t pos = 0; pos < utf8Text.size();)
    {
        const auto length = std::max<std::size_t>(utf8::characterLength(utf8Text, pos), 1);
        const auto lead = static_cast<unsigned char>(utf8Text[pos]);
        const auto second = length == 2 ? static_cast<unsigned char>(utf8Text[pos + 1]) : 0;
        if (lead == '\t')
            text += ' ';
        else if (lead < 0x20 || lead == 0x7F || (lead == 0xC2 && length == 2 && second < 0xA0))
            text += replacement;
        else
            text += utf8Text.substr(pos, length);
        pos += length;
    }
    return text;
}

/** UTF-8 text cut to at most maxBytes at a character's end, with an ellipsis where it was cut. */
std::string shortened(std::string_view utf8Text, std::size_t maxBytes)
{
    if (utf8Text.size() <= maxBytes)
        return std::string(utf8Text);
    constexpr std::string_view ellipsis = "\xE2\x80\xA6";
    std::size_t end = 0;
    for (;;)
    {
        const auto length = std::max<std::size_t>(utf8::characterLength(utf8Text, end), 1);
        if (end + length + ellipsis.size() > maxBytes)
            break;
        end += length;
    }
    return std::string(utf8Text.substr(0, end)) + std::string(ellipsis);
}

/** A name as every tuning carries it: printable and within the bytes a state keeps. */
std::string nameText(std::string_view text, std::size_t maxBytes = Limits::maxNameBytes)
{
    return shortened(printable(asUtf8(text)), maxBytes);
}

std::string quoted(std::string_view token)
{
    constexpr std::size_t longest = 40;
    if (token.empty())
        return "nothing";
    return "\"" + nameText(token, longest) + "\"";
}

bool allDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (const char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

/** A whole number with an optional sign, the whole token. */
std::optional<std::int64_t> wholeNumber(std::string_view token)
{
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        token.remove_prefix(1);
    // More digits than this cannot be a count, a key or a degree anyone means.
    constexpr std::size_t maxDigits = 12;
    if (!allDigits(token) || token.size() > maxDigits)
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(token.data(), token.data() + token.size(), value);
    return negative ? -value : value;
}

/** A decimal number with an optional sign: digits with at most one point, no exponent. */
std::optional<double> decimal(std::string_view token)
{
    const bool negative = !token.empty() && token[0] == '-';
    if (!token.empty() && (token[0] == '-' || token[0] == '+'))
        token.remove_prefix(1);
    const auto point = token.find('.');
    const auto whole = token.substr(0, point);
    const auto fraction = point == std::string_view::npos ? std::string_view{} : token.substr(point + 1);
    if ((!whole.empty() && !allDigits(whole)) || (!fraction.empty() && !allDigits(fraction)) ||
        whole.size() + fraction.size() == 0)
        return std::nullopt;
    double value = 0.0;
    const auto result = text::fromChars(token.data(), token.data() + token.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = HUGE_VAL;
    return negative ? -value : value;
}

/** The file's lines, numbered from 1, with any carriage return at their ends taken off. */
struct Line
{
    int number = 0;
    std::string_view text;
};

class Lines
{
public:
    explicit Lines(std::string_view fileText) : text(fileText) {}

    /** The next line that is not a comment (a line starting with "!"), or none at the end. */
    std::optional<Line> next()
    {
        while (pos <= text.size() && !(pos == text.size() && endsWithNewline()))
        {
            const auto end = std::min(text.find('\n', pos), text.size());
            auto line = text.substr(pos, end - pos);
            pos = end + 1;
            ++number;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (!line.empty() && line[0] == '!')
                continue;
            return Line{number, line};
        }
        return std::nullopt;
    }

    /** The number of the last line, for a reason given at the end of the file. */
    int lastNumber() const { return number; }

private:
    bool endsWithNewline() const { return !text.empty() && text.back() == '\n'; }

    std::string_view text;
    std::size_t pos = 0;
    int number = 0;
};

/** A reason about one line of one file. */
std::string at(std::string_view file, int line, const std::string& what)
{
    return std::string(file) + ", line " + std::to_string(line) + ": " + what;
}

std::string atEnd(std::string_view file, const Lines& lines, const std::string& expected)
{
    return std::string(file) + ": the file ends after line " + std::to_string(lines.lastNumber()) +
           "; expected " + expected;
}

/** The problem with a file as a whole (its size, control characters), if any. bytes is what the
    file takes, which for a Latin-1 file is less than its text as UTF-8. */
std::string checkText(std::string_view file, std::size_t bytes, std::string_view text)
{
    if (bytes > Limits::maxFileBytes)
        return std::string(file) + ": " + std::to_string(bytes) + " bytes, more than the " +
               std::to_string(Limits::maxFileBytes) + " a tuning file may have";
    int line = 1;
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n')
            ++line;
        else if ((byte < 0x20 && byte != '\t' && byte != '\r') || byte == 0x7F)
            return at(file, line,
                      "a control character (byte " + std::to_string(byte) +
                          "), where a tuning file holds only text");
    }
    return {};
}

struct Scale
{
    std::string description;
    /** pitches[0] is the 1/1; the last is the period. */
    std::vector<double> ratios;
    /** The first pitch written as a whole number too wide for a ratio anyone means, which is far
        more likely cents without their point (1200 for 1200.0): its line, or 0 for none. */
    int centsLikeLine = 0;
    std::string centsLikeToken;
    int size() const { return static_cast<int>(ratios.size()) - 1; }
    double period() const { return ratios.back(); }
};

struct Mapping
{
    int size = 0;
    int firstKey = 0;
    int lastKey = numKeys - 1;
    int middleKey = defaultMiddleKey;
    int referenceKey = defaultMiddleKey;
    double referenceHz = defaultMiddleFrequencyHz;
    /** The scale degree the pattern moves by each time it repeats; 0 means the scale's size. */
    std::int64_t octaveDegree = 0;
    /** One entry per key of the pattern; nullopt where the key is unmapped ("x"). */
    std::vector<std::optional<std::int64_t>> degrees;

    /** The scale degree the pattern moves by each time it repeats. */
    std::int64_t repeatDegree(const Scale& scale) const
    {
        return octaveDegree == 0 ? scale.size() : octaveDegree;
    }
};

/** A ratio written with blanks by its slash ("5 / 4", "5 /4", "5/ 4"), as the line has it, or empty.
    The pitch is the line's first token and the rest is free text, so "5 / 4" would read as 5/1. */
std::string_view spacedRatio(std::string_view line)
{
    const auto token = firstToken(line);
    const auto start = static_cast<std::size_t>(token.data() - line.data());
    const auto tokenEnd = start + token.size();
    auto pos = tokenEnd;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    if (!token.empty() && token.back() == '/')
    {
        if (pos == tokenEnd || pos == line.size() || line[pos] == '!')
            return {};
    }
    else
    {
        if (pos == line.size() || line[pos] != '/')
            return {};
        ++pos;
        while (pos < line.size() && isBlank(line[pos]))
            ++pos;
    }
    return line.substr(start, pos + firstToken(line.substr(pos)).size() - start);
}

std::string readScale(std::string_view file, std::string_view text, Scale& scale)
{
    Lines lines(text);
    const auto description = lines.next();
    if (!description)
        return atEnd(file, lines, "a description line");
    auto d = description->text;
    while (!d.empty() && isBlank(d.front()))
        d.remove_prefix(1);
    while (!d.empty() && isBlank(d.back()))
        d.remove_suffix(1);
    scale.description = std::string(d);

    const std::string countExpected =
        "the number of notes, a whole number from 1 to " + std::to_string(Limits::maxNotes);
    const auto countLine = lines.next();
    if (!countLine)
        return atEnd(file, lines, countExpected);
    const auto countToken = firstToken(countLine->text);
    const auto count = wholeNumber(countToken);
    if (!count || *count < 1 || *count > Limits::maxNotes)
        return at(file, countLine->number, "expected " + countExpected + ", found " + quoted(countToken));

    scale.ratios.assign(1, 1.0);
    for (int i = 1; i <= *count; ++i)
    {
        const std::string expected = "pitch " + std::to_string(i) + " of " + std::to_string(*count) +
                                     ": cents with a point (386.314), a ratio (5/4) or a whole number (2)";
        const auto line = lines.next();
        if (!line)
            return atEnd(file, lines, expected);
        const auto token = firstToken(line->text);
        double ratio = 0.0;
        if (token.find('.') != std::string_view::npos)
        {
            const auto value = decimal(token);
            if (!value)
                return at(file, line->number, "expected " + expected + ", found " + quoted(token));
            ratio = std::exp2(*value / 1200.0);
        }
        else
        {
            if (const auto spaced = spacedRatio(line->text); !spaced.empty())
                return at(file, line->number,
                          "expected " + expected + ", found " + quoted(spaced) +
                              ": a ratio is written without spaces (5/4)");
            const auto slash = token.find('/');
            const auto top = token.substr(0, slash);
            const auto bottom =
                slash == std::string_view::npos ? std::string_view("1") : token.substr(slash + 1);
            if (!allDigits(top) || !allDigits(bottom))
                return at(file, line->number, "expected " + expected + ", found " + quoted(token));
            double numerator = 0.0;
            double denominator = 0.0;
            text::fromChars(top.data(), top.data() + top.size(), numerator);
            text::fromChars(bottom.data(), bottom.data() + bottom.size(), denominator);
            if (!(numerator > 0.0) || !(denominator > 0.0) || !std::isfinite(numerator) ||
                !std::isfinite(denominator))
                return at(file, line->number,
                          "expected " + expected + " above zero and finite, found " + quoted(token));
            ratio = numerator / denominator;
            if (slash == std::string_view::npos && ratio > widestWholeRatio && scale.centsLikeLine == 0)
            {
                scale.centsLikeLine = line->number;
                scale.centsLikeToken = std::string(token);
            }
        }
        if (!std::isfinite(ratio) || !(ratio > 0.0))
            return at(file, line->number,
                      "pitch " + std::to_string(i) + ", " + quoted(token) +
                          ", is no finite interval above zero");
        scale.ratios.push_back(ratio);
    }
    return {};
}

std::string readMappingText(std::string_view file, std::string_view text, Mapping& mapping)
{
    Lines lines(text);
    struct Field
    {
        const char* what;
        std::int64_t low, high;
        std::int64_t* target;
    };
    std::int64_t size = 0, first = 0, last = 0, middle = 0, reference = 0;
    const std::int64_t maxDegree = std::int64_t{1} << 31;
    const Field before[] = {
        {"the map size, a whole number from 0 to 1024", 0, Limits::maxNotes, &size},
        {"the first key to retune, 0 to 127", 0, numKeys - 1, &first},
        {"the last key to retune, 0 to 127", 0, numKeys - 1, &last},
        {"the middle key, where the first entry of the map applies, 0 to 127", 0, numKeys - 1, &middle},
        {"the reference key, 0 to 127", 0, numKeys - 1, &reference},
    };
    // Each whole-number line: the reason it is refused, or an empty string.
    const auto readField = [&](const Field& field) -> std::string
    {
        const auto line = lines.next();
        if (!line)
            return atEnd(file, lines, field.what);
        const auto token = firstToken(line->text);
        const auto value = wholeNumber(token);
        if (!value || *value < field.low || *value > field.high)
            return at(file, line->number, std::string("expected ") + field.what + ", found " + quoted(token));
        *field.target = *value;
        return {};
    };
    for (const auto& field : before)
        if (auto problem = readField(field); !problem.empty())
            return problem;

    const char* frequencyExpected = "the reference key's frequency in hertz, a decimal number above zero";
    const auto frequencyLine = lines.next();
    if (!frequencyLine)
        return atEnd(file, lines, frequencyExpected);
    const auto frequencyToken = firstToken(frequencyLine->text);
    const auto frequency = decimal(frequencyToken);
    if (!frequency || !(*frequency > 0.0) || !std::isfinite(*frequency))
        return at(file, frequencyLine->number,
                  std::string("expected ") + frequencyExpected + ", found " + quoted(frequencyToken));

    std::int64_t octave = 0;
    if (auto problem =
            readField({"the formal octave's scale degree, a whole number from 0", 0, maxDegree, &octave});
        !problem.empty())
        return problem;

    mapping.size = static_cast<int>(size);
    mapping.firstKey = static_cast<int>(first);
    mapping.lastKey = static_cast<int>(last);
    mapping.middleKey = static_cast<int>(middle);
    mapping.referenceKey = static_cast<int>(reference);
    mapping.referenceHz = *frequency;
    mapping.octaveDegree = octave;

    // Keys of the pattern the file leaves out at its end are unmapped.
    mapping.degrees.assign(static_cast<std::size_t>(size), std::nullopt);
    for (std::int64_t i = 0; i < size; ++i)
    {
        const auto line = lines.next();
        if (!line)
            break;
        const auto token = firstToken(line->text);
        if (token == "x" || token == "X")
            continue;
        const auto degree = wholeNumber(token);
        if (!degree || *degree < -maxDegree || *degree > maxDegree)
            return at(file, line->number,
                      "expected the scale degree of the map's key " + std::to_string(i) +
                          " (a whole number) or x for an unmapped key, found " + quoted(token));
        mapping.degrees[static_cast<std::size_t>(i)] = *degree;
    }
    return {};
}

std::int64_t floorDivide(std::int64_t a, std::int64_t b)
{
    const auto q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

/** The scale degree a key plays, or none when the map leaves the key out. */
std::optional<std::int64_t> degreeOf(int key, const Mapping& mapping, const Scale& scale)
{
    const std::int64_t offset = key - mapping.middleKey;
    if (mapping.size == 0)
        return offset;
    const auto repeat = floorDivide(offset, mapping.size);
    const auto entry = mapping.degrees[static_cast<std::size_t>(offset - repeat * mapping.size)];
    if (!entry)
        return std::nullopt;
    return *entry + repeat * mapping.repeatDegree(scale);
}

double ratioOf(std::int64_t degree, const Scale& scale)
{
    const auto periods = floorDivide(degree, scale.size());
    const auto step = degree - periods * scale.size();
    return scale.ratios[static_cast<std::size_t>(step)] *
           std::pow(scale.period(), static_cast<double>(periods));
}

/** Why twelve keys of this scale and mapping do not make an octave, in a player's terms. */
std::string whyNoOctave(const Scale& scale, const Mapping& mapping)
{
    const auto periodText = [&scale]
    {
        return "The scale repeats at " + cents(1200.0 * std::log2(scale.period())) +
               " cents, not at the octave (2/1).";
    };
    const bool periodIsOctave = std::abs(scale.period() / 2.0 - 1.0) <= octaveTolerance;
    if (mapping.size == 0)
    {
        if (scale.size() != keysPerOctave)
            return "The scale has " + std::to_string(scale.size()) +
                   " notes to its period, and with every key one degree it repeats every " +
                   std::to_string(scale.size()) +
                   " keys, not every 12: a 12-key keyboard mapping can choose twelve of its notes.";
        return periodIsOctave ? std::string() : periodText();
    }
    if (mapping.size != keysPerOctave)
        return "The keyboard mapping repeats every " + std::to_string(mapping.size) + " keys, not every 12.";
    const auto octave = mapping.repeatDegree(scale);
    const double octaveRatio = ratioOf(octave, scale);
    if (std::abs(octaveRatio / 2.0 - 1.0) > octaveTolerance)
        return "The mapping's formal octave, degree " + std::to_string(octave) + " of the scale, is " +
               cents(1200.0 * std::log2(octaveRatio)) + " cents, not an octave (1200 cents).";
    return {};
}

} // namespace

std::string keyName(int key)
{
    static constexpr const char* names[keysPerOctave] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                         "F#", "G",  "G#", "A",  "A#", "B"};
    return names[key % keysPerOctave] + std::to_string(key / keysPerOctave - 1);
}

double centsBetween(double a, double b)
{
    return 1200.0 * std::log2(a / b);
}

Tuning dividerTuning()
{
    Tuning tuning;
    tuning.name = dividerTuningName;
    return tuning;
}

namespace
{
/** A file as the module reads it: a printable label for reasons, its text as UTF-8, and the bytes
    it takes as a file, which its size limit counts. */
struct Source
{
    std::string label;
    std::string text;
    std::size_t bytes = 0;
};

Source fromFile(File file)
{
    // An outsized file is refused by its size alone, before its text is converted.
    const bool fits = file.text.size() <= Limits::maxFileBytes;
    return {printable(asUtf8(file.name)), fits ? asUtf8(withoutByteOrderMark(file.text)) : std::string(),
            file.text.size()};
}

/** A kept file's text, which was a file of at most fileBytes() bytes when it was loaded. */
Source fromKeptText(std::string label, std::string_view text)
{
    auto utf8Text = asUtf8(withoutByteOrderMark(text));
    const auto bytes = fileBytes(utf8Text);
    return {std::move(label), std::move(utf8Text), bytes};
}

/** The name of a scale with a mapping: the mapping's file name in brackets after the scale's, kept
    whole up to a quarter of a name, and the scale's name shortened to leave room for it. */
std::string nameWithMapping(const std::string& scaleName, std::string_view mappingLabel)
{
    const auto suffix = " (" + nameText(mappingLabel, Limits::maxNameBytes / 4) + ")";
    return shortened(scaleName, Limits::maxNameBytes - suffix.size()) + suffix;
}

/** The scale's part of a name that nameWithMapping made: the name without its last bracketed group.
    A mapping's file name may hold brackets of its own, so the group is matched from the end; where
    its brackets do not pair up, it is taken to start at the last " (". */
std::string scaleNameOf(const std::string& name)
{
    if (name.empty() || name.back() != ')')
        return name;
    int depth = 0;
    for (auto i = name.size(); i-- > 1;)
    {
        depth += name[i] == ')' ? 1 : name[i] == '(' ? -1 : 0;
        if (depth == 0 && name[i - 1] == ' ')
            return name.substr(0, i - 1);
        if (depth <= 0)
            break;
    }
    const auto lastGroup = name.rfind(" (");
    return lastGroup == std::string::npos ? name : name.substr(0, lastGroup);
}

Reading readSources(const Source& scaleSource, const Source* mappingSource)
{
    if (auto problem = checkText(scaleSource.label, scaleSource.bytes, scaleSource.text); !problem.empty())
        return {std::nullopt, problem};
    Scale scale;
    if (auto problem = readScale(scaleSource.label, scaleSource.text, scale); !problem.empty())
        return {std::nullopt, problem};

    Mapping mapping;
    if (mappingSource != nullptr)
    {
        if (auto problem = checkText(mappingSource->label, mappingSource->bytes, mappingSource->text);
            !problem.empty())
            return {std::nullopt, problem};
        if (auto problem = readMappingText(mappingSource->label, mappingSource->text, mapping);
            !problem.empty())
            return {std::nullopt, problem};
    }

    auto what = scaleSource.label;
    if (mappingSource != nullptr)
        what += " with " + mappingSource->label;
    const auto refuse = [&](const std::string& why) -> Reading
    {
        auto reason = what + ": " + why;
        if (scale.centsLikeLine != 0)
        {
            const auto& token = scale.centsLikeToken;
            reason += (reason.back() == '.' ? " " : ". ") +
                      at(scaleSource.label, scale.centsLikeLine,
                         token + " is the ratio " + token + "/1, as every whole number in a scale is; for " +
                             token + " cents, write " + token + ".0.");
        }
        return {std::nullopt, reason};
    };

    const auto referenceDegree = degreeOf(mapping.referenceKey, mapping, scale);
    if (!referenceDegree)
        return refuse("the reference " + keyText(mapping.referenceKey) +
                      " is unmapped (x), so no key's frequency can be worked out from it");
    const double referenceRatio = ratioOf(*referenceDegree, scale);

    // Every key's frequency, or 0 where the key is unmapped or outside the keys the mapping retunes.
    std::array<double, numKeys> frequency{};
    std::array<bool, numKeys> inRange{};
    for (int key = 0; key < numKeys; ++key)
    {
        inRange[static_cast<std::size_t>(key)] = key >= mapping.firstKey && key <= mapping.lastKey;
        const auto degree = degreeOf(key, mapping, scale);
        if (!inRange[static_cast<std::size_t>(key)] || !degree)
            continue;
        const double hz = mapping.referenceHz * (ratioOf(*degree, scale) / referenceRatio);
        if (!std::isfinite(hz) || !(hz > 0.0))
            return refuse(keyText(key) + " (scale degree " + std::to_string(*degree) +
                          ") would have no finite frequency above zero");
        frequency[static_cast<std::size_t>(key)] = hz;
    }

    // The dividers sound every octave of a pitch class, each exactly half the one above.
    for (int key = keysPerOctave; key < numKeys; ++key)
    {
        const int below = key - keysPerOctave;
        if (!inRange[static_cast<std::size_t>(key)] || !inRange[static_cast<std::size_t>(below)])
            continue;
        const double upper = frequency[static_cast<std::size_t>(key)];
        const double lower = frequency[static_cast<std::size_t>(below)];
        if ((upper > 0.0) != (lower > 0.0))
        {
            const int mappedKey = upper > 0.0 ? key : below;
            const int unmappedKey = upper > 0.0 ? below : key;
            return refuse(keyText(unmappedKey) + " is unmapped but " + keyText(mappedKey) +
                          ", an octave away, is mapped; the dividers sound every octave of a pitch class "
                          "or none of them.");
        }
        if (upper > 0.0 && std::abs(upper / (2.0 * lower) - 1.0) > octaveTolerance)
        {
            auto why = keyText(key) + " is " + cents(centsBetween(upper, lower)) + " cents above " +
                       keyText(below) +
                       ", where the dividers make every key exactly an octave (1200 cents) above the key "
                       "twelve below it.";
            if (const auto cause = whyNoOctave(scale, mapping); !cause.empty())
                why += " " + cause;
            return refuse(why);
        }
    }

    // Checked after the octaves, since a scale that does not repeat at the octave usually climbs
    // too high too, and the octave is what the player needs to hear about.
    for (int key = 0; key < numKeys; ++key)
        if (const double hz = frequency[static_cast<std::size_t>(key)]; hz > Limits::maxFrequencyHz)
            return refuse(keyText(key) + " would sound at " + hertz(hz) + " Hz, above the " +
                          hertz(Limits::maxFrequencyHz) + " Hz a key may have");

    Tuning tuning;
    tuning.topOctave.mapped = 0;
    for (int pitchClass = 0; pitchClass < keysPerOctave; ++pitchClass)
    {
        // The highest mapped key of the pitch class, moved into the top octave exactly.
        for (int key = pitchClass + (numKeys - 1 - pitchClass) / keysPerOctave * keysPerOctave; key >= 0;
             key -= keysPerOctave)
        {
            if (frequency[static_cast<std::size_t>(key)] <= 0.0)
                continue;
            const double top = std::ldexp(frequency[static_cast<std::size_t>(key)],
                                          (topOctaveKey + pitchClass - key) / keysPerOctave);
            if (top > Limits::maxFrequencyHz)
                return refuse(keyText(topOctaveKey + pitchClass) + " would sound at " + hertz(top) +
                              " Hz, above the " + hertz(Limits::maxFrequencyHz) + " Hz a key may have");
            tuning.topOctave.frequency[pitchClass] = top;
            tuning.topOctave.mapped =
                static_cast<std::uint16_t>(tuning.topOctave.mapped | (1u << pitchClass));
            break;
        }
    }
    if (tuning.topOctave.mapped == 0)
        return refuse("no key is mapped");

    // Names are made to fit the state here, where a tuning is loaded, so that every face shows
    // and saves the same name and a state keeps the files' whole text.
    tuning.scaleName = nameText(scale.description.empty() ? scaleSource.label : scale.description);
    tuning.name =
        mappingSource != nullptr ? nameWithMapping(tuning.scaleName, mappingSource->label) : tuning.scaleName;
    tuning.scaleText = scaleSource.text;
    tuning.mappingText = mappingSource != nullptr ? mappingSource->text : std::string();
    return {std::move(tuning), {}};
}
} // namespace

Reading read(File scaleFile, std::optional<File> mappingFile)
{
    const auto scale = fromFile(scaleFile);
    if (!mappingFile)
        return readSources(scale, nullptr);
    const auto mapping = fromFile(*mappingFile);
    return readSources(scale, &mapping);
}

Reading readMapping(const Tuning& current, File mappingFile)
{
    const auto mapping = fromFile(mappingFile);
    if (current.isDividerTuning())
        return {std::nullopt,
                mapping.label + ": a keyboard mapping maps keys to a scale's notes; load a scale first"};
    // The scale is read from the text kept of it, which for a Latin-1 file is longer than the file.
    return readSources(fromKeptText(current.scaleName, current.scaleText), &mapping);
}

Reading fromSaved(std::string_view name, std::string_view scaleText, std::string_view mappingText)
{
    if (scaleText.empty())
    {
        if (!mappingText.empty())
            return {std::nullopt, "the saved tuning has a keyboard mapping but no scale"};
        return {dividerTuning(), {}};
    }
    const auto scale = fromKeptText(savedScaleLabel, scaleText);
    const auto mapping = fromKeptText(savedMappingLabel, mappingText);
    auto reading = readSources(scale, mappingText.empty() ? nullptr : &mapping);
    if (reading.tuning && !name.empty())
    {
        // Earlier versions kept names as they came, too long or with control characters in them.
        const auto savedName = nameText(name);
        // A scale without a description is known by the name it was saved with, less the mapping's.
        if (reading.tuning->scaleName == savedScaleLabel)
            reading.tuning->scaleName = mappingText.empty() ? savedName : scaleNameOf(savedName);
        reading.tuning->name = savedName;
    }
    return reading;
}
} // namespace tuning
