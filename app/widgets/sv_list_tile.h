// One row of a list: an optional leading view, a title with an optional
// subtitle beneath, and a trailing view or a chevron; the whole row is one
// click target, and a divider may follow it.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane {

class SvListTile : public Gtk::Box {
 public:
  struct Options {
    std::string title;
    // "RobotoMono" for identifiers; the interface font otherwise.
    bool monospaceTitle = false;
    bool titleBold = false;
    std::optional<std::string> subtitle;
    // Owned by the row when given.
    Gtk::Widget* leading = nullptr;
    Gtk::Widget* trailing = nullptr;
    std::function<void()> onTap;
    bool showDivider = false;
  };

  explicit SvListTile(Options options);

  Gtk::Button& row() { return row_; }
  Gtk::Label& title() { return title_; }
  // The chevron drawn when no trailing view was given; null otherwise.
  [[nodiscard]] Gtk::Widget* chevron() const { return chevron_; }

 private:
  Gtk::Button row_;
  Gtk::Label title_;
  Gtk::Widget* chevron_ = nullptr;
};

}  // namespace sorvane
