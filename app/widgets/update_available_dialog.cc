#include "widgets/update_available_dialog.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/cssprovider.h>

#include <algorithm>
#include <string>
#include <utility>

#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"

namespace sorvane {

namespace {

constexpr double kNotesFontSizePx = 13;
// What one press of an arrow key scrolls the notes by.
constexpr double kArrowStepPx = 40;

// Always as wide as the content may be, so wrapping notes fill it; as high
// as the notes need up to the limit, beyond which they scroll. It asks for
// only a few lines at least, so that in a window too short for the whole
// dialog the notes give up room and the title and actions stay in sight.
class BoundedScroller : public Gtk::ScrolledWindow {
 public:
  BoundedScroller() {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    set_shadow_type(Gtk::SHADOW_NONE);
  }

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override {
    return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
  }
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    minimum = natural = UpdateAvailableDialog::kMaxContentWidth;
  }
  void get_preferred_height_vfunc(int& minimum, int& natural) const override {
    get_preferred_height_for_width_vfunc(UpdateAvailableDialog::kMaxContentWidth, minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    int childMinimum = 0;
    int childNatural = 0;
    if (const Gtk::Widget* child = get_child()) {
      child->get_preferred_height_for_width(width, childMinimum, childNatural);
    }
    natural = std::min(childNatural, UpdateAvailableDialog::kMaxContentHeight);
    minimum = std::min(natural, UpdateAvailableDialog::kMinContentHeight);
  }
};

}  // namespace

UpdateAvailableDialog::UpdateAvailableDialog(ViewContext& context, DesktopRelease release)
    : AlertDialog(context.localizations->updateAvailableTitle(release.version)),
      context_(context),
      release_(std::move(release)),
      scroller_(std::make_unique<BoundedScroller>()) {
  set_name("update-available-dialog");
  const AppLocalizations& l10n = *context.localizations;

  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  if (!release_.notes.empty()) {
    notes_.setTextStyle({.fontSizePx = kNotesFontSizePx, .color = palette::kSecondaryText});
    notes_.setMarkdown(release_.notes);
    column->pack_start(notes_, false, false);
  } else {
    defaultText_.set_text(l10n.newVersionAvailable());
    defaultText_.set_xalign(0);
    defaultText_.set_line_wrap(true);
    defaultText_.set_name("update-default-text");
    defaultText_.get_style_context()->add_provider(widgetStyleSheet("update_available_dialog"),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    column->pack_start(defaultText_, false, false);
  }
  scroller_->set_name("update-notes");
  scroller_->add(*column);
  content().pack_start(*scroller_, true, true);

  later_.set_label(l10n.later());
  later_.set_name("later");
  later_.get_style_context()->add_class("flat");
  later_.get_accessible()->set_name(l10n.later());
  later_.signal_clicked().connect([this] { _later(); });
  addAction(later_);

  install_.set_label(l10n.install());
  install_.set_name("install");
  install_.get_style_context()->add_class("suggested-action");
  install_.get_accessible()->set_name(l10n.install());
  install_.signal_clicked().connect([this] { _install(); });
  addAction(install_);

  // The keyboard starts on an action, outside the notes: the scrolling keys
  // reach the notes from anywhere in the dialog. Keys the focused control
  // uses itself (a selected note's cursor) never get here.
  signal_key_press_event().connect(sigc::mem_fun(*this, &UpdateAvailableDialog::onKeyPress), false);

  show_all();
}

UpdateAvailableDialog::~UpdateAvailableDialog() = default;

Gtk::ScrolledWindow& UpdateAvailableDialog::notesArea() { return *scroller_; }

bool UpdateAvailableDialog::onKeyPress(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != 0 && modifiers != GDK_CONTROL_MASK) return false;
  auto adjustment = scroller_->get_vadjustment();
  const double page = adjustment->get_page_size();
  double target = adjustment->get_value();
  switch (event->keyval) {
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      target += page;
      break;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      target -= page;
      break;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      target += kArrowStepPx;
      break;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      target -= kArrowStepPx;
      break;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      target = adjustment->get_upper();
      break;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      target = adjustment->get_lower();
      break;
    default:
      return false;
  }
  // Clamped by the adjustment to the notes' extent.
  adjustment->set_value(std::min(target, adjustment->get_upper() - page));
  return true;
}

void UpdateAvailableDialog::_later() {
  // The dialog closes whether or not the store takes the version.
  detach(UpdateService::postpone(release_.version));
  // Last: closing destroys this dialog.
  if (context_.navigator != nullptr) context_.navigator->pop();
}

void UpdateAvailableDialog::_install() {
  // An address that is not a well-formed web address opens nothing; the
  // dialog closes all the same, as it does when no browser takes it. It
  // closes before the address is handed on, so that the alert of a browser
  // that did not take it stays.
  std::string url = release_.linuxUrl;
  if (context_.navigator != nullptr) context_.navigator->pop();
  // This dialog is gone now.
  detach(openInBrowser(std::move(url)));
}

void showUpdateAvailableDialog(ViewContext& context, const DesktopRelease& release) {
  if (context.navigator == nullptr) return;
  // Not waited for; a dialog still open when the navigator goes is no fault.
  context.navigator->showDialog(std::make_unique<UpdateAvailableDialog>(context, release))
      .then([](const Future<void>&) {});
}

}  // namespace sorvane
