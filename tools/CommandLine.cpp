/*
 * Turns raw argv bytes into checked text, and that text into the options, operands, numbers and
 * files a subcommand works with. readArguments builds the list that the Arguments constructor then
 * sorts, in one pass, into given and positional; the query methods only read those two. Usage
 * errors end in fail, which does not return, so the code after a check can rely on it having
 * passed. The number parsers return an empty optional instead and leave the message to their
 * caller.
 */
#include "CommandLine.h"
#include "text/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace cli
{
void fail(const juce::String& message)
{
    // JUCE does this by throwing, so calls must run under ConsoleApplication's own catching code,
    // which prints the message and hands back the status.
    juce::ConsoleApplication::fail("quorvel-strings: " + message, errorStatus);
}

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

juce::File resolveFile(const juce::String& path)
{
    // Without this check an empty path would resolve to the working folder itself.
    if (path.isEmpty())
        fail("an empty argument is not a file name");
    if (path.startsWithChar('/'))
        return juce::File::createFileWithoutCheckingPath(path);
    const auto folder = juce::File::getCurrentWorkingDirectory().getFullPathName();
    // Plain joining keeps the name untouched: "../a" in /work becomes "/work/../a".
    return juce::File::createFileWithoutCheckingPath(juce::File::addTrailingSeparator(folder) + path);
}

juce::ArgumentList readArguments(int argc, const char* const* argv)
{
    // The program's own name is only shown, never opened.
    const bool nameIsText = argc > 0 && utf8::isValid(argv[0]);
    // The list starts empty because this JUCE constructor trims the strings it is given and drops
    // empty ones; the loop appends each argument itself.
    juce::ArgumentList list(nameIsText ? juce::String::fromUTF8(argv[0]) : juce::String("quorvel-strings"),
                            juce::StringArray());
    for (int i = 1; i < argc; ++i)
    {
        const std::string bytes(argv[i]);
        // The framework's decoder takes any bytes but asserts on those that are not UTF-8, so they
        // are checked first. A name is used only when its text gives back the very same bytes:
        // anything else would reach another file.
        const bool isText = utf8::isValid(bytes);
        const auto text =
            isText ? juce::String::fromUTF8(bytes.data(), static_cast<int>(bytes.size())) : juce::String();
        if (!isText || text.toStdString() != bytes)
        {
            juce::String shown;
            for (const auto byte : bytes)
            {
                const auto value = static_cast<unsigned char>(byte);
                // Printable ASCII is shown as it is and other bytes as two hex digits, so a
                // newline appears as \x0A and cannot break the message line.
                if (value >= 0x20 && value < 0x7F)
                    shown << juce::String::charToString(static_cast<juce::juce_wchar>(value));
                else
                    shown << "\\x"
                          << juce::String::toHexString(static_cast<int>(value))
                                 .toUpperCase()
                                 .paddedLeft('0', 2);
            }
            fail("argument " + juce::String(i) + " " + quoted(shown) +
                 " is not UTF-8 text; the tool takes names in UTF-8 only (rename the file or make a link to "
                 "it)");
        }
        list.arguments.add({text});
    }
    return list;
}

std::optional<double> parseNumber(const juce::String& text)
{
    // from_chars is strict and ignores the locale; it refuses a leading plus, which people do type.
    auto body = text;
    if (body.startsWithChar('+'))
    {
        body = body.substring(1);
        // With its plus removed, "+-5" would otherwise be read as -5.
        if (body.startsWithChar('+') || body.startsWithChar('-'))
            return std::nullopt;
    }
    const auto utf8 = body.toStdString();
    double number = 0.0;
    const auto* end = utf8.data() + utf8.size();
    const auto result = std::from_chars(utf8.data(), end, number);
    // The end check refuses trailing text such as "12abc", and isfinite refuses "inf" and "nan",
    // which from_chars accepts.
    if (utf8.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(number))
        return std::nullopt;
    return number;
}

std::optional<int> parseInteger(const juce::String& text)
{
    const auto utf8 = text.toStdString();
    int number = 0;
    const auto* end = utf8.data() + utf8.size();
    // Unlike parseNumber, this refuses a leading plus. "3.0" fails because reading stops at the
    // dot, and 3000000000 because it overflows a 32-bit int.
    const auto result = std::from_chars(utf8.data(), end, number);
    if (utf8.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return number;
}

Arguments::Arguments(const juce::ArgumentList& list, int first, std::initializer_list<Option> options)
{
    const auto findOption = [&options](const juce::String& name) -> const Option*
    {
        for (const auto& option : options)
            if (name == option.name)
                return &option;
        return nullptr;
    };

    bool onlyPositionals = false;
    for (int i = first; i < list.size(); ++i)
    {
        const auto argument = list[i];
        // A negative number such as "-5" counts as an option here, so as an operand it has to
        // follow "--".
        if (onlyPositionals || !argument.isOption() || argument.text == "-")
        {
            positional.add(argument.text);
            continue;
        }
        if (argument.text == "--")
        {
            onlyPositionals = true;
            continue;
        }

        // The split is at the first "=", so "--out=a=b" has the name "--out" and the value "a=b".
        const auto name = argument.text == "-h" ? juce::String("--help")
                                                : argument.text.upToFirstOccurrenceOf("=", false, false);
        const auto* option = argument.isLongOption() || argument.text == "-h" ? findOption(name) : nullptr;
        if (option == nullptr)
            fail("unknown option " + quoted(name));

        juce::String value;
        const bool hasInlineValue = argument.text.containsChar('=');
        // A separate value is taken whatever it looks like, so "--gain -5" works if --gain takes a
        // value; ++i keeps the loop from reading it again. "--gain=" gives an empty value.
        if (option->takesValue)
        {
            if (hasInlineValue)
                value = argument.getLongOptionValue();
            else if (i + 1 < list.size())
                value = list[++i].text;
            else
                fail("option " + name + " needs a value");
        }
        else if (hasInlineValue)
        {
            fail("option " + name + " takes no value, got " + quoted(argument.text));
        }

        // This must run before the push below, or each option would find itself. Names are already
        // normalised, so "-h --help" counts as a repeat.
        if (!option->repeatable && has(name))
            fail("option " + name + " given more than once");
        given.push_back({name, value});
    }
}

bool Arguments::has(const juce::String& name) const
{
    return std::any_of(given.begin(), given.end(), [&name](const Occurrence& o) { return o.name == name; });
}

juce::String Arguments::value(const juce::String& name, const juce::String& fallback) const
{
    // The first occurrence wins. A flag that was given yields its empty value, not the fallback,
    // so has is the test for flags.
    for (const auto& occurrence : given)
        if (occurrence.name == name)
            return occurrence.value;
    return fallback;
}

std::vector<Arguments::Occurrence> Arguments::occurrences(std::initializer_list<const char*> names) const
{
    std::vector<Occurrence> found;
    // Looping over given on the outside keeps the order in which different options were mixed.
    for (const auto& occurrence : given)
        for (const auto* name : names)
            if (occurrence.name == name)
                found.push_back(occurrence);
    return found;
}

void Arguments::expectPositionals(int count, const juce::String& usage) const
{
    if (positional.size() < count)
        fail("missing arguments; usage: " + usage);
    // Index count is the first surplus operand: with count 2 and three operands, the message
    // quotes positional[2].
    if (positional.size() > count)
        fail("unexpected argument " + quoted(positional[count]) + "; usage: " + usage);
}
} // namespace cli
