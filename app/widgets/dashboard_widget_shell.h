// The card every dashboard widget is drawn in: a header with the widget's
// title (and an optional action at its right end) over a divider, and the
// widget's body below.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

namespace sorvane {

class DashboardWidgetShell : public Gtk::EventBox {
 public:
  struct Insets {
    int horizontal = 0;
    int vertical = 0;
  };
  struct Options {
    std::string title;
    // Gtk::manage'd; the shell takes them.
    Gtk::Widget* body = nullptr;
    Insets bodyInsets;
    bool centerBody = false;
    Gtk::Widget* headerAction = nullptr;
    // A click anywhere on the card; the card shows the hand cursor.
    std::function<void()> onTap;
  };

  static constexpr int kHeaderHeight = 51;

  explicit DashboardWidgetShell(Options options);

  [[nodiscard]] Gtk::Label& title() { return title_; }
  [[nodiscard]] Gtk::Widget* body() const { return body_; }
  [[nodiscard]] bool tappable() const { return static_cast<bool>(onTap_); }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;

 private:
  std::function<void()> onTap_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Widget* body_ = nullptr;
  bool pressed_ = false;
};

}  // namespace sorvane
