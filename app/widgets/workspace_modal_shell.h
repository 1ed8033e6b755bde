// The white frame both workspace dialogs share: a large title with a close
// button, then the body. It is shown by the navigator, which closes it.
#pragma once

#include <gtkmm/box.h>

#include <string>

#include "ui/view_context.h"

namespace sorvane::detail {

class WorkspaceModalShell : public Gtk::Box {
 public:
  WorkspaceModalShell(ViewContext& context, const std::string& title);

  Gtk::Box& body() { return body_; }

 protected:
  // As wide as the frame may be; the navigator narrows it on a small window,
  // down to what the content needs.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

  // Closes this dialog; `this` is gone afterwards.
  void closeDialog();

  ViewContext& context_;

 private:
  Gtk::Box body_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace sorvane::detail
