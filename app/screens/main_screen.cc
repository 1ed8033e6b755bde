/*
 * Frames the application: a top bar, a sidebar with an entry per section, and a content area that
 * holds one section's screen at a time. Clicks, section keys, changes of organization or project
 * and hand-overs of a stream or event all set _section, _stream and _event and then call
 * rebuild(). That marks the active entry, adds or removes the switcher and replaces the screen
 * only when the section or the selected project differs from what was built. The sidebar must
 * exist before the first rebuild(), which goes through its entries.
 */
#include "screens/main_screen.h"

#include <glibmm/main.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/events/events_screen.h"
#include "screens/metrics_screen.h"
#include "screens/settings/settings_screen.h"
#include "screens/users/users_screen.h"
#include "theme/theme.h"
#include "ui/asset_picture.h"
#include "ui/style_sheet.h"
#include "ui/window_drag.h"
#include "widgets/org_project_switcher.h"

namespace sorvane {

namespace {

Gtk::Separator* divider(Gtk::Orientation orientation) {
  auto* line = Gtk::manage(new Gtk::Separator(orientation));
  line->get_style_context()->add_class("sv-main-divider");
  return line;
}

// The names go into widget names and action targets, and selectSectionByKey() compares them, so
// they have to be distinct.
const char* sectionName(MainScreen::Section section) {
  switch (section) {
    case MainScreen::Section::dashboard:
      return "dashboard";
    case MainScreen::Section::events:
      return "events";
    case MainScreen::Section::users:
      return "users";
    case MainScreen::Section::metrics:
      return "metrics";
    case MainScreen::Section::settings:
      return "settings";
  }
  return "";
}

// The order decides the digits of the section keys: the dashboard gets 1 and the settings get 5.
// It follows the order of the sidebar.
constexpr MainScreen::Section kSections[] = {
    MainScreen::Section::dashboard, MainScreen::Section::events, MainScreen::Section::users,
    MainScreen::Section::metrics, MainScreen::Section::settings};

// Whether a modal dialog over the window has the keyboard (and the pointer):
// the page beneath it stays as it is.
bool dialogHoldsKeyboard(Gtk::Widget& page) {
  GtkWidget* grab = gtk_grab_get_current();
  GtkWidget* self = GTK_WIDGET(page.gobj());
  // A grab by the page itself or by a widget inside it does not count, so the section keys stay
  // usable then.
  return grab != nullptr && grab != self && gtk_widget_is_ancestor(grab, self) == FALSE;
}

}  // namespace

MainScreen::TopBar::TopBar() {
  set_name("main-top-bar");
  get_style_context()->add_class("sv-top-bar");
  set_size_request(-1, 70);
  auto* logo = Gtk::manage(new AssetPicture(platform().asset("assets/logo-title-34.png"), 34));
  logo->set_halign(Gtk::ALIGN_CENTER);
  logo->set_valign(Gtk::ALIGN_CENTER);
  logo->get_accessible()->set_name("Sorvane");
  add(*logo);
}

bool MainScreen::TopBar::on_button_press_event(GdkEventButton* event) {
  return moveWindowOnPress(*event);
}

// The context has to supply an organization provider, as orgs_ is used here without a test.
// _onSelectionChanged() is called once by hand to record the starting selection and to pick up a
// hand-over that is already waiting.
MainScreen::MainScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), context_(context), orgs_(context.orgProvider()) {
  useStyleSheet("main_screen");
  set_name("main-screen");
  get_style_context()->add_class("sv-white");
  pack_start(topBar_, false, false);
  pack_start(*divider(Gtk::ORIENTATION_HORIZONTAL), false, false);
  pack_start(body_, true, true);

  _Sidebar();
  body_.pack_start(sidebar_, false, false);
  body_.pack_start(*divider(Gtk::ORIENTATION_VERTICAL), false, false);
  contentArea_.set_name("main-content");
  contentArea_.get_style_context()->add_class("sv-content-area");
  body_.pack_start(contentArea_, true, true);

  orgSubscription_ = orgs_->addListener([this] { _onSelectionChanged(); });
  _onSelectionChanged();
  show_all();
  addSectionKeys();
}

MainScreen::~MainScreen() = default;

// Joins both ids into one text for comparing: organization "7" without a project gives "7|null",
// so choosing a project changes the key even within the same organization.
std::string MainScreen::selectionKey(const OrgProvider& orgs) {
  return orgs.currentOrgId().value_or("null") + "|" + orgs.currentProjectId().value_or("null");
}

