/*
 * Converts text between UTF-8 and the host's UTF-16, one code point at a time. Towards the host,
 * nextCodePoint decodes and toString128 writes one or two units; on the way back, toUtf8 joins
 * surrogate pairs and appendUtf8 encodes the result.
 */
#include "vst3/Utf16.h"

#include <cstdint>

namespace vst3
{
namespace
{
constexpr char32_t replacement = 0xFFFD;

/** The next code point of UTF-8 text from position p, advancing p; malformed bytes read as U+FFFD. */
char32_t nextCodePoint(std::string_view text, std::size_t& p)
{
    const auto lead = static_cast<unsigned char>(text[p++]);
    if (lead < 0x80)
        return lead;
    // Counts the continuation bytes that must follow; a stray one in the lead's place (0x80 to
    // 0xBF) gives -1.
    const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || lead > 0xF4)
        return replacement;
    // Keeps the lead's payload bits: 0xE2 with two to follow is masked by 0x0F and leaves 2.
    char32_t c = lead & (0x3Fu >> extra);
    for (int i = 0; i < extra; ++i)
    {
        // The byte that breaks the sequence is not consumed, so C3 41 reads as U+FFFD and then
        // "A".
        if (p >= text.size() || (static_cast<unsigned char>(text[p]) & 0xC0) != 0x80)
            return replacement;
        c = (c << 6) | (static_cast<unsigned char>(text[p++]) & 0x3Fu);
    }
    return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? replacement : c;
}

// Lone surrogates must be replaced beforehand, as toUtf8 does.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80)
        out += static_cast<char>(c);
    else if (c < 0x800)
    {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else if (c < 0x10000)
    {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    else
    {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
} // namespace

void toString128(std::string_view utf8, Steinberg::Vst::String128 destination)
{
    constexpr std::size_t capacity = 128 - 1;
    std::size_t written = 0;
    for (std::size_t p = 0; p < utf8.size();)
    {
        const auto c = nextCodePoint(utf8, p);
        const std::size_t units = c >= 0x10000 ? 2 : 1;
        // With 126 units written a pair would need 128, so it is dropped whole rather than split.
        if (written + units > capacity)
            break;
        if (units == 2)
        {
            // U+1F600 less 0x10000 is 0xF600, which gives D83D and DE00.
            destination[written++] = static_cast<Steinberg::Vst::TChar>(0xD800 + ((c - 0x10000) >> 10));
            destination[written++] = static_cast<Steinberg::Vst::TChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            destination[written++] = static_cast<Steinberg::Vst::TChar>(c);
    }
    destination[written] = 0;
}

std::string toUtf8(const Steinberg::Vst::TChar* utf16)
{
    std::string out;
    if (utf16 == nullptr)
        return out;
    for (std::size_t i = 0; utf16[i] != 0; ++i)
    {
        char32_t c = static_cast<char16_t>(utf16[i]);
        // Reading one unit ahead stays in bounds, because the current one is not the terminator.
        if (c >= 0xD800 && c <= 0xDBFF && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(utf16[++i]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = replacement;
        appendUtf8(out, c);
    }
    return out;
}
} // namespace vst3
