#pragma once

#include "params/ParameterTable.h"
#include "state/StateXml.h"
#include "tuning/Tuning.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

/** The instrument's saved state, free of the framework: the one writer and reader of the document
    that the plug-ins, the Windows shell and the web page's module all call, so that a state file
    restores to the same values everywhere and each face saves the same bytes.

    A state is the framework's wrapping (see StateCheck.h) of an XML document whose root holds a
    "PARAM" child with "id" and "value" for each parameter, the "program" attribute and, when the
    tuning is not the divider tuning, a "TUNING" child with its name and files' text. */
namespace state
{
inline constexpr const char* rootTag = "QuorvelStrings81";
inline constexpr const char* parameterTag = "PARAM";
inline constexpr const char* tuningTag = "TUNING";

/** Plain values of every parameter, in the table's order. */
using Values = std::array<float, params::numParameters>;

/** The first plain values of a fresh instance's parameter tree. */
Values treeDefaults();

/** What restoring a state gives. */
struct Restored
{
    /** The root's "program", read as the framework reads an integer: 0 when missing, no range check. */
    int program = 0;
    /** Every parameter's plain value after the restore, as the host's side of it reads it. */
    Values values{};
    /** The state's tuning, or the divider tuning when it has none or it cannot be played. */
    tuning::Tuning tuning = tuning::dividerTuning();
    /** Why the state's tuning is not played; empty when it is (or there was none). */
    std::string tuningProblem;

    /** One host write of a plain value, setValueNotifyingHost(convertTo0to1(value)); a rebinding
        writes only when the parameter does not already hold the value within a float's epsilon. */
    struct Write
    {
        int parameter;
        float value;
        bool rebinding;
    };
    /** The writes, in order, that a framework's parameters take to end at values. */
    std::vector<Write> writes;
};

/** The parameter tree a saved state comes from and goes into: a fresh instance's tree, or the last
    restored one (its children's order and children the instrument does not know are kept, and
    saved again unchanged). Not thread-safe: a caller that saves and restores from several threads
    holds its own lock. */
class Document
{
public:
    Document();

    /** Restores a wrapped state: checks it (StateCheck), reads it and takes its tree, program and
        tuning. current holds the parameters' values now, which a parameter the state does not
        mention keeps. Returns why the state is refused (then nothing changes), or an empty string. */
    std::string restore(const void* data, std::size_t size, const Values& current, Restored& restored);

    /** The wrapped state for these values, program and tuning, exactly the bytes the framework's
        value tree and copyXmlToBinary write; a document too large to read back is saved with the
        program, the parameters' own children and the tuning alone. Keeps the values in the tree. */
    std::vector<unsigned char> save(const Values& values, int program, const tuning::Tuning& tuning);

    /** The tree as it stands: the root and its children, the tuning not among them. */
    const Element& tree() const { return root; }

private:
    Element root;
    /** Each parameter's child in root: the last one holding its "id", whatever its tag. */
    std::array<std::size_t, params::numParameters> bound{};
    /** The values the tree last took, and whether each parameter has changed since. */
    Values flushed{};
    std::array<bool, params::numParameters> changed{};
    std::array<bool, params::numParameters> written{};

    void bind();
    /** Writes the changed values into their children, as the framework's tree takes them. */
    void flush(const Values& values);
};
} // namespace state
