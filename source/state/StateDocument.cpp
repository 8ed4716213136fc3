#include "state/StateDocument.h"

#include "params/HostValue.h"
#include "state/StateCheck.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace state
{
namespace
{
const params::Spec& specAt(std::size_t index)
{
    return params::specs[index];
}

/** The parameter a child holds a value for, by its "id" whatever its tag, or -1. */
int parameterOf(const Element& child)
{
    const auto* id = child.attribute("id");
    return id == nullptr ? -1 : params::indexOf(*id);
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char x, char y)
                      {
                          const auto lower = [](char c)
                          { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
                          return lower(x) == lower(y);
                      });
}

float readFloat(const std::string& text)
{
    return static_cast<float>(readNumberText(text));
}

Element parameterChild(const char* id, float value)
{
    Element child;
    child.tag = parameterTag;
    child.attributes = {{"id", id}, {"value", numberText(static_cast<double>(value))}};
    return child;
}

/** Takes every tuning element out of a document (its tag compared ignoring case, as the framework
    finds children by name) and reads the first as the tuning module reads files. */
void takeTuning(Element& document, Restored& restored)
{
    auto& children = document.children;
    const auto isTuning = [](const Element& child) { return equalsIgnoringCase(child.tag, tuningTag); };
    const auto first = std::find_if(children.begin(), children.end(), isTuning);
    if (first == children.end())
        return;
    const auto text = [&first](const char* name)
    {
        const auto* value = first->attribute(name);
        return value != nullptr ? *value : std::string();
    };
    auto saved = tuning::fromSaved(text("name"), text("scale"), text("mapping"));
    children.erase(std::remove_if(children.begin(), children.end(), isTuning), children.end());
    if (saved.tuning)
        restored.tuning = std::move(*saved.tuning);
    else
        restored.tuningProblem = std::move(saved.problem);
}

/** The document of a save that would not read back (see save()): the program, each parameter's
    first child with its id and value, and the tuning. */
Element plainDocument(const Element& document, const Element* tuningElement)
{
    Element plain;
    plain.tag = document.tag;
    if (const auto* program = document.attribute("program"))
        plain.setAttribute("program", *program);
    for (const auto& spec : params::specs)
    {
        const auto child = std::find_if(document.children.begin(), document.children.end(),
                                        [&spec](const Element& c)
                                        {
                                            const auto* id = c.attribute("id");
                                            return id != nullptr && *id == spec.id;
                                        });
        if (child == document.children.end())
            continue;
        Element copy;
        copy.tag = child->tag;
        copy.setAttribute("id", spec.id);
        if (const auto* value = child->attribute("value"))
            copy.setAttribute("value", *value);
        plain.children.push_back(std::move(copy));
    }
    // The tuning is its files' text, each within the tuning module's limits, so it always fits.
    if (tuningElement != nullptr)
        plain.children.push_back(*tuningElement);
    return plain;
}

std::vector<unsigned char> wrap(const std::string& text)
{
    std::vector<unsigned char> bytes(headerBytes + text.size() + 1, 0);
    // The length field counts the text alone, as copyXmlToBinary writes it (the whole size less 9).
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int k = 0; k < 4; ++k)
    {
        bytes[static_cast<std::size_t>(k)] = static_cast<unsigned char>(magic >> (8 * k));
        bytes[static_cast<std::size_t>(4 + k)] = static_cast<unsigned char>(length >> (8 * k));
    }
    std::copy(text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t>(headerBytes));
    return bytes;
}
} // namespace

Values treeDefaults()
{
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = params::HostRange(specAt(i)).treeDefault();
    return values;
}

Document::Document()
{
    // A fresh tree has a child for each parameter in the order of their IDs, as the framework
    // keeps its parameters by ID.
    root.tag = rootTag;
    flushed = treeDefaults();
    std::array<std::size_t, params::numParameters> byId{};
    for (std::size_t i = 0; i < byId.size(); ++i)
        byId[i] = i;
    std::sort(byId.begin(), byId.end(),
              [](std::size_t a, std::size_t b) { return std::string_view(specAt(a).id) < specAt(b).id; });
    for (const auto i : byId)
        root.children.push_back(parameterChild(specAt(i).id, flushed[i]));
    bind();
}

void Document::bind()
{
    for (std::size_t c = 0; c < root.children.size(); ++c)
        if (const int parameter = parameterOf(root.children[c]); parameter >= 0)
            bound[static_cast<std::size_t>(parameter)] = c;
}

