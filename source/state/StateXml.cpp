/*
 * Turns the XML text of a saved state into a tree of elements and back, and writes doubles as the
 * number text that goes into attribute values. Reading moves one cursor forward through the text
 * and copies tags and attributes into the tree. Writing walks the tree recursively and appends to
 * one string. Character data, CDATA sections and comments are dropped on reading, so only tags,
 * attributes and their order survive a round trip. The reader relies on text that has already
 * passed the checks in StateCheck.h, which must therefore run first.
 */
#include "state/StateXml.h"

#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>

namespace state
{
// The search is linear and case-sensitive, and the first match wins. The pointer looks into this
// element's own storage, so use it before the attributes are changed.
const std::string* Element::attribute(std::string_view name) const
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return &value;
    return nullptr;
}

// An existing attribute is replaced where it stands and a new one goes last. The writer follows
// this order, so updating a value does not reorder the saved bytes.
void Element::setAttribute(std::string_view name, std::string value)
{
    for (auto& [key, old] : attributes)
    {
        if (key == name)
        {
            old = std::move(value);
            return;
        }
    }
    attributes.emplace_back(std::string(name), std::move(value));
}

namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool continuesName(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == ':' || c == '-' || c == '.';
}

// The lead byte holds the top bits and each following byte six more. For 0xE9, extra is 1, the
// lead is 0xC0 | 3 = 0xC3 and the second byte is 0x80 | 0x29 = 0xA9.
void appendUtf8(std::string& out, std::uint32_t code)
{
    if (code < 0x80)
    {
        out += static_cast<char>(code);
        return;
    }
    const int extra = code < 0x800 ? 1 : (code < 0x10000 ? 2 : 3);
    static constexpr unsigned char leads[] = {0, 0xC0, 0xE0, 0xF0};
    out += static_cast<char>(leads[extra] | (code >> (6 * extra)));
    for (int k = extra - 1; k >= 0; --k)
        out += static_cast<char>(0x80 | ((code >> (6 * k)) & 0x3F));
}

/** Reads a checked document: the checks leave only plain elements with quoted attributes, the five
    entities and character references, so every branch here can trust what it meets. */
class Reader
{
public:
    // Only a view is kept, so the caller's text must outlive the reader.
    explicit Reader(std::string_view documentText) : text(documentText) {}

    Element run()
    {
        // Before the root: blanks, the declaration, comments and processing instructions.
        for (;;)
        {
            skipBlanks();
            if (at("<?"))
                skipPast(2, "?>");
            else if (at("<!--"))
                skipPast(4, "-->");
            else
                break;
        }
        Element root;
        // The elements still open, innermost last. Children are only added to the innermost one,
        // whose earlier children are already closed, so growing its list cannot move an element
        // this stack points to.
        std::vector<Element*> open;
        if (startTag(root))
            open.push_back(&root);
        while (!open.empty())
        {
            // The longer openings are tested before the bare "<", which would match them too. An
            // end tag closes the innermost element without its name being compared.
            if (at("</"))
            {
                skipPast(2, ">");
                open.pop_back();
            }
            else if (at("<!--"))
            {
                skipPast(4, "-->");
            }
            else if (at("<![CDATA["))
            {
                // The section is skipped whole, so a "<" inside it does not start an element.
                skipPast(9, "]]>");
            }
            else if (at("<"))
            {
                auto& parent = *open.back();
                parent.children.emplace_back();
                // A self-closing element returns false and is not pushed, as no end tag will come
                // to pop it.
                if (startTag(parent.children.back()))
                    open.push_back(&parent.children.back());
            }
            else
            {
                ++pos; // text, which the tree has no place for
            }
        }
        return root;
    }

private:
    /** Reads a start tag into element; whether the element has content to follow. */
    bool startTag(Element& element)
    {
        ++pos; // the '<'
        element.tag = readName();
        for (;;)
        {
            skipBlanks();
            if (at("/>"))
            {
                pos += 2;
                return false;
            }
            if (at(">"))
            {
                ++pos;
                return true;
            }
            auto name = readName();
            skipBlanks();
            ++pos; // the '='
            skipBlanks();
            element.attributes.emplace_back(std::move(name), readQuoted());
        }
    }

    std::string readQuoted()
    {
        // The opening quote decides which character ends the value, so the other kind may stand
        // inside it. Literal tabs and line breaks are kept as they are.
        const char quote = text[pos++];
        std::string value;
        while (text[pos] != quote)
        {
            if (text[pos] == '&')
                readReference(value);
            else
                value += text[pos++];
        }
        ++pos;
        return value;
    }

