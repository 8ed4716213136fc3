#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

/** The saved state's XML, free of the framework: the tree a state document holds, read from a text
    that the checks accepted and written back exactly as the framework's value tree and XML writer
    write it, so that a state saved by any face is the same bytes. */
namespace state
{
/** An element as the framework's value tree keeps it: a tag, attributes in their order and child
    elements. Text and character data have no place in the tree and are dropped when read. */
struct Element
{
    std::string tag;
    /** Names and values, UTF-8, unescaped. */
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<Element> children;

    /** The value of an attribute (names compare exactly), or nullptr. */
    const std::string* attribute(std::string_view name) const;
    /** Sets an attribute in its place, or appends it when the element has none of that name. */
    void setAttribute(std::string_view name, std::string value);
};

/** The document of a text that whyNotReadableText() accepted: the root element as the framework's
    XML reader and value tree give it. Behaviour on any other text is undefined. */
Element parseCheckedText(std::string_view text);

/** The document's text as the framework's copyXmlToBinary writes it: the XML declaration, a space,
    the root on one line with its attributes and children, every character outside the framework's
    small plain set written as a character reference. */
std::string documentText(const Element& root);

/** The text the framework writes for a number held as a double (a parameter's value). */
std::string numberText(double value);
} // namespace state
