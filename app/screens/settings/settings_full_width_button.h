#pragma once

#include <gtkmm/button.h>

#include <functional>
#include <optional>
#include <string>

namespace sorvane {

namespace detail {

// A white, bordered button as wide as its place, with an optional icon
// before its label.
class FullWidthButton : public Gtk::Button {
 public:
  FullWidthButton(const std::string& label, std::function<void()> onTap,
                  std::optional<std::string> iconAsset);
};

}  // namespace detail

}  // namespace sorvane
