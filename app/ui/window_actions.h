// Actions a view offers its whole window, each bound to keyboard shortcuts.
//
// The actions sit on the toplevel window the anchor is in, under one prefix
// ("shell.quit"), so their keys work wherever the keyboard focus is in that
// window, inside a modal dialog too: an action that must not run beneath a
// dialog checks for one itself. The shortcuts are the accelerators of the
// window's application, set while the actions are on a window and cleared
// when they leave it, so what the application lists is what works now. A
// window without an application (a bare test window) gets the actions but
// no keys.
#pragma once

#include <gtk/gtk.h>
#include <gtkmm/widget.h>

#include <functional>
#include <string>
#include <vector>

#include "core/gref.h"

namespace sorvane {

class WindowActions {
 public:
  WindowActions(Gtk::Widget& anchor, std::string prefix);
  ~WindowActions();
  WindowActions(const WindowActions&) = delete;
  WindowActions& operator=(const WindowActions&) = delete;

  // Adds the action `name` with its accelerators, in GTK's notation
  // ("<Primary>q", "F1").
  void add(const std::string& name, std::vector<std::string> accels,
           std::function<void()> activate);
  // Adds the action `name` taking a string: each target has accelerators of
  // its own ("main.section::users").
  void addWithTargets(const std::string& name,
                      const std::vector<std::pair<std::string, std::vector<std::string>>>& targets,
                      std::function<void(const std::string&)> activate);

  // The application of the window the actions are on; null while they are on
  // none, or the window has no application.
  [[nodiscard]] GtkApplication* application() const { return application_; }
  [[nodiscard]] GtkWindow* window() const { return window_; }

 private:
  struct Binding {
    std::string detailedName;
    std::vector<std::string> accels;
  };
  // Moves the actions to the anchor's current toplevel window, if it changed.
  void follow();
  void attach(GtkWindow* window);
  void detach();
  void setAccels(const Binding& binding, bool on) const;

  Gtk::Widget& anchor_;
  std::string prefix_;
  GRef<GSimpleActionGroup> group_;
  std::vector<Binding> bindings_;
  // Weak: the window may go before the anchor.
  GtkWindow* window_ = nullptr;
  GtkApplication* application_ = nullptr;
  // Whether the actions went on a window, which may be gone since.
  bool attached_ = false;
  gulong applicationChanged_ = 0;
  sigc::connection hierarchy_;
};

}  // namespace sorvane
