/*
 * Asks for confirmation in a dialog and returns the answer through a coroutine. The dialog and
 * confirmDeletion() share one heap-allocated bool, because the dialog is destroyed on closing,
 * before the answer is read. It starts as false and only the Delete button sets it to true, so
 * closing the dialog in another way counts as a refusal.
 */
#include "widgets/delete_confirmation.h"

#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <utility>

#include "l10n/app_localizations.h"
#include "ui/alert_dialog.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"

namespace sorvane {

namespace {

class DeleteConfirmation : public AlertDialog {
 public:
  DeleteConfirmation(Navigator& navigator, const AppLocalizations& l10n, const std::string& title,
                     const std::string& message, std::shared_ptr<bool> answer)
      : AlertDialog(title), navigator_(navigator), answer_(std::move(answer)) {
    set_name("delete-confirmation");
    message_.set_text(message);
    message_.set_xalign(0);
    message_.set_line_wrap(true);
    message_.set_max_width_chars(48);
    message_.set_name("delete-message");
    message_.get_style_context()->add_class("sv-delete-message");
    content().pack_start(message_, false, false);

    cancel_.set_label(l10n.cancel());
    cancel_.set_name("cancel");
    cancel_.get_style_context()->add_class("flat");
    cancel_.signal_clicked().connect([this] { choose(false); });
    addAction(cancel_);
    delete_.set_label(l10n.delete_());
    delete_.set_name("delete");
    delete_.get_style_context()->add_class("flat");
    delete_.get_style_context()->add_class("sv-delete-action");
    delete_.signal_clicked().connect([this] { choose(true); });
    addAction(delete_);
    setInitialAction(cancel_);
    show_all();
  }

 private:
  // The answer has to be stored before the pop, since closing the dialog is what lets
  // confirmDeletion() go on and read it.
  void choose(bool value) {
    *answer_ = value;
    // Last: closing destroys this dialog.
    navigator_.pop();
  }

  Navigator& navigator_;
  std::shared_ptr<bool> answer_;
  Gtk::Label message_;
  Gtk::Button cancel_;
  Gtk::Button delete_;
};

}  // namespace

Future<bool> confirmDeletion(ViewContext& context, std::string title, std::string message) {
  // Without a navigator nothing can be asked, and the result is a refusal, so the caller does not
  // delete unconfirmed.
  if (context.navigator == nullptr) co_return false;
  useStyleSheet("delete_confirmation");
  auto answer = std::make_shared<bool>(false);
  // If this await throws, the exception passes to the caller and no answer is returned.
  co_await context.navigator->showDialog(std::make_unique<DeleteConfirmation>(
      *context.navigator, *context.localizations, title, message, answer));
  co_return *answer;
}

}  // namespace sorvane
