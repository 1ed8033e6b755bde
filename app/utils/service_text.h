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

// Pango's line breaking takes time that grows with the square of a word's
// length: a run of more characters than this without white space gets a
// zero-width space after each such stretch, where it may wrap.
inline constexpr std::size_t kMaxUnbrokenRun = 64;
inline constexpr char kZeroWidthSpace[] = "\u200B";

// `text` (valid UTF-8) with its long runs made breakable. `run` carries the
// length of the run `text` continues, for text laid out in pieces.
std::string breakableText(std::string_view text, std::size_t* run = nullptr);

// `text` without the zero-width spaces breakableText added.
std::string withoutBreaks(std::string_view text);

// The first `maxBytes` bytes of `text` at most, cut before a character that
// would not fit: work that shows only a text's start need not read the rest.
std::string_view textStart(std::string_view text, std::size_t maxBytes);

// At most `maxBytes` of `text`, cut at a character boundary and ended with
// "…" when anything was cut. Invalid UTF-8 is repaired first, and direction
// controls are removed (see withoutBidiControls).
std::string boundedText(std::string_view text, std::size_t maxBytes = kMaxShownTextBytes);

}  // namespace sorvane
