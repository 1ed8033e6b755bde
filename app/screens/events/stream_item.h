// One entry of the events screen's streams column: an optional icon, the
// label and an optional count at the right. StreamItem is a row on its own,
// one button that takes the keyboard focus and acts on Enter and Space;
// StreamRow draws the same for a recycling list, which gives it the focus
// and the clicks and binds it to another stream as the list scrolls.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ui/tinted_icon.h"

namespace sorvane {

class StreamItem : public Gtk::Button {
 public:
  struct Options {
    std::string label;
    std::optional<std::string> count;
    bool selected = false;
    std::function<void()> onTap;
    // An SVG asset drawn before the label.
    std::optional<std::string> iconAsset;
    bool compact = false;
  };

  explicit StreamItem(Options options);

  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return selected_; }
  Gtk::Label& label() { return label_; }
  Gtk::Label& count() { return count_; }

 private:
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 8};
  std::unique_ptr<TintedIcon> icon_;
  Gtk::Label label_;
  Gtk::Label count_;
  bool selected_ = false;
};

// A compact stream row without an icon, bound to a stream by bind().
class StreamRow : public Gtk::Box {
 public:
  StreamRow();

  void bind(const std::string& label, const std::string& count, bool selected);
  // The row's height, the same for every stream: one line each.
  static int height();

  [[nodiscard]] bool selected() const { return selected_; }
  Gtk::Label& label() { return label_; }
  Gtk::Label& count() { return count_; }

 private:
  Gtk::Label label_;
  Gtk::Label count_;
  bool selected_ = false;
};

}  // namespace sorvane
