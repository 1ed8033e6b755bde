// The settings screen: the signed-in account and its organization, the
// notification switches of every project and stream of that organization,
// the application's version with the state of the realtime connection, and
// signing out.
//
// A switch never moves on its own: a click sends the change, a small spinner
// stands in for the switch until the service answers, and only a confirmed
// change moves it. A second click while a change runs is ignored.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/revealer.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "core/subscription.h"
#include "models/organization.h"
#include "screens/settings/settings_full_width_button.h"
#include "screens/settings/settings_notif_project_row.h"
#include "screens/settings/settings_notif_row.h"
#include "screens/settings/settings_org_avatar.h"
#include "screens/settings/settings_status_dot.h"
#include "services/event_service.h"
#include "services/org_service.h"
#include "theme/palette.h"
#include "ui/page_skeleton.h"
#include "ui/view_context.h"

namespace sorvane {

class OrgProvider;
class RealtimeService;

class SettingsScreen : public Gtk::Box {
 public:
  // The dot of the connection line.
  static constexpr const char* kConnectedColor = palette::kSuccess;
  static constexpr const char* kNotConnectedColor = palette::kDanger;

  explicit SettingsScreen(ViewContext& context);
  ~SettingsScreen() override;
  SettingsScreen(const SettingsScreen&) = delete;
  SettingsScreen& operator=(const SettingsScreen&) = delete;

  // The page; the pull-to-refresh frame goes around it.
  Gtk::ScrolledWindow& scroller() { return page_.scroller(); }

  // (Re)loads the notification preferences; also what a pull does.
  Future<void> _loadAll();
  // `optOut` true opts out, false opts back in. Failures leave the switch
  // where it was and end the returned Future.
  Future<void> _toggleProject(std::string projectId, bool optOut);
  Future<void> _toggleStream(std::string projectId, std::string stream, bool optOut);
  void _toggleExpanded(const std::string& projectId);

  // What tests and assistive technology reach.
  [[nodiscard]] bool preferencesLoading() const { return _loading; }
  Gtk::Spinner& preferencesSpinner() { return prefsSpinner_; }
  Gtk::Label& emailLabel() { return email_; }
  Gtk::Label& localeLabel() { return locale_; }
  Gtk::Label& organizationName() { return orgName_; }
  Gtk::Widget& organizationSection() { return orgSection_; }
  // The visible one: alone without an organization, else beside the switch.
  Gtk::Button& manageAccountButton();
  Gtk::Button& changeOrganizationButton() { return *changeOrg_; }
  Gtk::Button& signOutButton() { return *signOut_; }
  detail::OrgAvatar* avatar() { return avatar_.get(); }
  Gtk::Widget& versionLine() { return versionRow_; }
  Gtk::Label& versionLabel() { return versionLabel_; }
  Gtk::Label& connectionLabel() { return connectionLabel_; }
  detail::StatusDot& connectionDot() { return dot_; }
  // The projects in the order shown, none while loading.
  [[nodiscard]] std::vector<std::string> shownProjects() const;
  detail::NotifProjectRow* projectRow(const std::string& projectId);
  // The stream section of a project; none when it has no streams.
  Gtk::Revealer* streamSection(const std::string& projectId);
  detail::NotifRow* streamRow(const std::string& projectId, const std::string& stream);

 private:
  // The widgets of one project's card.
  struct ProjectCard {
    std::string id;
    std::string name;
    detail::NotifProjectRow* row = nullptr;
    Gtk::Revealer* section = nullptr;
    std::vector<std::pair<std::string, detail::NotifRow*>> streams;
  };
  // One project as the cards show it: identifier, name and stream names.
  struct ShownProject {
    std::string id;
    std::string name;
    std::vector<std::string> streams;
    bool operator==(const ShownProject&) const = default;
  };

  void buildPage();
  void rebuild();
  void rebuildAccount();
  void rebuildPreferences();
  void rebuildConnection();
  [[nodiscard]] std::vector<ShownProject> projectsToShow() const;
  void buildCards(const std::vector<ShownProject>& projects);
  [[nodiscard]] std::optional<Organization> currentOrg() const;
  // One project's stream names, asked for as part of the load `turn`.
  Future<std::vector<std::string>> _streamNames(NewestWins::Turn turn, std::string orgId,
                                                std::string projectId);
  void _openAccountPage();
  void _changeOrganization();
  void _signOut();

  ViewContext& context_;
  std::shared_ptr<AuthService> auth_;
  std::shared_ptr<OrgProvider> orgs_;
  std::shared_ptr<RealtimeService> realtime_;

  std::shared_ptr<const OrgService> _orgService;
  std::shared_ptr<const EventService> _eventService;
  std::set<std::string> _optedOutProjects;
  // Stream keys: project identifier, "/", stream name.
  std::set<std::string> _optedOutStreams;
  std::map<std::string, std::vector<std::string>> _streamsByProject;
  bool _loading = true;
  std::set<std::string> _busyProjects;
  std::set<std::string> _busyStreams;
  std::set<std::string> _expandedProjects;
  std::string _version;

  // Pulling the page, F5 and Ctrl+R reload the preferences.
  PageSkeleton page_;
  Gtk::Box* column_ = nullptr;
  Gtk::Label title_;
  Gtk::Box accountBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label accountHeading_, email_, locale_;
  Gtk::Box orgSection_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box orgRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box avatarSlot_;
  std::unique_ptr<detail::OrgAvatar> avatar_;
  Gtk::Label orgLabel_, orgName_;
  detail::FullWidthButton* manageAlone_ = nullptr;
  detail::FullWidthButton* manageBeside_ = nullptr;
  detail::FullWidthButton* changeOrg_ = nullptr;
  Gtk::Label prefsHeading_;
  Gtk::Spinner prefsSpinner_;
  Gtk::Box projectsBox_{Gtk::ORIENTATION_VERTICAL};
  std::vector<ProjectCard> cards_;
  std::optional<std::vector<ShownProject>> shownProjects_;
  Gtk::Box versionRow_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label versionLabel_, connectionLabel_;
  detail::StatusDot dot_;
  detail::FullWidthButton* signOut_ = nullptr;

  Subscription authSubscription_;
  Subscription orgSubscription_;
  Subscription realtimeSubscription_;
  // A refresh overtakes the load before it: only the newest one lands.
  NewestWins loads_;
  // Last, so it goes first: nothing started here touches the screen after.
  RequestScope scope_;
};

}  // namespace sorvane
