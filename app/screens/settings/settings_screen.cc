/*
 * Builds the settings page once and afterwards refreshes it from state. Listeners on the session,
 * the organizations and the realtime connection call rebuild or rebuildConnection; the methods
 * that load or toggle change the sets of opted-out, busy and expanded items and then call rebuild
 * too. _loadAll fetches the opt-outs and the stream names of the projects, while a toggle sends
 * one change to the service and records it when it succeeds. After a wait, these coroutines check
 * a turn or a liveness token before they touch the screen.
 */
#include "screens/settings/settings_screen.h"

#include <gtkmm/separator.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "config.h"
#include "core/cancelled.h"
#include "core/debug.h"
#include "l10n/app_localizations.h"
#include "models/record_fields.h"
#include "open_in_browser.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/realtime_service.h"
#include "ui/bounded_label.h"
#include "ui/capped_column.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"
#include "widgets/org_project_switcher.h"
#include "widgets/sv_card.h"

namespace sorvane {

namespace {

constexpr int kMaxContentWidth = 640;
constexpr int kPageInset = 24;
constexpr unsigned kSectionDuration = 200;

// Names one stream of one project: 'p1/signups'.
std::string streamKey(const std::string& projectId, const std::string& stream) {
  // The opted-out and the busy streams are both stored under this key, so a lookup finds an entry
  // only if its key is built here too.
  std::string key = projectId;
  key += '/';
  key += stream;
  return key;
}

// The text, or "—" when it is missing; an empty text is shown as it is.
std::string orDash(const std::optional<std::string>& text) { return text.value_or("—"); }

}  // namespace

// ---- SettingsScreen

SettingsScreen::SettingsScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      auth_(context.auth),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      realtime_(context.realtime),
      _orgService(context.service<OrgService>()),
      _eventService(context.service<EventService>()),
      // The package version is part of this build, so it is known at once.
      _version(std::string(appVersion) + " (" + std::string(appBuildNumber) + ")"),
      page_({.onRefresh = [this] { return _loadAll(); },
             .maxContentWidth = kMaxContentWidth,
             .horizontalInset = kPageInset}) {
  useStyleSheet("settings", StyleLayer::theme);
  set_name("settings-screen");
  // rebuild uses widgets such as manageAlone_ that buildPage creates, so the page comes before the
  // listeners.
  buildPage();
  authSubscription_ = auth_->addListener([this] { rebuild(); });
  if (orgs_) orgSubscription_ = orgs_->addListener([this] { rebuild(); });
  if (realtime_) realtimeSubscription_ = realtime_->addListener([this] { rebuildConnection(); });
  rebuild();
  detach(_loadAll());
}

SettingsScreen::~SettingsScreen() = default;

// Creates the widgets that last as long as the screen and sets the texts that do not depend on
// data. What varies is filled in by the rebuild methods, and projectsBox_ stays empty until
// buildCards.
void SettingsScreen::buildPage() {
  const AppLocalizations& l10n = *context_.localizations;
  // Always scrollable, with a thumb that does not fade away.
  Gtk::ScrolledWindow& scroller = page_.useOwnScroller("settings-page");

  column_ = Gtk::manage(new CappedColumn(kMaxContentWidth));
  column_->set_halign(Gtk::ALIGN_START);
  column_->set_valign(Gtk::ALIGN_START);
  column_->set_margin_start(kPageInset);
  column_->set_margin_end(kPageInset);
  column_->set_margin_top(kPageInset);
  column_->set_margin_bottom(kPageInset);

  title_.set_text(l10n.settings());
  title_.set_xalign(0);
  styled(title_, "sv-settings-title");
  column_->pack_start(title_, false, false);

  // The account card.
  accountHeading_.set_text(l10n.account());
  accountHeading_.set_xalign(0);
  styled(accountHeading_, "sv-settings-heading");
  accountBox_.pack_start(accountHeading_, false, false);
  email_.set_name("settings-email");
  email_.set_xalign(0);
  email_.set_margin_top(8);
  styled(email_, "sv-settings-email");
  accountBox_.pack_start(email_, false, false);
  locale_.set_name("settings-locale");
  locale_.set_xalign(0);
  locale_.set_margin_top(4);
  styled(locale_, "sv-settings-note");
  accountBox_.pack_start(locale_, false, false);

  manageAlone_ = Gtk::manage(new detail::FullWidthButton(
      l10n.manageAccountOnWeb(), [this] { _openAccountPage(); },
      "assets/icons/link-external-01.svg"));
  manageAlone_->set_margin_top(16);
  // Left out of the show_all at the end, because rebuildAccount decides between this button and
  // orgSection_.
  manageAlone_->set_no_show_all(true);
  accountBox_.pack_start(*manageAlone_, false, false);

  orgSection_.set_margin_top(16);
  orgSection_.set_no_show_all(true);
  orgRow_.set_spacing(12);
  orgRow_.pack_start(avatarSlot_, false, false);
  auto* orgTexts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  orgTexts->set_valign(Gtk::ALIGN_CENTER);
  orgLabel_.set_text(l10n.organizationLabel());
  orgLabel_.set_xalign(0);
  styled(orgLabel_, "sv-settings-org-label");
  orgTexts->pack_start(orgLabel_, false, false);
  orgName_.set_name("settings-organization");
  orgName_.set_xalign(0);
  styled(orgName_, "sv-settings-org-name");
  orgTexts->pack_start(orgName_, false, false);
  orgRow_.pack_start(*orgTexts, true, true);
  orgSection_.pack_start(orgRow_, false, false);
  auto* orgButtons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  orgButtons->set_homogeneous(true);
  orgButtons->set_margin_top(12);
  manageBeside_ = Gtk::manage(new detail::FullWidthButton(
      l10n.manageAccountOnWeb(), [this] { _openAccountPage(); },
      "assets/icons/link-external-01.svg"));
  changeOrg_ = Gtk::manage(new detail::FullWidthButton(
      l10n.changeOrganization(), [this] { _changeOrganization(); }, std::nullopt));
  orgButtons->pack_start(*manageBeside_, true, true);
  orgButtons->pack_start(*changeOrg_, true, true);
  orgSection_.pack_start(*orgButtons, false, false);
  // Shown or hidden as a whole, so its parts are shown here once.
  for (Gtk::Widget* part : orgSection_.get_children()) part->show_all();
  accountBox_.pack_start(orgSection_, false, false);

  auto* accountCard = Gtk::manage(new SvCard(accountBox_, 20));
  accountCard->set_margin_top(20);
  column_->pack_start(*accountCard, false, false);

  // The notification preferences.
  prefsHeading_.set_text(l10n.notificationPreferences());
  prefsHeading_.set_xalign(0);
  prefsHeading_.set_margin_top(16);
  styled(prefsHeading_, "sv-settings-heading");
  column_->pack_start(prefsHeading_, false, false);
  prefsSpinner_.set_name("settings-preferences-spinner");
  prefsSpinner_.set_size_request(24, 24);
  prefsSpinner_.set_halign(Gtk::ALIGN_CENTER);
  prefsSpinner_.set_margin_top(8);
  prefsSpinner_.set_no_show_all(true);
  column_->pack_start(prefsSpinner_, false, false);
  projectsBox_.set_spacing(12);
  projectsBox_.set_margin_top(8);
  projectsBox_.set_no_show_all(true);
  column_->pack_start(projectsBox_, false, false);

  // The version and the connection.
  versionRow_.set_spacing(6);
  versionRow_.set_margin_top(16);
  versionRow_.set_no_show_all(true);
  versionLabel_.set_name("settings-version");
  styled(versionLabel_, "sv-settings-note");
  connectionLabel_.set_name("settings-connection");
  styled(connectionLabel_, "sv-settings-note");
  versionRow_.pack_start(versionLabel_, false, false);
  versionRow_.pack_start(dot_, false, false);
  versionRow_.pack_start(connectionLabel_, false, false);
  // show_all skips this row and everything in it, so its parts are shown one by one.
  versionLabel_.show();
  dot_.show();
  connectionLabel_.show();
  column_->pack_start(versionRow_, false, false);

  signOut_ = Gtk::manage(new detail::FullWidthButton(
      l10n.signOut(), [this] { _signOut(); }, "assets/icons/log-out-01.svg"));
  signOut_->set_name("settings-sign-out");
  signOut_->set_margin_top(24);
  column_->pack_start(*signOut_, false, false);

  scroller.add(*column_);
  // GTK wraps a child that cannot scroll by itself in a viewport, which could draw its own frame
  // around the page.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller.get_child())) {
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  }
  pack_start(page_, true, true);
  show_all();
  // Its own spinner is for what it loads inside: the page always shows.
  page_.show(PageState::content);
}

