/*
 * Fills each line greedily: the message is cut at spaces, and a line is closed when the next word
 * would push it past the limit, counted in characters and not in bytes.
 */
#include "ui/TuningMenuText.h"

#include <algorithm>

namespace panel::tuningMenu
{
namespace
{
/** Characters of UTF-8 text: every byte but a continuation byte starts one. */
std::size_t characters(std::string_view text)
{
    std::size_t count = 0;
    // A continuation byte has 10 as its top two bits, so the two bytes C3 A9 count once: C3 masks
    // to C0, A9 to 80.
    for (const auto byte : text)
        count += (static_cast<unsigned char>(byte) & 0xC0u) != 0x80u ? 1 : 0;
    return count;
}
} // namespace

std::vector<std::string> stateTuningProblemLines(std::string_view problem)
{
    std::vector<std::string> lines;
    if (problem.empty())
        return lines;
    const std::string text = "The saved tuning is not played: " + std::string(problem);
    std::string line;
    std::size_t lineCharacters = 0;
    for (std::size_t start = 0; start < text.size();)
    {
        // At the last word find() gives npos, which min() turns into the text's size; start then
        // lands past the end and stops the loop.
        const auto end = std::min(text.find(' ', start), text.size());
        const std::string_view word(text.data() + start, end - start);
        start = end + 1;
        if (word.empty())
            continue;
        const auto wordCharacters = characters(word);
        // The 1 is the joining space: 54 characters and a word of 5 make exactly 60 and still fit.
        if (!line.empty() && lineCharacters + 1 + wordCharacters > lineLength)
        {
            lines.push_back(std::move(line));
            // A moved-from string has no specified content, so it is emptied before reuse.
            line.clear();
            lineCharacters = 0;
        }
        if (!line.empty())
        {
            line += ' ';
            ++lineCharacters;
        }
        line += word;
        lineCharacters += wordCharacters;
    }
    if (!line.empty())
        lines.push_back(std::move(line));
    return lines;
}
} // namespace panel::tuningMenu
