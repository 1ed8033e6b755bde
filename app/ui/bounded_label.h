// Labels that show text from outside (service answers, cached records): the
// text is bounded in length, wraps anywhere within its column, and stops with
// an ellipsis after a number of lines, so it can neither freeze the window
// while it is laid out nor widen its column past the window. Runs without
// white space get zero-width spaces to wrap at (a copy leaves them out).
#pragma once

#include <gtkmm/label.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace sorvane {

// `maxWidthChars` caps the label's natural width; -1 leaves it to the
// column the label sits in (which then must have a width of its own).
void setBoundedText(Gtk::Label& label, std::string_view text, int maxLines, int maxWidthChars = -1);

// Copying the label's selection leaves out the zero-width spaces that make
// long runs breakable (see breakableText).
void copiesWithoutBreaks(Gtk::Label& label);

// A wrapping label measures its minimum width with its whole text laid out
// at width zero, a grapheme a line: for a few thousand characters that is
// tens of milliseconds each time the window is laid out. A label whose text
// is longer than kLongTextBytes is measured at kLongTextMinChars instead, a
// width its words wrap at anyway; given a short text again, it gets back the
// width in characters it had.
inline constexpr std::size_t kLongTextBytes = 400;
inline constexpr int kLongTextMinChars = 16;
void measuresLongTextCheaply(Gtk::Label& label);

// One line of text from outside, cut with an ellipsis (and to
// kMaxOneLineBytes: a line wider than any screen); the label's own width
// does not follow the text.
inline constexpr std::size_t kMaxOneLineBytes = 1024;
void setOneLine(Gtk::Label& label, const std::string& text);

}  // namespace sorvane