std::optional<Organization> SettingsScreen::currentOrg() const {
  return orgs_ ? orgs_->currentOrg() : std::nullopt;
}

void SettingsScreen::rebuild() {
  rebuildAccount();
  rebuildPreferences();
  rebuildConnection();
}

void SettingsScreen::rebuildAccount() {
  const AppLocalizations& l10n = *context_.localizations;
  const auto& user = auth_->user();
  const auto member = [&](const char* key) {
    return user ? fields::textOrNone(*user, key) : std::nullopt;
  };
  setOneLine(email_, member("email").value_or(""));
  setOneLine(locale_, l10n.localeLine(orDash(member("locale"))));

  const auto org = currentOrg();
  manageAlone_->set_visible(!org);
  orgSection_.set_visible(org.has_value());
  if (!org) return;
  setOneLine(orgName_, orDash(org->name()));
  std::optional<std::string> picture = org->profilePictureUrl();
  // An empty address counts as none, so a change between the two does not replace the avatar.
  if (picture && picture->empty()) picture.reset();
  // rebuild runs often and a new avatar fetches its picture again, so it is replaced only when the
  // address differs.
  if (!avatar_ || avatar_->profilePictureUrl() != picture) {
    if (avatar_) avatarSlot_.remove(*avatar_);
    avatar_ = std::make_unique<detail::OrgAvatar>(picture);
    avatarSlot_.pack_start(*avatar_, false, false);
    avatar_->show();
  }
}

