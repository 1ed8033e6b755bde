#include "widgets/selector_dialog.h"

#include <gtkmm/adjustment.h>

#include <exception>
#include <utility>

#include "providers/org_provider.h"
#include "ui/navigator.h"

namespace sorvane::detail {

namespace {

void closeIfTopmost(ViewContext& context, const Gtk::Widget& dialog) {
  if (context.navigator != nullptr && context.navigator->isTopmost(dialog)) {
    context.navigator->pop();
  }
}

}  // namespace

SelectorDialog::SelectorDialog(ViewContext& context, const std::string& title,
                               std::shared_ptr<OrgProvider> orgs)
    : WorkspaceModalShell(context, title), orgs_(std::move(orgs)) {
  // Only the rows scroll, when the window is too low for all of them; the
  // heading and the links stay in view.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.set_shadow_type(Gtk::SHADOW_NONE);
  scroller_.set_propagate_natural_height(true);
  scroller_.add(options_);
  // A row reached with the keyboard is scrolled into view.
  options_.set_focus_vadjustment(scroller_.get_vadjustment());
}

void SelectorDialog::optionsAdded() {
  focus_.setRows(std::move(focusable_));
  focusable_.clear();
  if (selectedRow_ != nullptr) focus_.setCurrent(selectedKey_);
}

void SelectorDialog::startSwitch(std::string orgId, std::string projectId) {
  _switching = true;
  detach(runSwitch(orgs_, std::move(orgId), std::move(projectId)));
}

void SelectorDialog::addOption(Gtk::Widget& row, bool selected) {
  options_.pack_start(row, false, false);
  // The rows are told apart by their place: the dialog never rebuilds them.
  focusable_.push_back({&row, std::to_string(focusable_.size())});
  if (selected && selectedRow_ == nullptr) {
    selectedRow_ = &row;
    selectedKey_ = focusable_.back().key;
  }
}

Future<void> SelectorDialog::runSwitch(std::shared_ptr<OrgProvider> orgs, std::string orgId,
                                       std::string projectId) {
  const LivenessToken alive = scope_.token();
  std::exception_ptr failure;
  try {
    co_await orgs->switchTo(std::move(orgId), std::move(projectId));
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive) {
    _switching = false;
    if (!failure) closeIfTopmost(context_, *this);
  }
  if (failure) std::rethrow_exception(failure);
}

}  // namespace sorvane::detail
