/*
 * Shows one user in a panel with a header, a body and loading and error states, all driven by its
 * UserDetailModel. User actions go to the model through small coroutine wrappers, and the model's
 * notifications come back to rebuild(), which sets the title, body and visible state from scratch.
 * The host hears of back, close and an opened event through the callbacks in its config.
 */
#include "screens/users/user_detail_panel.h"

#include <atkmm/object.h>

#include <utility>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/users/user_panel_style.h"
#include "services/auth_service.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/widget_style.h"
#include "widgets/content_refresh_indicator.h"

namespace sorvane {

// The query is handed to the model as a function, so each request uses the organization current
// when it starts, not the one at construction.
UserDetailPanel::UserDetailPanel(ViewContext& context, Config config)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      config_(std::move(config)),
      errorIcon_(platform().asset("assets/icons/alert-circle.svg"), 24, palette::kMutedGrey),
      body_(context),
      states_({.onRefresh = [this] { return _load(); },
               .maxContentWidth = 520,
               .horizontalInset = 0,
               .fadeMilliseconds = 200}),
      model_(context.service<UserService>(), context.service<EventService>(),
             [this] { return query(); }) {
  detail::installUserPanelStyle();
  const AppLocalizations& l10n = *context_.localizations;
  set_name("user-detail-panel");
  set_can_focus(true);
  styled(*this, "sv-user-panel");

  header_.set_size_request(-1, 52);
  styled(header_, "sv-user-panel-header");
  title_.set_name("user-panel-title");
  title_.set_xalign(0);
  title_.set_valign(Gtk::ALIGN_CENTER);
  title_.set_margin_start(20);
  title_.set_margin_end(12);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  // With ellipsizing on, this gives the title a minimum width of about one character, so a long
  // name is cut short instead of widening the panel.
  title_.set_width_chars(1);
  styled(title_, "sv-user-panel-title");
  header_.pack_start(title_, true, true);
  back_ = std::make_unique<detail::PanelHeaderButton>("assets/icons/arrow-narrow-left.svg",
                                                      l10n.a11yBack(), [this] {
                                                        // The callback runs from a local copy, which stays
                                                        // alive even if the host destroys the panel, and
                                                        // config_ with it, during the call. Close and event
                                                        // taps do the same.
                                                        const auto back = config_.onBack;
                                                        if (back) back();
                                                      });
  back_->set_name("user-panel-back");
  header_.pack_start(*back_, false, false);
  close_ = std::make_unique<detail::PanelHeaderButton>("assets/icons/x-close.svg", l10n.a11yClose(),
                                                       [this] {
                                                         const auto close = config_.onClose;
                                                         if (close) close();
                                                       });
  close_->set_name("user-panel-close");
  close_->set_margin_start(4);
  close_->set_margin_end(20);
  header_.pack_start(*close_, false, false);
  pack_start(header_, false, false);

  errorColumn_.set_halign(Gtk::ALIGN_CENTER);
  errorColumn_.set_valign(Gtk::ALIGN_CENTER);
  errorColumn_.set_margin_start(24);
  errorColumn_.set_margin_end(24);
  errorIcon_.set_halign(Gtk::ALIGN_CENTER);
  errorColumn_.pack_start(errorIcon_, false, false);
  errorText_.set_name("user-panel-error");
  errorText_.set_justify(Gtk::JUSTIFY_CENTER);
  // Keeps the show_all() below from revealing the still empty label; rebuild() decides when it is
  // visible.
  errorText_.set_no_show_all(true);
  errorText_.set_selectable(true);
  styled(errorText_, "sv-user-panel-error");
  errorColumn_.pack_start(errorText_, false, false);
  states_.set_vexpand(true);
  // The failure is final here: no retry, only the host's close and back.
  states_.setPage(PageState::error, errorColumn_);
  states_.setContent(body_);
  pack_start(states_, true, true);

  keys_ = std::make_unique<detail::PanelRefreshKeys>(*this, [this] {
    // The panel is on top: the feed behind it is left alone.
    if (model_.user()) states_.contentRefresh()->refresh();
    return true;
  });
  show_all();
  // The order matters: listening first lets the notification from show() draw the loading state,
  // and show() sets the key and the loading flag before _load() starts, as the fetch reads the key
  // and doesn't raise the flag itself.
  follows_ = model_.addListener([this] { rebuild(); });
  model_.show(config_.userUuid);
  detach(_load());
}

UserDetailPanel::~UserDetailPanel() = default;

// The panel can hold focus itself, so the base class's Tab handling is passed on as a callback
// instead of being called directly.
bool UserDetailPanel::on_focus(Gtk::DirectionType direction) {
  return focusChildrenOnly(*this, [&] { return Gtk::Box::on_focus(direction); });
}

// Empty when the context has no provider function or the function returns null.
std::string UserDetailPanel::query() const {
  auto orgs = context_.orgProvider ? context_.orgProvider() : nullptr;
  return orgs ? orgs->queryParams() : std::string();
}

// Runs on each model notification, so it must cope with every mix of user, loading and error.
// Until a user has arrived the title is the identifier the panel was opened with.
void UserDetailPanel::rebuild() {
  const std::optional<AppUserModel>& user = model_.user();
  setOneLine(title_, user ? user->displayName() : config_.userUuid);
  // A user on hand wins over the other two states, so a refresh that is running or has failed
  // leaves the content in place. Without one, the first fetch shows loading, and its failure,
  // which clears the flag, shows the error.
  const PageState state = user               ? PageState::content
                          : model_.loading() ? PageState::loading
                                             : PageState::error;
  // Without a user the body isn't configured and keeps what it last had, as the loading or error
  // page is shown instead.
  if (user) {
    body_.configure(
        {.user = *user,
         .streams = model_.streams(),
         .hasMore = model_.hasMore(),
         .loadingMore = model_.loadingMore(),
         .onLoadMore = [this] { detach(_loadMoreEvents()); },
         .selectedStream = model_.selectedStream(),
         .onSelectStream =
             [this](const std::optional<std::string>& stream) { detach(_selectStream(stream)); },
         .onEventTap =
             [this](const EventModel& event) {
               const auto open = config_.onOpenEvent;
               if (open) open(event);
             },
         .eventsVersion = model_.eventsVersion(),
         .eventsLeftOut = model_.eventsLeftOut()},
        model_.events());
  }
  const std::optional<std::string>& error = model_.error();
  if (error) setBoundedText(errorText_, *error, 6);
  errorText_.set_visible(error.has_value());
  states_.show(state);
  // Comes last, since the steps above may have hidden or replaced the widget that had the focus.
  detail::refocusIfLost(*this);
}

// Serves both the first load, which is detached, and the refresh, which gets the future and can
// tell when the fetch has ended.
Future<void> UserDetailPanel::_load() { return model_.fetchUserThenEvents(); }

// Takes the stream by value and moves it on, so the request owns its text even if the row that was
// tapped is rebuilt while it runs.
Future<void> UserDetailPanel::_selectStream(std::optional<std::string> stream) {
  return model_.selectStream(std::move(stream));
}

Future<void> UserDetailPanel::_loadMoreEvents() { return model_.loadMore(); }

}  // namespace sorvane