Gtk::Button& MainScreen::_NavItem(const std::string& iconPath, const std::string& label,
                                  Section section) {
  auto* item = Gtk::manage(new Gtk::Button());
  item->set_name(std::string("nav-") + sectionName(section));
  item->set_relief(Gtk::RELIEF_NONE);
  item->get_style_context()->add_class("sv-nav-item");
  item->get_accessible()->set_name(label);
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 5));
  auto* icon = Gtk::manage(new TintedIcon(platform().asset(iconPath), 16, palette::kText));
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_xalign(0);
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  text->get_style_context()->add_class("sv-nav-label");
  row->pack_start(*icon, false, false);
  row->pack_start(*text, true, true);
  item->add(*row);
  item->signal_clicked().connect([this, section] { selectSection(section); });
  if (section != Section::dashboard) item->set_margin_top(5);
  // The sidebar owns the managed button and icon; these arrays only point to them. rebuild() uses
  // every slot, so each section needs its entry made in _Sidebar().
  navItems_[index(section)] = item;
  navIcons_[index(section)] = icon;
  return *item;
}

void MainScreen::_Sidebar() {
  const AppLocalizations& texts = *context_.localizations;
  sidebar_.set_name("main-sidebar");
  sidebar_.get_style_context()->add_class("sv-white");
  // 280 wide with its margins.
  sidebar_.set_size_request(240, -1);
  sidebar_.set_margin_start(20);
  sidebar_.set_margin_end(20);
  sidebar_.set_margin_top(12);
  sidebar_.pack_start(
      _NavItem("assets/icons/grid-01.svg", texts.navDashboard(), Section::dashboard), false, false);
  sidebar_.pack_start(_NavItem("assets/icons/list.svg", texts.navEvents(), Section::events), false,
                      false);
  sidebar_.pack_start(_NavItem("assets/icons/users-01.svg", texts.navUsers(), Section::users),
                      false, false);
  sidebar_.pack_start(
      _NavItem("assets/icons/info-square.svg", texts.navMetrics(), Section::metrics), false, false);
  // The flexible space that pushes the rest to the bottom.
  sidebar_.pack_start(*Gtk::manage(new Gtk::Box()), true, true);
  switcherSlot_.set_margin_top(16);
  switcherSlot_.set_margin_bottom(12);
  sidebar_.pack_start(switcherSlot_, false, false);
  sidebar_.pack_start(*divider(Gtk::ORIENTATION_HORIZONTAL), false, false);
  Gtk::Button& settings =
      _NavItem("assets/icons/settings-01.svg", texts.settings(), Section::settings);
  // The divider's 4 of space, then the gap above every entry but the first.
  settings.set_margin_top(4 + 5);
  settings.set_margin_bottom(12);
  sidebar_.pack_start(settings, false, false);
}

// Gives the detailed action name, the action and its target joined by "::", such as
// "main.section::users".
std::string MainScreen::sectionAction(Section section) {
  return std::string("main.section::") + sectionName(section);
}

// The digit is the position plus one: users, at index 2, gets Alt+3 and Ctrl+3. One action with
// the section's name as its target serves all the keys.
void MainScreen::addSectionKeys() {
  std::vector<std::pair<std::string, std::vector<std::string>>> keys;
  for (std::size_t i = 0; i < std::size(kSections); ++i) {
    const std::string digit = std::to_string(i + 1);
    keys.push_back({sectionName(kSections[i]), {"<Alt>" + digit, "<Primary>" + digit}});
  }
  actions_.addWithTargets("section", keys,
                          [this](const std::string& name) { selectSectionByKey(name); });
}

// A name that matches no section does nothing.
void MainScreen::selectSectionByKey(const std::string& name) {
  if (dialogHoldsKeyboard(*this)) return;
  for (const Section section : kSections) {
    if (name != sectionName(section)) continue;
    selectSection(section);
    // The keyboard went with the screen it was in: it goes on from the
    // section's entry, as after a click on it, unless the new screen took it.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (window != nullptr && window->get_focus() == nullptr) navItem(section).grab_focus();
    return;
  }
}

void MainScreen::selectSection(Section section) {
  // Leaving the events section drops the hand-over, so coming back later does not open the old
  // event again.
  if (section != Section::events) {
    _stream.reset();
    _event.reset();
  }
  _section = section;
  rebuild();
}

