#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <chrono>
#include <string>

#include "core/future.h"
#include "core/timer_source.h"
#include "screens/events/event_chain.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane::detail {

// A text with a copy icon beside it: a click puts the text on the desktop's
// clipboard, where it stays after the client quits, and the icon shows a
// check mark for two seconds.
class CopyableValue : public Gtk::Box {
 public:
  static constexpr std::chrono::milliseconds kCopiedFor{2000};

  CopyableValue(const std::string& value, const std::string& tooltip);

  Future<void> _copy();

  [[nodiscard]] bool copied() const { return _copied; }
  Gtk::Label& valueLabel() { return value_; }
  PressableBox& copyButton() { return button_; }
  TintedIcon& icon() { return icon_; }

 private:
  std::string text_;
  bool _copied = false;
  Gtk::Label value_;
  PressableBox button_;
  TintedIcon icon_;
  Timer copiedTimer_;
};

}  // namespace sorvane::detail
