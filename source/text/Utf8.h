#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace utf8
{
/** The length of the UTF-8 character that starts at pos, 1 to 4, or 0 where the bytes there are not
    UTF-8 as the standard defines it: a stray or missing continuation byte, an overlong form (which
    would spell "/" or "<" another way), a surrogate, or a code past U+10FFFF. */
inline std::size_t characterLength(std::string_view bytes, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80)
        return 1;
    struct Form
    {
        unsigned char firstLead, lastLead;
        std::size_t length;
        std::uint32_t leadBits, smallest;
    };
    static constexpr Form forms[] = {
        {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
    for (const auto& form : forms)
    {
        if (lead < form.firstLead || lead > form.lastLead)
            continue;
        if (pos + form.length > bytes.size())
            return 0;
        std::uint32_t code = lead & form.leadBits;
        for (std::size_t k = 1; k < form.length; ++k)
        {
            const auto next = static_cast<unsigned char>(bytes[pos + k]);
            if ((next & 0xC0) != 0x80)
                return 0;
            code = (code << 6) | (next & 0x3Fu);
        }
        const bool valid = code >= form.smallest && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        return valid ? form.length : 0;
    }
    return 0;
}

/** Whether all the bytes are UTF-8, characterLength() character by character. */
inline bool isValid(std::string_view bytes)
{
    for (std::size_t pos = 0; pos < bytes.size();)
    {
        const auto length = characterLength(bytes, pos);
        if (length == 0)
            return false;
        pos += length;
    }
    return true;
}
} // namespace utf8
