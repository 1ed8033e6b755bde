// The small views of the settings screen: the notification switch and the
// rows that hold it, the organization's picture, the wide buttons and the
// connection dot.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <gtkmm/switch.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "core/timer_source.h"
#include "ui/tinted_icon.h"

namespace sorvane {

namespace detail {

// The platform's on/off switch, smaller and in the brand colours. Clicks and
// Space/Enter only report the wish through `onChanged`; the switch shows
// `value` until its owner gives it another one. With no `onChanged` it does
// not react at all.
class NotifSwitch : public Gtk::EventBox {
 public:
  NotifSwitch();

  void configure(bool value, std::function<void()> onChanged);
  [[nodiscard]] bool value() const { return value_; }
  [[nodiscard]] bool reacts() const { return static_cast<bool>(onChanged_); }
  Gtk::Switch& control() { return control_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  bool onKeyPress(GdkEventKey* event);
  // Someone set the switch from outside (assistive technology): put it back
  // and pass the wish on like a click.
  void onActiveChanged();
  void request();

  Gtk::Switch control_;
  std::function<void()> onChanged_;
  bool value_ = false;
  bool syncing_ = false;
  bool pressed_ = false;
};

// The switch of a row, or a small spinner in its place while busy.
class SwitchSlot : public Gtk::Stack {
 public:
  SwitchSlot();

  void configure(const std::string& name, bool value, bool busy, std::function<void()> onChanged);
  [[nodiscard]] bool busy() const { return busy_; }
  NotifSwitch& notifSwitch() { return switch_; }

 private:
  NotifSwitch switch_;
  Gtk::Spinner spinner_;
  bool busy_ = false;
};

// A row that takes the keyboard focus, shows a focus ring, and acts on a click
// outside its controls and on Enter or Space.
class ActionRow : public Gtk::EventBox {
 public:
  ActionRow();

  // Does what a click on the row does.
  void activateRow();

 protected:
  // Nothing happens when `action` is empty.
  void setAction(std::function<void()> action) { action_ = std::move(action); }

  bool on_focus(Gtk::DirectionType direction) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::function<void()> action_;
  bool pressed_ = false;
};

// The chevron of a project row: straight, or a quarter turn clockwise while
// the project's streams are open, turning over kTurnDuration.
class TurningChevron : public TintedIcon {
 public:
  static constexpr std::chrono::milliseconds kTurnDuration{200};

  TurningChevron();

  // Without `animate` the chevron jumps to its place.
  void setTurned(bool turned, bool animate = true);
  // 0 straight, 1 a quarter turn; between the two while turning.
  [[nodiscard]] double turn() const { return turn_; }
  [[nodiscard]] bool turning() const { return timer_.pending(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void scheduleStep();

  bool turned_ = false;
  double turn_ = 0;
  double from_ = 0;
  std::chrono::milliseconds elapsed_{0};
  Timer timer_;
};

class NotifProjectRow : public ActionRow {
 public:
  struct Config {
    std::string name;
    bool enabled = true;
    bool busy = false;
    bool expanded = false;
    std::function<void()> onToggle;
    // None when the project has no streams to show.
    std::function<void()> onExpand;
  };

  NotifProjectRow();

  void configure(Config config);
  Gtk::Label& nameLabel() { return name_; }
  SwitchSlot& slot() { return slot_; }
  TurningChevron& chevron() { return chevron_; }

 private:
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label name_;
  SwitchSlot slot_;
  TurningChevron chevron_;
  bool configured_ = false;
};

class NotifRow : public ActionRow {
 public:
  struct Config {
    std::string label;
    bool enabled = true;
    bool busy = false;
    // The project is opted out: the row is dimmed and does nothing.
    bool disabled = false;
    std::function<void()> onToggle;
  };

  NotifRow();

  void configure(Config config);
  Gtk::Label& label() { return label_; }
  SwitchSlot& slot() { return slot_; }

 private:
  Gtk::Box line_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label label_;
  SwitchSlot slot_;
};

// The organization's picture in a rounded square, fetched from its address
// and decoded off the main loop at the screen's scale; the placeholder picture
// while there is none, or when it cannot be fetched or decoded.
class OrgAvatar : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 44;
  static constexpr double kCornerRadius = 13;

  explicit OrgAvatar(std::optional<std::string> profilePictureUrl);

  [[nodiscard]] const std::optional<std::string>& profilePictureUrl() const { return url_; }
  [[nodiscard]] bool showsPicture() const { return static_cast<bool>(picture_); }
  [[nodiscard]] bool loading() const { return loading_; }
  // The device-pixel size the picture was decoded at; 0 × 0 without one.
  [[nodiscard]] std::pair<int, int> renditionSize() const { return renditionSize_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Future<void> _load(std::string url);
  Future<void> decode();

  std::optional<std::string> url_;
  // The fetched file, kept to decode it again at another scale.
  std::shared_ptr<const std::string> bytes_;
  Cairo::RefPtr<Cairo::Surface> picture_;
  std::pair<int, int> renditionSize_{0, 0};
  Cairo::RefPtr<Cairo::Surface> placeholder_;
  int placeholderScale_ = 0;
  bool loading_ = false;
  // Only the newest scale may land.
  NewestWins decodes_;
  RequestScope scope_;
};

// A white, bordered button as wide as its place, with an optional icon
// before its label.
class FullWidthButton : public Gtk::Button {
 public:
  FullWidthButton(const std::string& label, std::function<void()> onTap,
                  std::optional<std::string> iconAsset);
};

// The coloured dot of the connection line.
class StatusDot : public Gtk::DrawingArea {
 public:
  StatusDot();

  void setColor(const std::string& color);
  [[nodiscard]] const std::string& color() const { return color_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string color_;
};

}  // namespace detail

}  // namespace sorvane