// Collects what the cards are built from: ids, names and streams, but not the switch positions.
// rebuildPreferences compares the result with the last one to decide whether the cards need
// building again.
std::vector<SettingsScreen::ShownProject> SettingsScreen::projectsToShow() const {
  std::vector<ShownProject> shown;
  const auto org = currentOrg();
  if (!org) return shown;
  for (const Project& project : org->projects()) {
    ShownProject entry;
    entry.id = project.id().value_or("");
    entry.name = project.name().value_or(entry.id);
    // A project whose streams are not known yet gets an empty list, and so a card without a
    // section.
    if (const auto streams = _streamsByProject.find(entry.id); streams != _streamsByProject.end()) {
      entry.streams = streams->second;
    }
    shown.push_back(std::move(entry));
  }
  return shown;
}

// Replaces the whole set of cards but leaves their rows unconfigured; rebuildPreferences calls
// configure right after, which also sets the names.
void SettingsScreen::buildCards(const std::vector<ShownProject>& projects) {
  // Managed children go with their removal.
  for (Gtk::Widget* child : projectsBox_.get_children()) projectsBox_.remove(*child);
  // The cards hold plain pointers to the rows just removed, so they must go before anyone looks
  // one up.
  cards_.clear();
  for (const auto& project : projects) {
    ProjectCard card;
    card.id = project.id;
    card.name = project.name;
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    styled(*box, "sv-notif-card");
    card.row = Gtk::manage(new detail::NotifProjectRow());
    box->pack_start(*card.row, false, false);
    if (!project.streams.empty()) {
      card.section = Gtk::manage(new Gtk::Revealer());
      card.section->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
      card.section->set_transition_duration(kSectionDuration);
      // Open at once when the project was open before a reload.
      card.section->set_reveal_child(_expandedProjects.contains(project.id));
      auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
      list->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);
      for (const auto& stream : project.streams) {
        auto* row = Gtk::manage(new detail::NotifRow());
        list->pack_start(*row, false, false);
        card.streams.emplace_back(stream, row);
      }
      card.section->add(*list);
      box->pack_start(*card.section, false, false);
    }
    box->show_all();
    projectsBox_.pack_start(*box, false, false);
    cards_.push_back(std::move(card));
  }
}

