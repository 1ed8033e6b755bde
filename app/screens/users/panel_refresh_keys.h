#pragma once

#include <gtkmm/widget.h>

#include <functional>

namespace sorvane::detail {

// Runs `handle` for F5 and Ctrl+R while `owner` is on show, ahead of the
// reloads of whatever lies under it in the window, so the panel on top
// refreshes rather than the list behind it. `handle` says whether it took
// the key.
class PanelRefreshKeys {
 public:
  PanelRefreshKeys(Gtk::Widget& owner, std::function<bool()> handle);
  ~PanelRefreshKeys();
  PanelRefreshKeys(const PanelRefreshKeys&) = delete;
  PanelRefreshKeys& operator=(const PanelRefreshKeys&) = delete;

 private:
  void follow();
  bool onEvent(GdkEvent* event);

  Gtk::Widget& owner_;
  std::function<bool()> handle_;
  sigc::connection hierarchy_;
  sigc::connection keys_;
};

}  // namespace sorvane::detail
