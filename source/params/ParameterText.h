#pragma once

#include "params/ParameterTable.h"

#include <string>
#include <string_view>

// The texts hosts and the panel show for parameter values, and how a host's text is read back,
// free of the framework so that every shell shows the same texts.
namespace params
{
/** Nearest integer of a value, halves to the even neighbour, as the framework rounds. */
int roundToInt(double value);

/** The four value-to-text functions of the table's Text column, of a plain value. */
std::string percentText(float plainValue);
std::string timeText(float plainValue);
std::string centsText(float plainValue);
std::string frequencyText(float plainValue);

/** The text of a plain value: the table's text function, or for a parameter without one the
    framework's default of seven decimals, and "On" or "Off" for a switch. */
std::string valueText(const Spec& spec, float plainValue);

/** The text hosts show for a normalised value (a switch reads "On" from one half up). */
std::string normalisedText(const Spec& spec, float normalised);

/** The normalised value a host's text stands for, as the framework reads it: a switch knows "on",
    "yes", "true", "off", "no" and "false" in any case, else any whole number but 0 is on; a float
    parameter takes the text's leading number as a plain value (so "70%" reads as 70, clamped). */
float normalisedForText(const Spec& spec, std::string_view text);
} // namespace params
