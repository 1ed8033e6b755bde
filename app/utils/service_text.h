// Text that comes from the service or the user, made safe to lay out: a
// label given a megabyte of text freezes the window while GTK measures it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane {

// The most a label is given of any text from outside.
inline constexpr std::size_t kMaxShownTextBytes = 2000;

// `text` without leading and trailing white space of any script: ASCII
// blanks, no-break space, ideographic space and the other Unicode spaces.
std::string trimWhiteSpace(std::string_view text);

// At most `maxBytes` of `text`, cut at a character boundary and ended with
// "…" when anything was cut. Invalid UTF-8 is repaired first, and direction
// controls are removed (see withoutBidiControls).
std::string boundedText(std::string_view text, std::size_t maxBytes = kMaxShownTextBytes);

}  // namespace sorvane
