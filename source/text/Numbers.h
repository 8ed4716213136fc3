#pragma once

#include <charconv>
#include <system_error>

#if defined(__wasm__)
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <string>
#endif

namespace text
{
#if defined(__wasm__)
/** std::from_chars for a double where libc++ (as WebAssembly's is) has none: strtod reads the same
    numbers there, its locale being always "C", once a hexadecimal one is cut at its "x", as
    from_chars cuts it. */
inline std::from_chars_result fromChars(const char* first, const char* last, double& value)
{
    std::string number(first, last);
    const auto digits = number.find_first_not_of('-');
    if (digits != std::string::npos &&
        (number.compare(digits, 2, "0x") == 0 || number.compare(digits, 2, "0X") == 0))
        number.resize(digits + 1);
    char* end = nullptr;
    errno = 0;
    const double read = std::strtod(number.c_str(), &end);
    const auto used = static_cast<std::size_t>(end - number.c_str());
    if (used == 0 || number[0] == '+' || (number[0] == '-' && number.size() > 1 && number[1] == '+'))
        return {first, std::errc::invalid_argument};
    if (errno == ERANGE)
        return {first + used, std::errc::result_out_of_range};
    value = read;
    return {first + used, std::errc()};
}
#else
/** std::from_chars for a double: locale-free, exact, the same on every system. */
inline std::from_chars_result fromChars(const char* first, const char* last, double& value)
{
    return std::from_chars(first, last, value);
}
#endif
} // namespace text
