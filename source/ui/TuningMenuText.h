#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/** The tuning menu's words, which the editor and the Windows view both show. */
namespace panel::tuningMenu
{
inline constexpr const char* loadScaleText = "Load Scale (.scl)...";
inline constexpr const char* loadMappingText = "Load Keyboard Mapping (.kbm)...";

/** Characters of a line of text in the tuning menu, about as wide as its widest item. */
inline constexpr std::size_t lineLength = 60;

/** Why a restored state's tuning is not played, in UTF-8 lines of at most lineLength characters,
    broken between words (a longer word has a line of its own): a menu item is one line. Empty when
    there is no problem. */
std::vector<std::string> stateTuningProblemLines(std::string_view problem);
} // namespace panel::tuningMenu