// Brings the preferences in line with the state in two steps: cards are built anew only if the
// projects or streams differ, then each row is configured with its current switch, busy and open
// state.
void SettingsScreen::rebuildPreferences() {
  prefsSpinner_.set_visible(_loading);
  projectsBox_.set_visible(!_loading);
  if (_loading) {
    prefsSpinner_.start();
    return;
  }
  prefsSpinner_.stop();
  auto projects = projectsToShow();
  // Keeping the cards when the projects are the same lets a section slide open instead of being
  // replaced by new widgets. shownProjects_ is unset until the first build, so an empty list still
  // counts as a difference then.
  if (!shownProjects_ || *shownProjects_ != projects) {
    buildCards(projects);
    shownProjects_ = std::move(projects);
  }
  for (auto& card : cards_) {
    // Copied, because the callbacks below keep it and must not depend on a card that buildCards
    // may drop.
    const std::string id = card.id;
    const bool enabled = !_optedOutProjects.contains(id);
    const bool expanded = _expandedProjects.contains(id);
    std::function<void()> onExpand;
    if (!card.streams.empty()) onExpand = [this, id] { _toggleExpanded(id); };
    // onToggle passes the present position as the wish to opt out: an enabled project (true) is
    // opted out, a disabled one (false) is opted in.
    card.row->configure({.name = card.name,
                         .enabled = enabled,
                         .busy = _busyProjects.contains(id),
                         .expanded = expanded,
                         .onToggle = [this, id, enabled] { detach(_toggleProject(id, enabled)); },
                         .onExpand = std::move(onExpand)});
    if (card.section != nullptr) card.section->set_reveal_child(expanded);
    for (auto& [stream, row] : card.streams) {
      const std::string key = streamKey(id, stream);
      const bool streamEnabled = !_optedOutStreams.contains(key);
      // A stream of an opted-out project still shows its own position but is disabled; its opt-out
      // is kept apart from the project's.
      row->configure({.label = stream,
                      .enabled = streamEnabled,
                      .busy = _busyStreams.contains(key),
                      .disabled = !enabled,
                      .onToggle = [this, id, name = stream, streamEnabled] {
                        detach(_toggleStream(id, name, streamEnabled));
                      }});
    }
  }
}

void SettingsScreen::rebuildConnection() {
  const AppLocalizations& l10n = *context_.localizations;
  versionRow_.set_visible(!_version.empty());
  versionLabel_.set_text(l10n.versionLine(_version));
  const bool connected = realtime_ && realtime_->status() == RealtimeStatus::connected;
  dot_.setColor(connected ? kConnectedColor : kNotConnectedColor);
  connectionLabel_.set_text(connected ? l10n.connectedToServer() : l10n.notConnectedToServer());
}