    void readReference(std::string& out)
    {
        ++pos; // the '&'
        // Each name includes its semicolon, so one match consumes the whole rest of the reference.
        static constexpr std::pair<std::string_view, char> entities[] = {
            {"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
        for (const auto& [name, character] : entities)
        {
            if (at(name))
            {
                pos += name.size();
                out += character;
                return;
            }
        }
        ++pos; // the '#'
        const bool hex = at("x");
        pos += hex ? 1 : 0;
        std::uint32_t code = 0;
        for (; text[pos] != ';'; ++pos)
        {
            // Setting bit 0x20 makes a hex letter lower case. In "&#x2A;" the digits are 2 and 10,
            // giving 2 * 16 + 10 = 42, an asterisk.
            const char c = text[pos];
            const std::uint32_t digit = c <= '9' ? static_cast<std::uint32_t>(c - '0')
                                                 : static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            code = code * (hex ? 16u : 10u) + digit;
        }
        ++pos;
        appendUtf8(out, code);
    }

    std::string readName()
    {
        const auto start = pos;
        while (pos < text.size() && continuesName(text[pos]))
            ++pos;
        return std::string(text.substr(start, pos - start));
    }

    void skipBlanks()
    {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
    }

    /** Skips an opening and everything up to and past the terminator, looked for after the opening. */
    void skipPast(std::size_t opening, std::string_view terminator)
    {
        // The search starts after the opening so that the two cannot overlap: in "<!-->" the
        // dashes of the opening do not count towards "-->".
        const auto end = text.find(terminator, pos + opening);
        pos = end == std::string_view::npos ? text.size() : end + terminator.size();
    }

    // Near the end compare() sees just the characters left, so a longer pattern simply fails to
    // match. pos may equal the text's size but must not pass it, or compare() throws.
    bool at(std::string_view what) const { return text.compare(pos, what.size(), what) == 0; }

    std::string_view text;
    std::size_t pos = 0;
};

/** The characters the framework's XML writer writes as they are; every other one is escaped. */
bool isPlain(std::uint32_t c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    static constexpr std::string_view others = " .,;:-()_+=?!$#@[]/|*%~{}'\\";
    // The range test comes first because the cast keeps only the low byte: 0x12E would otherwise
    // pass as 0x2E, a full stop.
    return c < 0x80 && others.find(static_cast<char>(c)) != std::string_view::npos;
}

/** The next character of a text as the framework decodes UTF-8 when it writes: lenient, so a stray
    byte stands for itself. */
std::uint32_t nextCharacter(std::string_view text, std::size_t& pos)
{
    std::uint32_t n = static_cast<unsigned char>(text[pos++]);
    if (n < 0x80)
        return n;
    std::uint32_t mask = 0x7F;
    std::uint32_t bit = 0x40;
    int extra = 0;
    // Counts the lead byte's marker bits below the top one, three at most. For the bytes 0xC3
    // 0xA9, extra becomes 1 and n becomes 3, then (3 << 6) | 0x29 = 233.
    while ((n & bit) != 0 && bit > 0x8)
    {
        mask >>= 1;
        ++extra;
        bit >>= 1;
    }
    n &= mask;
    for (int i = 0; i < extra && pos < text.size(); ++i)
    {
        const auto next = static_cast<unsigned char>(text[pos]);
        // A byte that continues nothing is left unread, so the next call starts with it.
        if ((next & 0xC0) != 0x80)
            break;
        ++pos;
        n = (n << 6) | (next & 0x3Fu);
    }
    return n;
}

// Characters beyond ASCII become decimal references, so the two bytes of character 233 grow to the
// six of "&#233;". Tabs and line breaks are written as references too.
void writeEscaped(std::string& out, std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();)
    {
        const auto c = nextCharacter(text, pos);
        // The framework's strings end at their first zero character.
        if (c == 0)
            return;
        if (isPlain(c))
            out += static_cast<char>(c);
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '<')
            out += "&lt;";
        else
            out += "&#" + std::to_string(c) + ";";
    }
}

// Tags and attribute names are written unescaped, so they must already be valid names. No line
// breaks or indentation are added, and an element without children is self-closed even if it was
// read with a separate end tag.
void writeElement(std::string& out, const Element& element)
{
    out += '<';
    out += element.tag;
    for (const auto& [name, value] : element.attributes)
    {
        out += ' ';
        out += name;
        out += "=\"";
        writeEscaped(out, value);
        out += '"';
    }
    if (element.children.empty())
    {
        out += "/>";
        return;
    }
    out += '>';
    for (const auto& child : element.children)
        writeElement(out, child);
    out += "</";
    out += element.tag;
    out += '>';
}

/** A double as the framework's number-to-string writes it: through a stream in the classic locale,
    fixed or scientific with the given digits after the point. */
