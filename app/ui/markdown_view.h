// The client's markdown view: renders CommonMark text (paragraphs, emphasis,
// strong, strike-through, inline code, links, bulleted lists and lists
// numbered "1.", "2.", … whatever numbers the source wrote, headings, block
// quotes, code blocks, rules) as GTK labels, read-only and selectable.
//
//   MarkdownView notes;
//   notes.setTextStyle({.fontSizePx = 13, .color = palette::kSecondaryText});
//   notes.setMarkdown(release.notes);
//
// The text comes from outside: every piece of it is escaped before it reaches
// Pango, so it can never add markup of its own, and raw HTML shows as the
// text it is. Nesting deeper than kMaxNesting flows into the deepest level
// shown, and a document beyond kMaxBlocks blocks, kMaxInputBytes of source or
// kMaxShownCharacters of text is cut with an ellipsis, so no input can
// exhaust the stack or freeze the window.
//
// A click on a link hands its target to the link handler; by default only an
// absolute http or https address is opened, in the default browser.
//
// Its text wraps at the width the view is given, anywhere in a long word if
// need be; the view asks for no more width than a line of kLineWidthChars.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

struct MarkdownTextStyle {
  // Body text size in logical pixels; 0 keeps the size the theme gives.
  double fontSizePx = 0;
  // "#RRGGBB"; empty keeps the theme's text colour.
  std::string color;
  // Added to every label of the view, for styles of the theme's own.
  std::string cssClass;
  // What marks an item of an unordered list.
  std::string bullet = "•";
};

class MarkdownView : public Gtk::Box {
 public:
  using LinkHandler = std::function<void(const std::string& target)>;

  static constexpr int kMaxNesting = 12;
  static constexpr int kMaxBlocks = 1000;
  static constexpr int kLineWidthChars = 80;
  static constexpr std::size_t kMaxInputBytes = 64 * 1024;
  // Text shown in all, in bytes: past it the document is cut. Laying out
  // text is what a huge content costs; 16 KiB of one paragraph took a
  // second to open, 4 KiB a third of that.
  static constexpr std::size_t kMaxShownCharacters = 4 * 1024;
  static constexpr std::size_t kWidgetsPerTurn = 300;

  MarkdownView();
  ~MarkdownView() override;

  void setMarkdown(std::string_view markdown);
  void setTextStyle(MarkdownTextStyle style);
  // An empty handler restores the default, openWebLink.
  void setLinkHandler(LinkHandler handler);

  // Every label the view shows, in document order (list markers included).
  // A long document is made at once and shown kWidgetsPerTurn widgets a
  // main-loop turn; until then some of these are not shown yet.
  [[nodiscard]] std::vector<Gtk::Label*> labels() const;
  [[nodiscard]] bool shownInFull() const { return !showing_.connected(); }

  // True for an absolute http or https address.
  static bool isWebLink(const std::string& target);
  // Opens a web link in the default browser without waiting; does nothing
  // for any other target (mailto, relative, javascript:).
  static void openWebLink(const std::string& target);

 private:
  struct Renderer;

  void render();
  template <typename W>
  W* added(W* widget);
  // Shows the next widgets in document order; true while some are left.
  bool showMore();
  Gtk::Label& addLabel(Gtk::Box& into);
  void styleWidget(Gtk::Widget& widget);
  void onLink(const std::string& target);

  std::string markdown_;
  MarkdownTextStyle style_;
  LinkHandler linkHandler_;
  Glib::RefPtr<Gtk::CssProvider> css_;
  std::unique_ptr<Gtk::Box> content_;
  std::vector<Gtk::Label*> labels_;
  std::vector<Gtk::Widget*> unshown_;
  std::size_t nextShown_ = 0;
  sigc::connection showing_;
};

}  // namespace sorvane
