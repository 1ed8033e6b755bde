// Markdown made into the view's labels: whatever the text, every label's
// markup is well formed (the text can add none of its own) and the view stays
// within its bounds. Needs a display (run it in the desktop session).
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <pango/pango.h>

#include <regex>
#include <string>

#include "fuzz/fuzz_text.h"
#include "ui/markdown_view.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  if (!gtk_init_check(argc, argv)) {
    g_printerr("markdown_view_fuzzer: no display\n");
    __builtin_trap();
  }
  // The toolkit's C++ wrappers, set up once for the whole run.
  static auto* kit = new Gtk::Main(*argc, *argv);
  (void)kit;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorvane;
  MarkdownView view;
  view.setMarkdown(fuzz::inputText(data, size));
  const auto labels = view.labels();
  // One label per block at most, a list marker besides, and the ellipsis.
  if (labels.size() > 2 * MarkdownView::kMaxBlocks + 1) __builtin_trap();
  for (Gtk::Label* label : labels) {
    // A label's links are GTK's own tag, unknown to Pango: checked as a span
    // whose attribute carries the target, so its quoting is checked too.
    static const std::regex kLinkOpen("<a href=");
    static const std::regex kLinkClose("</a>");
    const std::string markup = std::regex_replace(
        std::regex_replace(std::string(label->get_label()), kLinkOpen, "<span font_family="),
        kLinkClose, "</span>");
    GError* error = nullptr;
    if (!pango_parse_markup(markup.c_str(), -1, 0, nullptr, nullptr, nullptr, &error)) {
      g_printerr("bad markup: %s\n%s\n", error->message, markup.c_str());
      __builtin_trap();
    }
  }
  return 0;
}
