#include "state/StateCheck.h"
#include "text/Numbers.h"
#include "text/Utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace state
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool startsName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
}

bool continuesName(char c)
{
    return startsName(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/** One pass over a document's text that accepts only what the framework's reader reads the same way
    as any XML reader would, and only within the limits. Nothing is recursive and every byte is
    looked at a bounded number of times, so the pass itself is safe on any input. */
class Scanner
{
public:
    explicit Scanner(std::string_view documentText) : text(documentText)
    {
        open.reserve(static_cast<size_t>(Limits::maxDepth));
        names.reserve(static_cast<size_t>(Limits::maxAttributes));
    }

    std::string run()
    {
        if (!document())
            return problem;
        return {};
    }

private:
    bool document()
    {
        // Before the root: blanks, the declaration, comments and processing instructions.
        for (;;)
        {
            skipBlanks();
            if (at("<?"))
            {
                if (!skipPast(2, "?>", "an unterminated processing instruction"))
                    return false;
            }
            else if (at("<!--"))
            {
                if (!skipPast(4, "-->", "an unterminated comment"))
                    return false;
            }
            else
            {
                break;
            }
        }
        if (atEnd())
            return fail("no root element");
        if (!at("<") || at("<!"))
            return fail(at("<!") ? "a document type or other declaration" : "text before the root element");
        if (!startTag())
            return false;

        // The root's content, level by level without recursion: the open elements are a stack.
        while (!open.empty())
        {
            if (atEnd())
                return fail("the document ends inside <" + toString(open.back()) + ">");
            bool ok = true;
            if (at("</"))
                ok = endTag();
            else if (at("<!--"))
                ok = skipPast(4, "-->", "an unterminated comment");
            else if (at("<![CDATA["))
                ok = countNode() && skipPast(9, "]]>", "an unterminated character-data section");
            else if (at("<?"))
                // The framework's reader never returns from an instruction followed by text here.
                ok = fail("a processing instruction inside an element");
            else if (at("<!"))
                ok = fail("a declaration inside an element");
            else if (at("<"))
                ok = startTag();
            else if (at("&"))
                ok = reference();
            else
                ok = stepCharacter();
            if (!ok)
                return false;
        }

        // Nothing after the root is parsed, but the whole text is decoded, so it must be UTF-8.
        while (!atEnd())
            if (!stepCharacter())
                return false;
        return true;
    }

    bool startTag()
    {
        ++pos; // the '<'
        const auto name = readName();
        if (name.empty())
            return fail("a tag without a name");
        if (!countNode())
            return false;
        if (open.size() >= static_cast<size_t>(Limits::maxDepth))
            return fail("elements nested more than " + std::to_string(Limits::maxDepth) + " levels deep");

        names.clear();
        for (;;)
        {
            const bool blank = skipBlanks();
            if (at("/>") || at(">"))
            {
                const bool empty = at("/>");
                pos += empty ? 2 : 1;
                if (!namesAreDistinct(name))
                    return false;
                if (!empty)
                    open.push_back(name);
                return true;
            }
            if (atEnd())
                return fail("the document ends inside the tag <" + toString(name) + ">");
            if (!blank)
                return fail("no blank, \"/>\" or \">\" after a name or value in <" + toString(name) + ">");
            if (!attribute(name))
                return false;
        }
    }

    bool attribute(std::string_view element)
    {
        const auto name = readName();
        if (name.empty())
            return fail("a character that starts no attribute name in <" + toString(element) + ">");
        if (names.size() >= static_cast<size_t>(Limits::maxAttributes))
            return fail("an element with more than " + std::to_string(Limits::maxAttributes) + " attributes");
        names.push_back(name);

        skipBlanks();
        if (!at("="))
            return fail("no \"=\" after the attribute " + toString(name));
        ++pos;
        skipBlanks();
        if (!at("\"") && !at("'"))
            return fail("the attribute " + toString(name) + " has no quoted value");
        const char quote = text[pos++];
        for (;;)
        {
            if (atEnd())
                return fail("the value of the attribute " + toString(name) + " is not closed");
            const char c = text[pos];
            if (c == quote)
            {
                ++pos;
                return true;
            }
            const bool ok = c == '<'   ? fail("\"<\" in the value of the attribute " + toString(name))
                            : c == '&' ? reference()
                                       : stepCharacter();
            if (!ok)
                return false;
        }
    }

    bool endTag()
    {
        pos += 2; // the "</"
        const auto name = readName();
        if (name != open.back())
            return fail("</" + toString(name) + "> closes <" + toString(open.back()) + ">");
        skipBlanks();
        if (!at(">"))
            return fail("no \">\" after </" + toString(name));
        ++pos;
        open.pop_back();
        return true;
    }

    /** Each element and character-data section is a node of the reader's tree. */
    bool countNode()
    {
        if (++nodes > Limits::maxElements)
            return fail("more than " + std::to_string(Limits::maxElements) + " elements");
        return true;
    }

    /** No attribute named twice: the reader keeps both copies, and a parameter would bind by the
        first while the saved text kept the last. Sorting keeps this n log n however the names come. */
    bool namesAreDistinct(std::string_view element)
    {
        std::sort(names.begin(), names.end());
        const auto repeated = std::adjacent_find(names.begin(), names.end());
        if (repeated != names.end())
            return fail("<" + toString(element) + "> repeats the attribute " + toString(*repeated));
        return true;
    }

    /** The five predefined entities and character references; the reader would look any other
        name up in a document type, which a state never has. */
    bool reference()
    {
        ++pos; // the '&'
        for (const std::string_view entity : {"amp;", "lt;", "gt;", "quot;", "apos;"})
        {
            if (at(entity))
            {
                pos += entity.size();
                return true;
            }
        }
        if (!at("#"))
            return fail("an entity other than &amp; &lt; &gt; &quot; &apos; or a character reference");
        ++pos;
        const bool hex = at("x");
        pos += hex ? 1 : 0;
        // The reader's own limits on the digits; more would wrap its 32-bit code.
        const size_t maxDigits = hex ? 8 : 12;
        std::uint64_t code = 0;
        size_t digits = 0;
        for (; !atEnd() && text[pos] != ';'; ++pos, ++digits)
        {
            const int digit = hex                                      ? hexDigitValue(text[pos])
                              : (text[pos] >= '0' && text[pos] <= '9') ? text[pos] - '0'
                                                                       : -1;
            if (digit < 0 || digits == maxDigits)
                return fail("a malformed character reference");
            code = code * (hex ? 16u : 10u) + static_cast<std::uint64_t>(digit);
        }
        if (atEnd() || digits == 0)
            return fail("a malformed character reference");
        ++pos; // the ';'
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return fail("a character reference to no character");
        return true;
    }

    /** Steps over one character, which must be well-formed UTF-8: no overlong forms, no surrogates,
        nothing above U+10FFFF, and every lead byte followed by its continuation bytes. */
    bool stepCharacter()
    {
        const auto length = utf8::characterLength(text, pos);
        if (length == 0)
            return fail("bytes that are not UTF-8");
        pos += length;
        return true;
    }

    /** Skips an opening of the given length and everything up to and past the terminator, which is
        looked for from just after the opening, as the reader looks for it. */
    bool skipPast(size_t opening, std::string_view terminator, const char* unterminated)
    {
        pos += opening;
        while (!at(terminator))
        {
            if (atEnd())
                return fail(unterminated);
            if (!stepCharacter())
                return false;
        }
        pos += terminator.size();
        return true;
    }

    std::string_view readName()
    {
        const auto start = pos;
        if (!atEnd() && startsName(text[pos]))
            while (!atEnd() && continuesName(text[pos]))
                ++pos;
        return text.substr(start, pos - start);
    }

    bool skipBlanks()
    {
        const auto start = pos;
        while (!atEnd() && isBlank(text[pos]))
            ++pos;
        return pos != start;
    }

    bool at(std::string_view what) const { return text.compare(pos, what.size(), what) == 0; }
    bool atEnd() const { return pos >= text.size(); }

    static std::string toString(std::string_view s) { return std::string(s); }

    bool fail(const std::string& what)
    {
        problem = what + " at byte " + std::to_string(pos);
        return false;
    }

    std::string_view text;
    size_t pos = 0;
    int nodes = 0;
    std::vector<std::string_view> open;
    std::vector<std::string_view> names;
    std::string problem;
};

/** Where the text's leading blanks end, as the framework reads them (space and tab to carriage return). */
std::size_t skipWhitespace(std::string_view text)
{
    std::size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        ++p;
    return p;
}
} // namespace

// A saved state comes from files that users share. The framework's own number parsing overflows
// on some digit strings, so numbers are read here, locale-free, and only tame text reaches it.

int readIntegerText(std::string_view text)
{
    std::size_t p = skipWhitespace(text);
    const bool negative = p < text.size() && text[p] == '-';
    if (negative)
        ++p;
    std::uint32_t value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
        value = value * 10u + static_cast<std::uint32_t>(text[p] - '0');
    return static_cast<int>(negative ? 0u - value : value);
}

double readNumberText(std::string_view text)
{
    const std::string utf8(text.substr(skipWhitespace(text)));
    const char* first = utf8.c_str();
    const char* last = first + utf8.size();
    if (first != last && *first == '+')
        ++first;
    double value = 0.0;
    const auto result = text::fromChars(first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too large a magnitude reads as an infinity, too small a one as zero.
        const auto exponent = utf8.find_first_of("eE");
        const bool tiny =
            exponent != std::string::npos && exponent + 1 < utf8.size() && utf8[exponent + 1] == '-';
        const double magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        return *first == '-' ? -magnitude : magnitude;
    }
    return result.ec == std::errc() ? value : 0.0;
}

std::string whyNotReadableText(std::string_view text)
{
    if (text.size() > Limits::maxTextBytes)
        return "a document of " + std::to_string(text.size()) + " bytes, more than the " +
               std::to_string(Limits::maxTextBytes) + " a state may have";
    return Scanner(text.substr(0, text.find('\0'))).run();
}

std::string whyNotUnwrappable(const void* data, std::size_t size, std::string_view& text)
{
    if (data == nullptr || size <= headerBytes)
        return "too short";
    const auto* bytes = static_cast<const unsigned char*>(data);
    const auto littleEndian = [](const unsigned char* b)
    {
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
               std::uint32_t{b[3]} << 24;
    };
    if (littleEndian(bytes) != magic)
        return "no state header";
    const auto length = static_cast<std::int32_t>(littleEndian(bytes + 4));
    if (length <= 0)
        return "empty document";

    // The text is what the framework's unwrapping reads: the length field's bytes, or fewer when
    // the block ends sooner.
    text = std::string_view(static_cast<const char*>(data) + headerBytes,
                            std::min(size - headerBytes, static_cast<std::size_t>(length)));
    return whyNotReadableText(text);
}
} // namespace state
