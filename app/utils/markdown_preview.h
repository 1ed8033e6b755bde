// One-line preview text of an event's markdown content.
#pragma once

#include <string>
#include <string_view>

namespace sorvane {

// Plain text from markdown, by seven textual passes in this order, each on the
// result of the one before; each replaces every match, left to right, by its
// first group:
//   1. \[([^\]]*)\]\([^)]*\)   a link keeps its text
//   2. \*\*(.+?)\*\*           bold
//   3. __(.+?)__               bold
//   4. \*(.+?)\*               emphasis
//   5. _(.+?)_                 emphasis
//   6. `([^`]+)`               inline code
//   7. \s+                     becomes one space
// then leading and trailing white space goes. The expressions mean what they
// mean in JavaScript: "." never crosses a line terminator (LF, CR, U+2028,
// U+2029), "\s" is JavaScript's white space. Headings, list markers and
// unmatched markers stay as they are.
//
// The passes are written out rather than handed to std::regex, whose
// backtracking recurses once per character and overflows the stack on a long
// text from the service; each pass here is linear in the text's length.
// Invalid UTF-8 is replaced first.
std::string stripMarkdownPreview(std::string_view text);

// The preview of a content as a line shows it: the passes above over the
// content's first few times kMaxShownTextBytes only, so a megabyte of content
// costs no more than a page.
std::string previewLine(std::string_view content);

}  // namespace sorvane
