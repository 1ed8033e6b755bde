// The page that replaces the whole interface while the service requires a
// newer client: one button that opens the download page in the browser.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>

#include "core/future.h"
#include "ui/view_context.h"

namespace sorvane {

class ForceUpdateScreen : public Gtk::Box {
 public:
  explicit ForceUpdateScreen(ViewContext& context);

  // Opens the web site's download page in the default browser.
  static Future<void> _update();

  Gtk::Button& updateButton() { return button_; }

 private:
  Gtk::Button button_;
};

}  // namespace sorvane
