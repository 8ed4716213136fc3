/*
 * Turns the texts of --program and --set into Change values and carries those out on a processor.
 * Parsing looks only at the program and parameter tables and touches no processor, so a command
 * can check its whole line before it builds one. configure() loads a state and the changes without
 * a time; those with a time it passes over, leaving them to a caller that knows when they are due
 * and uses apply().
 */
#include "Settings.h"

#include "params/FactoryPrograms.h"
#include "params/HostWrite.h"

namespace cli
{
namespace
{
const params::Spec* findSpec(const juce::String& id)
{
    // A negative index means that the table has no such ID; it becomes a null pointer, which
    // parseSetting() reports with the list of valid IDs.
    const auto index = params::indexOf(id.toStdString());
    return index < 0 ? nullptr : &params::specs[static_cast<size_t>(index)];
}

juce::String validIds()
{
    juce::StringArray ids;
    for (const auto& spec : params::specs)
        ids.add(spec.id);
    return ids.joinIntoString(", ");
}

/** Splits "VALUE@SECONDS" into the value and the time, when a time is allowed. */
std::pair<juce::String, std::optional<double>> splitTime(const juce::String& text, const juce::String& option,
                                                         bool allowTime)
{
    if (!text.containsChar('@'))
        return {text, std::nullopt};
    if (!allowTime)
        fail(option + " " + quoted(text) + ": a time (@SECONDS) is not allowed here");

    // The last @ separates the time, so an earlier one stays in the value: "A@B@2" gives "A@B" and
    // 2 seconds.
    const auto timeText = text.fromLastOccurrenceOf("@", false, false);
    const auto seconds = parseNumber(timeText);
    // Zero is accepted and still counts as a time, so "5@0" is a timed change and not one for
    // configure().
    if (!seconds || *seconds < 0.0)
        fail(option + " " + quoted(text) + ": time " + quoted(timeText) + " is not a number of seconds >= 0");
    return {text.upToLastOccurrenceOf("@", false, false), seconds};
}

std::optional<float> parseSwitch(const juce::String& text)
{
    // Switch parameters are 0 or 1; these are the words people use for them.
    static const char* const offWords[] = {"0", "off", "false"};
    static const char* const onWords[] = {"1", "on", "true"};
    for (const auto* word : offWords)
        if (text.equalsIgnoreCase(word))
            return 0.0f;
    for (const auto* word : onWords)
        if (text.equalsIgnoreCase(word))
            return 1.0f;
    return std::nullopt;
}
} // namespace

Change parseProgram(const juce::String& text, bool allowTime)
{
    const auto [indexText, at] = splitTime(text, "--program", allowTime);
    // A number is tried first, and names are compared only when the text is not an integer. The
    // loop stops at the first match, because its condition also tests index.
    auto index = parseInteger(indexText);
    for (int i = 0; i < params::numPrograms && !index; ++i)
        if (indexText.trim().equalsIgnoreCase(params::kPresets[static_cast<size_t>(i)].name))
            index = i;
    if (!index)
        fail("--program " + quoted(indexText) + " is not a program number (0 to " +
             juce::String(params::numPrograms - 1) + ") or name; see quorvel-strings programs");
    // An integer outside the table, such as -1, passes the parsing above and gets a message of its
    // own here. From this point the index is valid for the table.
    if (*index < 0 || *index >= params::numPrograms)
        fail("program " + juce::String(*index) + " is out of range; factory programs are 0 to " +
             juce::String(params::numPrograms - 1));

    Change change;
    change.kind = Change::Kind::program;
    change.program = *index;
    change.at = at;
    return change;
}

Change parseSetting(const juce::String& text, bool allowTime)
{
    if (!text.containsChar('='))
        fail("--set " + quoted(text) + " is not ID=VALUE");
    const auto id = text.upToFirstOccurrenceOf("=", false, false);
    const auto* spec = findSpec(id);
    if (spec == nullptr)
        fail("unknown parameter ID " + quoted(id) + "; valid IDs: " + validIds());

    // The ID ends at the first = and the time starts at the last @, so "ID=0.5@2" gives ID, "0.5"
    // and 2 seconds.
    const auto [valueText, at] = splitTime(text.fromFirstOccurrenceOf("=", false, false), "--set", allowTime);
    Change change;
    change.kind = Change::Kind::parameter;
    change.id = spec->id;
    change.at = at;

    // A switch takes only the listed words, so "0.5" is refused here although it is a number.
    if (spec->kind == params::Spec::Kind::toggle)
    {
        const auto value = parseSwitch(valueText);
        if (!value)
            fail("value " + quoted(valueText) + " for switch " + quoted(id) +
                 " is not one of 0, 1, on, off, true, false");
        change.value = *value;
    }
    else
    {
        const auto value = parseNumber(valueText);
        if (!value)
            fail("value " + quoted(valueText) + " for " + quoted(id) + " is not a number");
        change.value = static_cast<float>(*value);
    }
    return change;
}

std::vector<Change> parseChanges(const Arguments& arguments, bool allowTime)
{
    std::vector<Change> changes;
    // Both options are fetched in one call to keep their order relative to each other, which
    // render() uses for changes that fall due at the same block.
    for (const auto& occurrence : arguments.occurrences({"--program", "--set"}))
        changes.push_back(occurrence.name == "--program" ? parseProgram(occurrence.value, allowTime)
                                                         : parseSetting(occurrence.value, allowTime));
    return changes;
}

void apply(QuorvelStringsProcessor& processor, const Change& change)
{
    if (change.kind == Change::Kind::program)
    {
        processor.setCurrentProgram(change.program);
        return;
    }
    params::writeAsHost(processor.apvts, change.id, change.value);
}

void configure(QuorvelStringsProcessor& processor, const juce::MemoryBlock* state,
               const std::vector<Change>& untimedChanges)
{
    // A null state leaves the processor as it was built. A given one goes in first, so that the
    // changes below act on top of it.
    if (state != nullptr)
        processor.setStateInformation(state->getData(), static_cast<int>(state->getSize()));
    // Two passes over the same list put programs before parameters: in "--set ID=1 --program 3"
    // the program is selected first and cannot overwrite the setting.
    for (const auto kind : {Change::Kind::program, Change::Kind::parameter})
        for (const auto& change : untimedChanges)
            if (change.kind == kind && !change.at)
                apply(processor, change);
}
} // namespace cli
