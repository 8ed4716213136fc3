#include "params/ParameterText.h"

#include "params/HostValue.h"
#include "state/StateCheck.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace params
{
namespace
{
/** A value written with a fixed number of decimals, as the framework's number-to-text does it
    (the stream's fixed notation of the value as a double). */
std::string fixed(float value, int decimals)
{
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<double>(value), std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

std::string lowercaseAscii(std::string_view text)
{
    std::string lower(text);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

/** A text's leading whole number as the framework's switch reads it on Linux (the C library's atoi
    there): white space, a sign, digits; beyond the 64-bit range it stops at the range's end, and
    the low 32 bits are the number. */
int leadingInteger(std::string_view text)
{
    std::size_t p = 0;
    while (p < text.size() && (text[p] == ' ' || (text[p] >= '\t' && text[p] <= '\r')))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-'))
        negative = text[p++] == '-';
    std::uint64_t magnitude = 0;
    bool saturated = false;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p)
    {
        const auto digit = static_cast<std::uint64_t>(text[p] - '0');
        const std::uint64_t limit = negative ? 0x8000000000000000u : 0x7fffffffffffffffu;
        if (saturated || magnitude > (limit - digit) / 10)
        {
            saturated = true;
            magnitude = limit;
        }
        else
            magnitude = magnitude * 10 + digit;
    }
    const std::uint64_t value = negative ? 0 - magnitude : magnitude;
    return static_cast<int>(static_cast<std::uint32_t>(value));
}

/** The framework's default text of a float parameter without a text function of its own. */
constexpr int defaultDecimals = 7;
} // namespace

int roundToInt(double value)
{
    // The framework's rounding: adding 1.5 * 2^52 leaves the nearest integer, halves to even, in the
    // low bits of the double.
    const double shifted = value + 6755399441055744.0;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &shifted, sizeof bits);
    return static_cast<int>(static_cast<std::uint32_t>(bits));
}

std::string percentText(float plainValue)
{
    return std::to_string(roundToInt(plainValue * 100.0f)) + "%";
}

std::string timeText(float plainValue)
{
    if (plainValue < 1.0f)
        return std::to_string(roundToInt(plainValue * 1000.0f)) + " ms";
    return fixed(plainValue, 2) + " s";
}

std::string centsText(float plainValue)
{
    // The sign follows the value, not the rounded count, so -0.001 reads "0 ct".
    return (plainValue >= 0.0f ? "+" : "") + std::to_string(roundToInt(plainValue * 100.0f)) + " ct";
}

std::string frequencyText(float plainValue)
{
    if (plainValue >= 1000.0f)
        return fixed(plainValue / 1000.0f, 1) + " kHz";
    return std::to_string(roundToInt(plainValue)) + " Hz";
}

std::string valueText(const Spec& spec, float plainValue)
{
    if (spec.kind == Spec::Kind::toggle)
        return plainValue >= 0.5f ? "On" : "Off";
    using TextFunction = std::string (*)(float);
    static constexpr std::array<TextFunction, 5> functions{nullptr, percentText, timeText, centsText,
                                                           frequencyText};
    if (const auto function = functions[static_cast<std::size_t>(spec.text)])
        return function(plainValue);
    return fixed(plainValue, defaultDecimals);
}

std::string normalisedText(const Spec& spec, float normalised)
{
    if (spec.kind == Spec::Kind::toggle)
        return valueText(spec, normalised);
    return valueText(spec, HostRange(spec).fromNormalised(normalised));
}

float normalisedForText(const Spec& spec, std::string_view text)
{
    if (spec.kind == Spec::Kind::toggle)
    {
        const auto lower = lowercaseAscii(text);
        for (const char* on : {"on", "yes", "true"})
            if (lower == on)
                return 1.0f;
        for (const char* off : {"off", "no", "false"})
            if (lower == off)
                return 0.0f;
        return leadingInteger(text) != 0 ? 1.0f : 0.0f;
    }
    return HostRange(spec).toNormalised(static_cast<float>(state::readNumberText(text)));
}
} // namespace params
