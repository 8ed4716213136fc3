#pragma once

#include <string>
#include <string_view>

namespace vst3
{
/** UTF-8 as the UTF-16 that Windows' wide functions take, and back; invalid bytes become U+FFFD. */
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
} // namespace vst3