// On the first call there is no earlier key, so nothing counts as changed and the section stays as
// it is. After that there are three cases: a new project with a hand-over applies it at once, a
// hand-over for the same project waits for the frame, and a new project alone returns to the
// dashboard. For example, going from "7|1" to "7|2" with nothing pending drops the old stream and
// event.
void MainScreen::_onSelectionChanged() {
  const std::string key = selectionKey(*orgs_);
  const bool changed = _selectionKey.has_value() && *_selectionKey != key;
  _selectionKey = key;
  if ((orgs_->pendingStream || orgs_->pendingEvent) && changed) {
    // The new project's screen starts on the hand-over: built first for the
    // section shown, it would ask the new project for the old stream and keep
    // showing it.
    handOver_.cancel();
    _applyPendingHandOver();
    return;
  }
  if (orgs_->pendingStream || orgs_->pendingEvent) {
    _takePendingHandOver();
  } else if (changed) {
    _section = Section::dashboard;
    _stream.reset();
    _event.reset();
  }
  rebuild();
}

void MainScreen::_applyPendingHandOver() {
  // The values may already have been taken between the request and the frame.
  if (!orgs_->pendingStream && !orgs_->pendingEvent) return;
  // Cleared quietly: the hand-over is ours alone and is used once.
  _stream = std::exchange(orgs_->pendingStream, std::nullopt);
  std::optional<EventModel> event = std::exchange(orgs_->pendingEvent, std::nullopt);
  // Shared and constant, so the events screen can hold the same event without a copy of its own.
  _event = event ? std::make_shared<const EventModel>(std::move(*event)) : nullptr;
  _section = Section::events;
  rebuild();
}

void MainScreen::_takePendingHandOver() {
  if (handOver_.pending()) return;  // Already waiting for this frame.
  // The callback reads the pending values when it runs, so several notifications before the frame
  // lead to one rebuild with the latest values.
  handOver_.request(*this, [this] { _applyPendingHandOver(); });
}

// The events screen alone receives the hand-over. rebuild() uses the result without a null test,
// so a new section needs a case here as well as in sectionName() and kSections.
std::unique_ptr<Gtk::Widget> MainScreen::_buildContent() {
  switch (_section) {
    case Section::dashboard:
      return std::make_unique<DashboardScreen>(context_);
    case Section::events:
      return std::make_unique<EventsScreen>(context_, _stream, _event);
    case Section::users:
      return std::make_unique<UsersScreen>(context_);
    case Section::metrics:
      return std::make_unique<MetricsScreen>(context_);
    case Section::settings:
      return std::make_unique<SettingsScreen>(context_);
  }
  return nullptr;
}

// Can be called at any time after the sidebar is built; with nothing changed it only sets the same
// styles and visibility again.
void MainScreen::rebuild() {
  for (std::size_t i = 0; i < navItems_.size(); ++i) {
    const bool active = i == index(_section);
    auto style = navItems_[i]->get_style_context();
    if (active) {
      style->add_class("sv-nav-active");
    } else {
      style->remove_class("sv-nav-active");
    }
    navIcons_[i]->setColor(active ? palette::kBrand : palette::kText);
  }

  const bool hasOrganizations = !orgs_->allOrgs().empty();
  if (hasOrganizations && !switcher_) {
    switcher_ = std::make_unique<OrgProjectSwitcher>(context_);
    switcherSlot_.pack_start(*switcher_, false, false);
    switcher_->show_all();
  } else if (!hasOrganizations && switcher_) {
    // Taken out of its slot before it is destroyed, as the switcher belongs to the unique_ptr and
    // not to the box.
    switcherSlot_.remove(*switcher_);
    switcher_.reset();
  }
  switcherSlot_.set_visible(hasOrganizations);

  // The key is part of the comparison, so staying in the events section while going from "7|1" to
  // "7|2" still builds a new screen, and no screen carries one project's data into another.
  const Built wanted{_section, _selectionKey.value_or("")};
  if (built_ == wanted) {
    // The same screen, rebuilt with the section's configuration.
    if (auto* events = dynamic_cast<EventsScreen*>(content_.get())) {
      events->reconfigure(_stream, _event);
    }
    return;
  }
  // The old section goes before the new one is built, and as a whole: taken
  // out of the window first, its panel's slide would end and run on in a
  // screen that is about to go, moving the window's keyboard into it.
  content_.reset();
  content_ = _buildContent();
  content_->set_name(std::string("section-") + sectionName(_section));
  contentArea_.pack_start(*content_, true, true);
  // show() and not show_all(), so parts the screen keeps hidden stay hidden.
  content_->show();
  // Recorded once the new screen is in place, so the next call compares with what is really shown.
  built_ = wanted;
}

}  // namespace sorvane