// Runs at the start and on each refresh of the page. It reads the opt-outs first, then the streams
// of the projects side by side, and ends the spinner when both are there. A newer call takes over
// from an older one.
Future<void> SettingsScreen::_loadAll() {
  const NewestWins::Turn turn = loads_.begin();
  _loading = true;
  rebuild();
  try {
    // The organization is read once here; the requests then use matching ids even if the user
    // switches in the meantime.
    const auto org = currentOrg();
    const std::string orgId = (org ? org->id() : std::nullopt).value_or("");
    std::vector<std::string> projectIds;
    if (org) {
      for (const Project& project : org->projects()) {
        projectIds.push_back(project.id().value_or(""));
      }
    }
    auto read = _orgService->fetchOptOuts(orgId, turn.cancellable());
    const OptOutData optOuts = co_await read;
    // A replaced load leaves _loading alone, because the newer one still needs the spinner and
    // clears it.
    if (!turn) co_return;
    _optedOutProjects = {optOuts.optedOutProjectIds().begin(), optOuts.optedOutProjectIds().end()};
    _optedOutStreams.clear();
    for (const auto& stream : optOuts.optedOutStreams()) {
      _optedOutStreams.insert(streamKey(stream.projectId, stream.stream));
    }

    // Every project's list at once; a failed one is empty and spoils no other.
    std::vector<Future<std::vector<std::string>>> lists;
    lists.reserve(projectIds.size());
    for (const auto& projectId : projectIds) lists.push_back(_streamNames(turn, orgId, projectId));
    auto all = whenAll(std::move(lists));
    const std::vector<std::vector<std::string>> names = co_await all;
    if (!turn) co_return;
    std::map<std::string, std::vector<std::string>> byProject;
    // names follows the order of projectIds, so index i pairs them. For ['p1', 'p2'] and
    // [['signups'], []] the map gets p1 with one stream and p2 with none; a repeated id keeps its
    // first list.
    for (std::size_t i = 0; i < projectIds.size(); ++i) byProject.emplace(projectIds[i], names[i]);
    _streamsByProject = std::move(byProject);
    _loading = false;
    rebuild();
  } catch (const std::exception& e) {
    // A failure of a replaced load is not logged and must not end the spinner of the newer one.
    if (!turn) co_return;
    // The switches keep the positions known before; nothing is shown.
    debugPrint(std::string("Failed to load notification preferences: ") + e.what());
    _loading = false;
    rebuild();
  }
}

// Takes its arguments by value, since a coroutine may go on after the caller's strings are gone.
// On an exception from the request it returns an empty list instead of throwing, so _loadAll still
// gets the other projects' names.
Future<std::vector<std::string>> SettingsScreen::_streamNames(NewestWins::Turn turn,
                                                              std::string orgId,
                                                              std::string projectId) {
  std::vector<std::string> names;
  // Projects without an id were collected as '', and with no organization orgId is '' too; neither
  // leads to a request.
  if (orgId.empty() || projectId.empty()) co_return names;
  try {
    auto pending =
        _eventService->getStreams(OrgProvider::queryFor(orgId, projectId), turn.cancellable());
    const std::vector<StreamModel> streams = co_await pending;
    for (const auto& stream : streams) {
      // A nameless stream could be neither shown nor switched.
      if (!stream.name().empty()) names.push_back(stream.name());
    }
  } catch (const Cancelled&) {
    names.clear();
  } catch (const std::exception& e) {
    names.clear();
    debugPrint(std::string("Failed to load the streams of a project: ") + e.what());
  }
  co_return names;
}

