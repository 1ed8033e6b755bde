// What a signed-in user sees: a top bar with the logo that also moves the
// window, a sidebar of five sections with the organization and project
// switcher, and the chosen section's screen for the current organization and
// project.
//
// The section's screen belongs to one organization/project: a switch destroys
// it and builds a fresh one (and returns to the dashboard). A stream and event
// handed over by a notification open the events section once.
//
// Alt+1…5 and Ctrl+1…5 choose the sections in the sidebar's order from
// anywhere in the window, but not from beneath a modal dialog.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "core/liveness.h"
#include "core/subscription.h"
#include "models/event_model.h"
#include "ui/after_frame.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"
#include "ui/window_actions.h"

namespace sorvane {

class OrgProvider;

class MainScreen : public Gtk::Box {
 public:
  enum class Section { dashboard, events, users, metrics, settings };

  explicit MainScreen(ViewContext& context);
  ~MainScreen() override;
  MainScreen(const MainScreen&) = delete;
  MainScreen& operator=(const MainScreen&) = delete;

  // What a click on the section's sidebar entry does.
  void selectSection(Section section);

  [[nodiscard]] Section section() const { return _section; }
  [[nodiscard]] const std::optional<std::string>& stream() const { return _stream; }
  [[nodiscard]] const std::shared_ptr<const EventModel>& event() const { return _event; }
  // The section's screen now shown.
  [[nodiscard]] Gtk::Widget* content() const { return content_.get(); }
  [[nodiscard]] Gtk::Button& navItem(Section section) { return *navItems_[index(section)]; }
  // The switcher at the bottom of the sidebar; null while the user has no
  // organization.
  [[nodiscard]] Gtk::Widget* switcher() const { return switcher_.get(); }

  // The window action that shows `section`, as the application names it.
  static std::string sectionAction(Section section);

  // "<organization id>|<project id>", a missing id written as null.
  static std::string selectionKey(const OrgProvider& orgs);

 private:
  // The top bar: dragging it moves the window, a double click maximizes.
  class TopBar : public Gtk::EventBox {
   public:
    TopBar();

   private:
    bool on_button_press_event(GdkEventButton* event) override;
  };

  static constexpr std::size_t index(Section section) { return static_cast<std::size_t>(section); }

  Gtk::Button& _NavItem(const std::string& iconPath, const std::string& label, Section section);
  void _Sidebar();
  std::unique_ptr<Gtk::Widget> _buildContent();
  // Brings every part of the view in line with the state.
  void rebuild();
  void _onSelectionChanged();
  // Opens the hand-over after the frame being drawn.
  void _takePendingHandOver();
  void _applyPendingHandOver();
  // The section shortcuts.
  void addSectionKeys();
  void selectSectionByKey(const std::string& name);

  ViewContext& context_;
  std::shared_ptr<OrgProvider> orgs_;
  Section _section = Section::dashboard;
  std::optional<std::string> _stream;
  // Each hand-over is a new object: the feed opens an event it has not seen.
  std::shared_ptr<const EventModel> _event;
  std::optional<std::string> _selectionKey;

  TopBar topBar_;
  Gtk::Box body_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Box sidebar_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box switcherSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box contentArea_{Gtk::ORIENTATION_VERTICAL};
  std::array<Gtk::Button*, 5> navItems_{};
  std::array<TintedIcon*, 5> navIcons_{};
  std::unique_ptr<Gtk::Widget> switcher_;
  std::unique_ptr<Gtk::Widget> content_;
  // What the shown content was built for: a section of one organization
  // and project.
  struct Built {
    Section section;
    std::string key;
    bool operator==(const Built&) const = default;
  };
  std::optional<Built> built_;
  // A hand-over waits for the frame being drawn.
  AfterFrame handOver_;
  RequestScope scope_;
  Subscription orgSubscription_;
  WindowActions actions_{*this, "main"};
};

}  // namespace sorvane
