#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

/** The checks of a saved state before anything reads it, free of the framework, so that the web
    page's module makes the very same checks as the plug-ins (see SavedState.h). */
namespace state
{
/** What a state may hold. The instrument's own state is about a kilobyte: a root with one attribute
    and seventeen children of two attributes each, two levels deep. The limits leave room for
    states from later versions with many more parameters, and keep the worst document the reader
    is given to milliseconds of work and a few megabytes of memory. */
struct Limits
{
    /** Bytes of XML text. */
    static constexpr std::size_t maxTextBytes = 1024 * 1024;
    /** Levels of elements, the root being level 1. */
    static constexpr int maxDepth = 32;
    /** Elements and character-data sections in the whole document. */
    static constexpr int maxElements = 4096;
    /** Attributes of any one element. */
    static constexpr int maxAttributes = 64;
};

/** The wrapping of the framework's copyXmlToBinary: this magic, the text's length, the text, a zero byte. */
inline constexpr std::uint32_t magic = 0x21324356;
inline constexpr std::size_t headerBytes = 8;

/** The most bytes a state file can hold: the header, the largest text and its zero byte. */
inline constexpr std::size_t maxStateBytes = headerBytes + Limits::maxTextBytes + 1;

/** Why the text may not be read, or an empty string when it may: whyNotReadable() without the
    framework, in the same words. */
std::string whyNotReadableText(std::string_view text);

/** Why a wrapped state may not be read (too short, wrong magic, a length field of 0 or less, or the
    text's own reason), or an empty string when it may; then text is the wrapped document's text. */
std::string whyNotUnwrappable(const void* data, std::size_t size, std::string_view& text);

/** The leading integer of a text as the framework reads one, wrapping modulo 2^32 without overflow. */
int readIntegerText(std::string_view text);

/** The leading decimal number of a text; 0 when it starts with none. */
double readNumberText(std::string_view text);
} // namespace state