// Sends one change for a project and records it when the service has accepted it, so the switch
// moves only then and a failure leaves _optedOutProjects as it was. While the request runs, the id
// stays in _busyProjects: the row shows busy and a second toggle returns at once.
Future<void> SettingsScreen::_toggleProject(std::string projectId, bool optOut) {
  if (_busyProjects.contains(projectId)) co_return;
  const LivenessToken alive = scope_.token();
  _busyProjects.insert(projectId);
  rebuild();
  std::exception_ptr failure;
  try {
    auto change = optOut ? _orgService->optOutProject(projectId, scope_.cancellable())
                         : _orgService->optInProject(projectId, scope_.cancellable());
    co_await change;
    if (alive) {
      if (optOut) {
        _optedOutProjects.insert(projectId);
      } else {
        _optedOutProjects.erase(projectId);
      }
    }
  } catch (...) {
    // Kept for later, so that success and failure share the clean-up below.
    failure = std::current_exception();
  }
  // An answer after the screen has gone is dropped, failure and all.
  if (!alive) co_return;
  // Must come before the rethrow: an id left here would make each later toggle of the project
  // return at once.
  _busyProjects.erase(projectId);
  rebuild();
  // Not shown to the user; whoever started the change reports it.
  if (failure) std::rethrow_exception(failure);
}

// Follows the same steps as _toggleProject, but with 'project/stream' as the key, so two streams
// of one project can change at the same time.
Future<void> SettingsScreen::_toggleStream(std::string projectId, std::string stream, bool optOut) {
  const std::string key = streamKey(projectId, stream);
  if (_busyStreams.contains(key)) co_return;
  const LivenessToken alive = scope_.token();
  _busyStreams.insert(key);
  rebuild();
  std::exception_ptr failure;
  try {
    auto change = optOut ? _orgService->optOutStream(projectId, stream, scope_.cancellable())
                         : _orgService->optInStream(projectId, stream, scope_.cancellable());
    co_await change;
    if (alive) {
      if (optOut) {
        _optedOutStreams.insert(key);
      } else {
        _optedOutStreams.erase(key);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  _busyStreams.erase(key);
  rebuild();
  if (failure) std::rethrow_exception(failure);
}

void SettingsScreen::_toggleExpanded(const std::string& projectId) {
  // erase returns how many ids it removed: 1 closes an open project, and 0 means it was closed and
  // is now added.
  if (!_expandedProjects.erase(projectId)) _expandedProjects.insert(projectId);
  rebuild();
}

void SettingsScreen::_openAccountPage() { detach(openInBrowser(prodSiteUrl("/my/account"))); }

void SettingsScreen::_changeOrganization() {
  // The button sits in the section shown only with a current organization, and that needs a
  // provider, so orgProvider is set when it is clicked.
  detach(openOrgSwitchDialog(context_, context_.orgProvider()));
}

void SettingsScreen::_signOut() {
  // At once and without waiting: the shell follows the session to sign-in,
  // whatever the service or the secure store answer meanwhile.
  detach(auth_->logout());
}

// Picks the button of the layout in use, by the flag rebuildAccount set last.
Gtk::Button& SettingsScreen::manageAccountButton() {
  return orgSection_.get_visible() ? *manageBeside_ : *manageAlone_;
}

// Gives the ids in card order. During a load the cards may still exist but are hidden, so the list
// is empty.
std::vector<std::string> SettingsScreen::shownProjects() const {
  std::vector<std::string> ids;
  if (_loading) return ids;
  for (const auto& card : cards_) ids.push_back(card.id);
  return ids;
}

// Null for an unknown id. The row goes away with the next buildCards, so the pointer must not be
// kept across a rebuild.
detail::NotifProjectRow* SettingsScreen::projectRow(const std::string& projectId) {
  for (auto& card : cards_) {
    if (card.id == projectId) return card.row;
  }
  return nullptr;
}

// Null has two causes: no card with this id, or a card without streams.
Gtk::Revealer* SettingsScreen::streamSection(const std::string& projectId) {
  for (auto& card : cards_) {
    if (card.id == projectId) return card.section;
  }
  return nullptr;
}

// Needs both names to match, since different projects may have streams of the same name.
detail::NotifRow* SettingsScreen::streamRow(const std::string& projectId,
                                            const std::string& stream) {
  for (auto& card : cards_) {
    if (card.id != projectId) continue;
    for (auto& [name, row] : card.streams) {
      if (name == stream) return row;
    }
  }
  return nullptr;
}

}  // namespace sorvane