std::string streamed(double value, int places, bool scientific)
{
    std::ostringstream out;
    // A new stream takes the global locale, which could bring a decimal comma or digit grouping
    // into the file.
    out.imbue(std::locale::classic());
    out.setf(scientific ? std::ios_base::scientific : std::ios_base::fixed);
    out.precision(places);
    out << value;
    return out.str();
}

/** The framework's shortening of a number's text: trailing zeros after the point (one is kept after
    it) and the exponent's sign and leading zeros. */
std::string shortened(const std::string& input)
{
    // Scans backwards, marking one cut for the trailing zeros and one for the exponent, then joins
    // what is left. "2.500000000000000e+06" becomes "2.5e6", and "1.000000000000000e-06" becomes
    // "1.0e-6".
    const std::size_t end = input.size();
    std::size_t trimStart = end;
    std::size_t trimEnd = end;
    std::size_t exponentTrimStart = end;
    std::size_t exponentTrimEnd = end;
    char current = '\0';
    // For an empty input end - 1 wraps to the largest value, and c < end keeps the loop from
    // running.
    for (std::size_t c = end - 1; c > 0 && c < end; --c)
    {
        current = input[c];
        if (current == '0' && c + 1 == trimStart)
        {
            --trimStart;
        }
        else if (current == '.')
        {
            if (trimStart == c + 1 && trimStart != end && input[trimStart] == '0')
                ++trimStart;
            break;
        }
        else if (current == 'e' || current == 'E')
        {
            auto next = c + 1;
            if (next != end)
            {
                if (input[next] == '-')
                    ++next;
                exponentTrimStart = next;
                if (next != end && input[next] == '+')
                    ++next;
                exponentTrimEnd = next;
            }
            while (next != end && input[next++] == '0')
                exponentTrimEnd = next;
            // An exponent of nothing but zeros goes together with its "e", so zero ends up as
            // "0.0".
            if (exponentTrimEnd == end)
                exponentTrimStart = c;
            trimStart = c;
            trimEnd = trimStart;
        }
    }

    const auto piece = [&input](std::size_t from, std::size_t to) { return input.substr(from, to - from); };
    // current is a point only if the scan stopped at one. Without it the zeros belong to the whole
    // number, so "100" stays as it is.
    if ((trimStart != trimEnd && current == '.') || exponentTrimStart != exponentTrimEnd)
    {
        if (trimStart == trimEnd)
            return piece(0, exponentTrimStart) + piece(exponentTrimEnd, end);
        if (exponentTrimStart == exponentTrimEnd)
            return piece(0, trimStart) + piece(trimEnd, end);
        // The exponent was dropped entirely, so the two cuts meet and nothing between them is
        // kept.
        if (trimEnd == exponentTrimStart)
            return piece(0, trimStart) + piece(exponentTrimEnd, end);
        return piece(0, trimStart) + piece(trimEnd, exponentTrimStart) + piece(exponentTrimEnd, end);
    }
    return input;
}
} // namespace

Element parseCheckedText(std::string_view text)
{
    return Reader(text).run();
}

std::string documentText(const Element& root)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    writeElement(out, root);
    return out;
}

std::string numberText(double value)
{
    const double magnitude = std::abs(value);
    // Zero takes this branch as well. NaN fails both comparisons and is caught next, before the
    // cast to int, which is undefined for it.
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
        return shortened(streamed(value, 15, true));
    if (std::isnan(value))
        return streamed(value, 10, false);
    // A whole number (below a million, so it fits an int) keeps one zero after the point.
    const auto whole = static_cast<double>(static_cast<int>(value));
    // The cast drops the fraction towards zero, so this holds for negative numbers too: -2.0 is
    // written "-2.0", while -2.5 goes on.
    if (!(whole < value) && !(value < whole))
        return streamed(value, 1, false);

    // As many digits after the point as a double holds below the number's first digit.
    const int places = magnitude < 1.0e-4   ? 20
                       : magnitude < 1.0e-3 ? 19
                       : magnitude < 1.0e-2 ? 18
                       : magnitude < 1.0e-1 ? 17
                       : magnitude < 1.0    ? 16
                       : magnitude < 1.0e1  ? 15
                       : magnitude < 1.0e2  ? 14
                       : magnitude < 1.0e3  ? 13
                       : magnitude < 1.0e4  ? 12
                       : magnitude < 1.0e5  ? 11
                                            : 10;
    // Each range yields sixteen significant digits, more than the nine needed to tell any two
    // floats apart. 0.25 is streamed with 16 places and shortened to "0.25".
    return shortened(streamed(value, places, false));
}
} // namespace state
