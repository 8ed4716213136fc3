/*
 * Reads a Scala scale with an optional keyboard mapping, and either prints its twelve top-octave
 * frequencies or hands the tuning to another command. Both uses go through readFiles(), so a file
 * is accepted or refused by the same checks wherever it is named. runTuning() takes the files from
 * the positional arguments, while readTuningOptions() takes them from --scale and --mapping and
 * also records them as inputs. A tuning that cannot be read ends in fail(), so the code after
 * readFiles() can count on having one.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "FileAccess.h"
#include "TuningFiles.h"

#include <cmath>
#include <iostream>

namespace cli
{
namespace
{
juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** The tuning of a scale file and an optional mapping file, or the command fails with why not. */
tuning::Tuning readFiles(const juce::File& scale, const juce::File* mapping)
{
    // The files' names and bytes live here: the tuning module reads views of them.
    const auto view = [](const juce::MemoryBlock& bytes)
    { return std::string_view(static_cast<const char*>(bytes.getData()), bytes.getSize()); };
    const auto scaleBytes = readInput(scale, "scale file", tuning::Limits::maxFileBytes);
    const std::string scaleName = scale.getFileName().toStdString();
    juce::MemoryBlock mappingBytes;
    std::string mappingName;
    // Left empty when there is no mapping, which tells tuning::read() to use the scale by itself.
    std::optional<tuning::File> mappingFile;
    if (mapping != nullptr)
    {
        // The bytes and the name go into variables declared outside this block, because
        // mappingFile refers to the bytes and is used after the block ends.
        mappingBytes = readInput(*mapping, "keyboard mapping file", tuning::Limits::maxFileBytes);
        mappingName = mapping->getFileName().toStdString();
        mappingFile = tuning::File{mappingName, view(mappingBytes)};
    }
    const auto reading = tuning::read({scaleName, view(scaleBytes)}, mappingFile);
    if (!reading.tuning)
        fail(fromUtf8(reading.problem));
    return *reading.tuning;
}

juce::String signedCents(double cents)
{
    // A deviation that rounds to zero is written without a sign.
    const auto text = juce::String(cents, 3);
    // The check is made on the rounded text: -0.0004 becomes "-0.000" and is written "0.000".
    // Otherwise a positive value gets a plus, as in "+1.955", and a negative one already has its
    // minus.
    return text == "-0.000" || text == "0.000" ? juce::String("0.000") : (cents > 0.0 ? "+" : "") + text;
}

void runTuning(const juce::ArgumentList& list)
{
    const Arguments arguments(list, 1, {{"--help", false, false}});
    const auto& files = arguments.positionals();
    if (files.size() < 1 || files.size() > 2)
        fail("usage: quorvel-strings tuning FILE.scl [FILE.kbm]");
    const auto scale = resolveFile(files[0]);
    const auto mapping = files.size() > 1 ? resolveFile(files[1]) : juce::File();
    // The default-constructed file is never read: without a second name a null pointer is passed
    // in its place.
    const auto tuned = readFiles(scale, files.size() > 1 ? &mapping : nullptr);

    // Equal temperament with A4 (key 69) at 440 Hz, in the top octave the dividers are tuned in.
    constexpr int a4 = 69;
    constexpr double a4Hz = 440.0;
    const auto& table = qs::ToneGenerator::dividerTable();
    std::cout << fromUtf8(tuned.name) << "\n"
              << "key  note  frequency (Hz)  cents from equal temperament  cents from the divider table\n";
    for (int pc = 0; pc < qs::ToneGenerator::numPitchClasses; ++pc)
    {
        const int key = tuning::topOctaveKey + pc;
        // The column widths 5, 6, 16 and 30 are the lengths of the header's titles plus two
        // spaces, so a changed title needs a changed width.
        std::cout << juce::String(key).paddedRight(' ', 5)
                  << juce::String(tuning::keyName(key)).paddedRight(' ', 6);
        // A pitch class left out by the mapping gets its row but no numbers; its frequency is not
        // read.
        if (!tuned.topOctave.isMapped(pc))
        {
            std::cout << "unmapped\n";
            continue;
        }
        const double hz = tuned.topOctave.frequency[pc];
        // Key 108 is 39 semitones above A4: 39 / 12.0 = 3.25 octaves, which gives about 4186.009
        // Hz. Dividing by the integer 12 would cut that to 3 octaves.
        const double equal = a4Hz * std::exp2((key - a4) / 12.0);
        std::cout << juce::String(hz, 6).paddedRight(' ', 16)
                  << signedCents(tuning::centsBetween(hz, equal)).paddedRight(' ', 30)
                  << signedCents(tuning::centsBetween(hz, table.frequency[pc])) << "\n";
    }
    std::cout << std::flush;
}
} // namespace

std::optional<tuning::Tuning> readTuningOptions(const Arguments& arguments, juce::Array<juce::File>& inputs)
{
    // Neither option gives an empty result, which runMake() takes as leaving the tuning alone. A
    // mapping by itself is an error and is not silently ignored.
    if (!arguments.has("--scale"))
    {
        if (arguments.has("--mapping"))
            fail("--mapping needs --scale: a keyboard mapping maps keys to a scale's notes");
        return std::nullopt;
    }
    const auto scale = resolveFile(arguments.value("--scale"));
    inputs.add(scale);
    std::optional<juce::File> mapping;
    if (arguments.has("--mapping"))
    {
        mapping = resolveFile(arguments.value("--mapping"));
        inputs.add(*mapping);
    }
    // The pointer refers to the file inside the local optional, which lives until the call has
    // returned.
    return readFiles(scale, mapping ? &*mapping : nullptr);
}

juce::ConsoleApplication::Command tuningCommand()
{
    // The size and note limits come from tuning::Limits and follow it. The key range 108 to 119 is
    // plain text, while the table counts from tuning::topOctaveKey, so the two have to be kept in
    // step.
    return withHelp(
        {"tuning", "tuning FILE.scl [FILE.kbm]",
         "Shows the twelve frequencies a Scala scale gives the dividers, or why it cannot",
         R"(Reads a Scala scale and, optionally, a keyboard mapping as the instrument does, and prints the
twelve top-octave frequencies (keys 108 to 119, C8 to B8) the dividers are tuned to, each with its
deviation in cents from equal temperament (A4 at 440 Hz) and from the instrument's own divider
tuning; every lower octave is an exact division of these. A pitch class the mapping leaves out
(x) is listed as unmapped: its keys do not sound.

The twelve dividers play a tuning only when every key is exactly an octave above the key twelve
below it: a scale that repeats at the octave (2/1) with twelve notes, or a 12-key mapping whose
formal octave is an octave. Anything else is refused with the reason, exit status 2, as is a
malformed file (with its line and what was expected).
A file may have )" +
             juce::String(static_cast<juce::int64>(tuning::Limits::maxFileBytes)) + " bytes and " +
             juce::String(tuning::Limits::maxNotes) + R"( notes at most.

Without a mapping, key 60 plays the scale's 1/1 at 261.6255653 Hz and every key is one degree.

Exit status: 0 when the dividers can play the tuning, 2 when not or for any error.)",
         nullptr},
        runTuning);
}
} // namespace cli
