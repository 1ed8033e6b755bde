#include "ui/bounded_label.h"

#include <string>

#include "utils/service_text.h"

namespace sorvane {

void setBoundedText(Gtk::Label& label, std::string_view text, int maxLines, int maxWidthChars) {
  label.set_line_wrap(true);
  // A run without spaces (a token, a URL, a wall of digits) still wraps.
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_lines(maxLines);
  // Without a cap the natural width is that of the whole text on one line,
  // and the column would grow to it.
  label.set_max_width_chars(maxWidthChars > 0 ? maxWidthChars : 1);
  // Pango limits lines per paragraph, so further paragraphs are cut here.
  std::string shown = boundedText(text);
  std::size_t at = 0;
  for (int line = 0; line < maxLines && at != std::string::npos; ++line) {
    at = shown.find('\n', at == 0 && line == 0 ? 0 : at + 1);
  }
  if (at != std::string::npos) shown = shown.substr(0, at) + "…";
  label.set_text(shown);
}

void setOneLine(Gtk::Label& label, const std::string& text) {
  if (label.get_text() == text) return;
  setBoundedText(label, text, 1);
  label.set_line_wrap(false);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_width_chars(1);
}

}  // namespace sorvane
