#include "ui/bounded_label.h"

#include <gtk/gtk.h>

#include <cstring>
#include <string>

#include "utils/service_text.h"

namespace sorvane {

namespace {

constexpr char kCopiesClean[] = "sv-copies-without-breaks";
constexpr char kOwnWidthChars[] = "sv-own-width-chars";

// Runs after the label's own copy: the clipboard gets the selection without
// the breaks added for the layout.
void copySelectionWithoutBreaks(GtkLabel* label, gpointer /*unused*/) {
  int start = 0;
  int end = 0;
  if (!gtk_label_get_selection_bounds(label, &start, &end)) return;
  const gchar* text = gtk_label_get_text(label);
  const gchar* from = g_utf8_offset_to_pointer(text, start);
  const gchar* to = g_utf8_offset_to_pointer(text, end);
  const std::string selected = withoutBreaks(std::string_view(from, to - from));
  gtk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(label), GDK_SELECTION_CLIPBOARD),
                         selected.c_str(), static_cast<gint>(selected.size()));
}

// What the label shows of `text`: bounded, cut after `maxLines` paragraphs
// (Pango limits lines per paragraph, so further paragraphs are cut here), and
// breakable where it wraps.
std::string shownText(std::string_view text, int maxLines, bool wraps) {
  // A single line is never wider than a screen, which a kilobyte of text is.
  std::string shown = boundedText(text, wraps ? kMaxShownTextBytes : kMaxOneLineBytes);
  std::size_t at = 0;
  for (int line = 0; line < maxLines && at != std::string::npos; ++line) {
    at = shown.find('\n', at == 0 && line == 0 ? 0 : at + 1);
  }
  if (at != std::string::npos) shown = shown.substr(0, at) + "…";
  return wraps ? breakableText(shown) : shown;
}

void setShown(Gtk::Label& label, const std::string& shown, int maxLines, int maxWidthChars,
              bool wraps) {
  label.set_line_wrap(wraps);
  // A run without spaces (a token, a URL, a wall of digits) still wraps.
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  label.set_lines(maxLines);
  // Without a cap the natural width is that of the whole text on one line,
  // and the column would grow to it.
  label.set_max_width_chars(maxWidthChars > 0 ? maxWidthChars : 1);
  if (wraps) copiesWithoutBreaks(label);
  label.set_text(shown);
  if (wraps) measuresLongTextCheaply(label);
}

}  // namespace

void measuresLongTextCheaply(Gtk::Label& label) {
  GObject* object = G_OBJECT(label.gobj());
  // The label's own width in characters (-1 or more), plus two, while a long
  // text holds it.
  const int saved = GPOINTER_TO_INT(g_object_get_data(object, kOwnWidthChars));
  const bool longText = std::strlen(gtk_label_get_text(label.gobj())) > kLongTextBytes;
  if (longText && saved == 0 && label.get_width_chars() < kLongTextMinChars) {
    g_object_set_data(object, kOwnWidthChars, GINT_TO_POINTER(label.get_width_chars() + 2));
    label.set_width_chars(kLongTextMinChars);
  } else if (!longText && saved != 0) {
    g_object_set_data(object, kOwnWidthChars, nullptr);
    label.set_width_chars(saved - 2);
  }
}

void copiesWithoutBreaks(Gtk::Label& label) {
  GObject* object = G_OBJECT(label.gobj());
  if (g_object_get_data(object, kCopiesClean) != nullptr) return;
  g_object_set_data(object, kCopiesClean, GINT_TO_POINTER(1));
  g_signal_connect_after(object, "copy-clipboard", G_CALLBACK(copySelectionWithoutBreaks), nullptr);
}

void setBoundedText(Gtk::Label& label, std::string_view text, int maxLines, int maxWidthChars) {
  setShown(label, shownText(text, maxLines, true), maxLines, maxWidthChars, true);
}

void setOneLine(Gtk::Label& label, const std::string& text) {
  // Unchanged text keeps its layout; a label built with the text is bounded
  // all the same. Compared byte for byte: a comparison of Unicode strings
  // would collate them.
  std::string shown = shownText(text, 1, false);
  if (label.get_text().raw() == shown && label.get_max_width_chars() == 1 &&
      !label.get_line_wrap()) {
    return;
  }
  setShown(label, shown, 1, -1, false);
  label.set_width_chars(1);
}

}  // namespace sorvane
