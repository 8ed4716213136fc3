#pragma once

#include "pluginterfaces/vst/vsttypes.h"

#include <string>
#include <string_view>

// Hosts exchange texts as UTF-16; the instrument's own texts are UTF-8.
namespace vst3
{
/** Copies UTF-8 text into a host's 128-unit string, cut to fit and always terminated. */
void toString128(std::string_view utf8, Steinberg::Vst::String128 destination);

/** A host's zero-terminated UTF-16 text as UTF-8; unpaired surrogates become U+FFFD. */
std::string toUtf8(const Steinberg::Vst::TChar* utf16);
} // namespace vst3