std::string Document::restore(const void* data, std::size_t size, const Values& current, Restored& restored)
{
    std::string_view text;
    if (auto problem = whyNotUnwrappable(data, size, text); !problem.empty())
        return problem;
    auto document = parseCheckedText(text.substr(0, text.find('\0')));
    if (!equalsIgnoringCase(document.tag, rootTag))
        return "document is <" + document.tag + ">, not <" + rootTag + ">";

    restored = Restored{};
    takeTuning(document, restored);

    // Every stored value of a parameter is rewritten as its plain number inside the range, so what
    // the parameters take is always a number they can hold; a value that is no number reads as 0.
    for (auto& child : document.children)
    {
        const int parameter = parameterOf(child);
        const auto* value = child.attribute("value");
        if (parameter < 0 || value == nullptr)
            continue;
        const auto& spec = specAt(static_cast<std::size_t>(parameter));
        const double number = readNumberText(*value);
        const double clamped =
            std::isnan(number) ? 0.0 : std::clamp<double>(number, spec.minimum, spec.maximum);
        child.setAttribute("value", numberText(clamped));
    }
    const auto* program = document.attribute("program");
    restored.program = readIntegerText(program != nullptr ? *program : "0");

    // A parameter the document does not mention (a state saved before it existed) keeps its value.
    for (std::size_t i = 0; i < params::numParameters; ++i)
    {
        const auto& id = specAt(i).id;
        const bool mentioned = std::any_of(document.children.begin(), document.children.end(),
                                           [&id](const Element& c)
                                           {
                                               const auto* childId = c.attribute("id");
                                               return childId != nullptr && *childId == id;
                                           });
        if (!mentioned)
            document.children.push_back(parameterChild(id, current[i]));
    }

    // The parameters the host holds now, and whether each changed since the tree last took it.
    std::vector<params::HostValue> host;
    for (std::size_t i = 0; i < params::numParameters; ++i)
    {
        host.emplace_back(specAt(i), current[i], written[i]);
        changed[i] = changed[i] || !params::approximatelyEqual(current[i], flushed[i]);
    }
    const auto write = [&](std::size_t i, float value, bool rebinding)
    {
        // A value the parameter takes is for the tree to take at its next flush.
        if (rebinding ? host[i].rebind(value) : host[i].write(value))
            changed[i] = true;
        restored.writes.push_back({static_cast<int>(i), value, rebinding});
    };

    // The tree becomes the document: each child holding a parameter's id binds it, the last one
    // winning, and the parameter takes its value (its default when it has none).
    root = std::move(document);
    bind();
    for (const auto& child : root.children)
    {
        const int parameter = parameterOf(child);
        if (parameter < 0)
            continue;
        const auto i = static_cast<std::size_t>(parameter);
        const params::HostRange range(specAt(i));
        const auto* value = child.attribute("value");
        write(i, value != nullptr ? readFloat(*value) : range.fromNormalised(range.normalisedDefault()),
              true);
    }
    Values values{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = host[i].get();
    flush(values);

    // Then every parameter takes the value of the first child holding its id, which a duplicated
    // child cannot override.
    for (std::size_t i = 0; i < params::numParameters; ++i)
    {
        const auto first =
            std::find_if(root.children.begin(), root.children.end(),
                         [i](const Element& c) { return parameterOf(c) == static_cast<int>(i); });
        if (first == root.children.end())
            continue;
        if (const auto* value = first->attribute("value"))
            write(i, readFloat(*value), false);
    }
    for (std::size_t i = 0; i < params::numParameters; ++i)
    {
        restored.values[i] = host[i].get();
        written[i] = host[i].written();
    }
    return {};
}

void Document::flush(const Values& values)
{
    for (std::size_t i = 0; i < params::numParameters; ++i)
    {
        if (!changed[i])
            continue;
        auto& child = root.children[bound[i]];
        const auto* value = child.attribute("value");
        if (value == nullptr || !params::approximatelyEqual(readFloat(*value), values[i]))
            child.setAttribute("value", numberText(static_cast<double>(values[i])));
        changed[i] = false;
        flushed[i] = values[i];
    }
}

std::vector<unsigned char> Document::save(const Values& values, int program, const tuning::Tuning& tuning)
{
    for (std::size_t i = 0; i < params::numParameters; ++i)
        changed[i] = changed[i] || !params::approximatelyEqual(values[i], flushed[i]);
    flush(values);

    auto document = root;
    document.setAttribute("program", std::to_string(program));
    // A value that is no number restores as 0, so that is what is saved for it.
    for (std::size_t i = 0; i < params::numParameters; ++i)
        if (std::isnan(values[i]))
            document.children[bound[i]].setAttribute("value", numberText(0.0));
    // The divider tuning is written as no element at all, so that such a state is the one earlier
    // versions wrote.
    if (!tuning.isDividerTuning())
    {
        Element element;
        element.tag = tuningTag;
        element.setAttribute("name", tuning.name);
        element.setAttribute("scale", tuning.scaleText);
        if (!tuning.mappingText.empty())
            element.setAttribute("mapping", tuning.mappingText);
        document.children.push_back(std::move(element));
    }

    // A document restored near the limits can grow when written back (escaped characters, values
    // added); one that would then be refused is written plainly, so that the instrument always loads
    // what it saved.
    auto text = documentText(document);
    if (!whyNotReadableText(text).empty())
        text = documentText(
            plainDocument(document, tuning.isDividerTuning() ? nullptr : &document.children.back()));
    return wrap(text);
}
} // namespace state
