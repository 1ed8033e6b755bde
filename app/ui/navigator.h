// Modal dialogs inside the main window: each dialog sits centred over a
// dimming barrier that takes all input meant for what lies beneath. Escape
// and a click on the barrier dismiss a dismissible dialog; Tab and Shift+Tab
// go round the topmost dialog's controls and never reach the page beneath.
#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <memory>
#include <string>
#include <vector>

#include "core/future.h"

namespace sorvane {

class Navigator {
 public:
  Navigator();
  ~Navigator();
  Navigator(const Navigator&) = delete;
  Navigator& operator=(const Navigator&) = delete;

  // The widget that holds the page and the dialogs above it.
  Gtk::Widget& widget() { return overlay_; }

  // The page beneath the dialogs; the navigator does not own it.
  void setPage(Gtk::Widget& page);

  // Shows `content` and completes when the dialog closes (by pop(), Escape or
  // the barrier); fails with Cancelled when the navigator is destroyed with
  // the dialog still open. The navigator owns the content until then.
  // `styleClass`, when given, is added to the barrier and the dialog so the
  // theme can give a kind of dialog its own frame and dimming.
  Future<void> showDialog(std::unique_ptr<Gtk::Widget> content, bool dismissible = true,
                          const std::string& styleClass = {});

  // Closes the topmost dialog, if any.
  void pop();
  [[nodiscard]] std::size_t dialogCount() const { return dialogs_.size(); }
  // Whether `content` is the dialog pop() would close.
  [[nodiscard]] bool isTopmost(const Gtk::Widget& content) const;

  // What assistive technology calls the barrier, in the interface language.
  void setDismissName(std::string name) { dismissName_ = std::move(name); }

 private:
  struct Dialog;
  void close(bool cancelled);
  bool onKeyPress(GdkEventKey* event);

  Gtk::Overlay overlay_;
  Gtk::Widget* page_ = nullptr;
  std::vector<std::unique_ptr<Dialog>> dialogs_;
  std::string dismissName_ = "Dismiss";
};

}  // namespace sorvane
