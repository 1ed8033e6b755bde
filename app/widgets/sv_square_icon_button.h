// A small square white button holding one icon (hide, copy, expand, close,
// zoom). While active it may show a second icon (copy turning into a check).
#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

#include "ui/tinted_icon.h"

namespace sorvane {

class SvSquareIconButton : public Gtk::Button {
 public:
  struct Options {
    // Asset names ("assets/icons/x-close.svg"), found among the client's
    // own assets wherever it was started from.
    std::string iconAsset;
    std::optional<std::string> activeIconAsset;
    bool active = false;
    int iconSize = 16;
    int size = 36;
    std::function<void()> onTap;
    // Also what assistive technology reads.
    std::optional<std::string> tooltip;
  };

  explicit SvSquareIconButton(Options options);

  void setActive(bool active);
  [[nodiscard]] const TintedIcon& icon() const { return icon_; }

 private:
  Options options_;
  TintedIcon icon_;
};

}  // namespace sorvane
