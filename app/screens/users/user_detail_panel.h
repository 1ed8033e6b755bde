// The user panel beside the events feed: the user named by `userUuid`,
// fetched when the panel starts, with back and close in its header. It shows
// a spinner until the user arrives, and the failure's text when that fetch
// fails; pulling the detail down (or F5, Ctrl+R) loads it again. The panel
// shows the UserDetailModel it owns.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/subscription.h"
#include "models/app_user_model.h"
#include "models/event_model.h"
#include "screens/users/panel_header_button.h"
#include "screens/users/panel_refresh_keys.h"
#include "screens/users/user_detail.h"
#include "screens/users/user_detail_model.h"
#include "ui/page_skeleton.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"

namespace sorvane {

class ContentRefreshIndicator;

class UserDetailPanel : public Gtk::Box {
 public:
  struct Config {
    std::string userUuid;
    std::function<void()> onClose;
    std::function<void()> onBack;
    std::function<void(const EventModel&)> onOpenEvent;
  };

  UserDetailPanel(ViewContext& context, Config config);
  ~UserDetailPanel() override;
  UserDetailPanel(const UserDetailPanel&) = delete;
  UserDetailPanel& operator=(const UserDetailPanel&) = delete;

  // The panel holds the focus for its keys, but Tab goes on into it.
  bool on_focus(Gtk::DirectionType direction) override;

  Future<void> _load();
  Future<void> _selectStream(std::optional<std::string> stream);
  Future<void> _loadMoreEvents();

  // What tests and assistive technology reach.
  [[nodiscard]] const std::string& userUuid() const { return config_.userUuid; }
  [[nodiscard]] const UserDetailModel& model() const { return model_; }
  [[nodiscard]] const std::optional<AppUserModel>& user() const { return model_.user(); }
  [[nodiscard]] const std::vector<EventModel>& events() const { return model_.events(); }
  [[nodiscard]] bool loading() const { return model_.loading(); }
  [[nodiscard]] bool loadingMore() const { return model_.loadingMore(); }
  [[nodiscard]] const std::optional<std::string>& selectedStream() const {
    return model_.selectedStream();
  }
  // Loading, error or content.
  [[nodiscard]] PageState state() const { return states_.state(); }
  Gtk::Label& titleLabel() { return title_; }
  Gtk::Label& errorLabel() { return errorText_; }
  detail::PressableBox& backButton() { return *back_; }
  detail::PressableBox& closeButton() { return *close_; }
  detail::UserDetail& body() { return body_; }
  ContentRefreshIndicator& refreshIndicator() { return *states_.contentRefresh(); }

 private:
  void rebuild();
  [[nodiscard]] std::string query() const;

  ViewContext& context_;
  Config config_;

  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  std::unique_ptr<detail::PanelHeaderButton> back_;
  std::unique_ptr<detail::PanelHeaderButton> close_;
  Gtk::Box errorColumn_{Gtk::ORIENTATION_VERTICAL, 8};
  TintedIcon errorIcon_;
  Gtk::Label errorText_;
  detail::UserDetail body_;
  PageSkeleton states_;
  std::unique_ptr<detail::PanelRefreshKeys> keys_;
  // Last, so they go first: nothing started here touches the panel after.
  UserDetailModel model_;
  Subscription follows_;
};

}  // namespace sorvane
