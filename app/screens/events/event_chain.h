// The chain of an event: the section of the event panel that shows the
// event between its neighbours, and the dialog that lists the whole chain
// and hands back the event the user picks. Also the small pieces the panel
// shares with it: the emoji badge and the row that acts like a button.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/future.h"
#include "core/liveness.h"
#include "models/event_model.h"
#include "services/event_service.h"
#include "ui/page_skeleton.h"
#include "ui/recycling_list.h"
#include "ui/tinted_icon.h"
#include "ui/view_context.h"
#include "widgets/emoji_badge.h"

namespace sorvane {

namespace detail {

// A box that acts like a button while it has an action: it takes the
// keyboard focus and shows the focus ring, acts on a click and on Enter or
// Space, and shows a pointing hand. Without an action it does nothing.
// `body()` holds the content and draws the style class given.
class PressableBox : public Gtk::EventBox {
 public:
  explicit PressableBox(const char* styleClass);

  // The action may destroy this box.
  void setAction(std::function<void()> action);
  [[nodiscard]] bool pressable() const { return static_cast<bool>(action_); }
  // Does what a click does.
  void activate();
  Gtk::Box& body() { return body_; }

 protected:
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Box body_;
  std::function<void()> action_;
  bool pressed_ = false;
};

// The title of a section of the event panel, under a line.
class SectionHeader : public Gtk::Box {
 public:
  explicit SectionHeader(const std::string& title);
  Gtk::Label& title() { return title_; }

 private:
  Gtk::Label title_;
};

// One row of the chain section: badge and title, drawn at an opacity.
class ChainRow : public Gtk::Box {
 public:
  ChainRow();

  void configure(const std::string& emoji, std::uint32_t background, const std::string& title,
                 double opacity);
  EmojiBadge& badge() { return badge_; }
  Gtk::Label& title() { return title_; }

 private:
  EmojiBadge badge_;
  Gtk::Label title_;
};

// One event of the chain dialog: the event card's content, smaller. Rows
// are bound to other events as the dialog's list scrolls.
class ChainDialogEventTile : public Gtk::Box {
 public:
  ChainDialogEventTile();

  void bind(const EventModel& event, bool current);
  // The tile's height for an event with or without a preview line; one line
  // per text, so the width does not change it.
  static int heightFor(const EventModel& event);

  [[nodiscard]] bool current() const { return current_; }
  [[nodiscard]] const std::string& eventId() const { return eventId_; }
  EmojiBadge& badge() { return badge_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& stream() { return stream_; }
  // " · " and the relative time.
  Gtk::Label& meta() { return meta_; }
  // Hidden when the event has no content.
  Gtk::Label& preview() { return preview_; }

 private:
  bool current_ = false;
  std::string eventId_;
  EmojiBadge badge_;
  Gtk::Label title_;
  Gtk::Label stream_;
  Gtk::Label meta_;
  Gtk::Label preview_;
};

// The dialog over the whole chain, following the request it is given: a
// spinner until it answers, then the events, or the failure text when it
// fails or the chain is empty. Choosing a row reports the event and closes
// the dialog. However long the chain, only the rows in view have widgets.
class ChainDialog : public Gtk::Box {
 public:
  static constexpr int kMaxWidth = 420;
  static constexpr int kMaxHeight = 560;

  ChainDialog(ViewContext& context, const std::string& title, Future<EventChain> chain,
              std::function<void(const EventModel&)> onChoose);

  // Loading, the events as content, or the failure as the error.
  [[nodiscard]] PageState state() const { return states_.state(); }
  // The chain's events, one row each.
  RecyclingList& list() { return list_; }
  // The row showing the event at `index`, while it has a widget.
  [[nodiscard]] ChainDialogEventTile* row(std::size_t index) const;
  Gtk::Button& closeButton() { return close_; }
  Gtk::Label& failureLabel() { return failure_; }

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override;

 private:
  RecyclingList::Delegate eventRows();
  Future<void> follow(Future<EventChain> chain);
  void showEvents(EventChain chain);
  void choose(const EventModel& event);
  void closeDialog();

  ViewContext& context_;
  std::function<void(const EventModel&)> onChoose_;
  EventChain chain_;
  Gtk::Box header_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Label title_;
  Gtk::Button close_;
  TintedIcon closeIcon_;
  PageSkeleton states_{{.spinnerName = "chain-dialog-spinner"}};
  // The rows are one stop in the Tab order.
  RecyclingList list_;
  Gtk::Label failure_;
  bool chosen_ = false;
  RequestScope scope_;
};

}  // namespace detail

// The chain section of the event panel: its heading, the previous
// neighbour, the event itself and the next neighbour (the neighbours at half
// opacity), and the button that opens the whole chain. Its rows do not react
// to clicks.
class ChainSection : public Gtk::Box {
 public:
  ChainSection(ViewContext& context, std::function<void()> onSeeChain);

  void configure(const EventModel& event, const EventContext& neighbours);

  // None while the neighbour is missing.
  detail::ChainRow* beforeRow();
  detail::ChainRow& currentRow() { return current_; }
  detail::ChainRow* afterRow();
  Gtk::Button& seeChainButton() { return seeChain_; }

 private:
  detail::SectionHeader header_;
  Gtk::Box rows_{Gtk::ORIENTATION_VERTICAL, 6};
  detail::ChainRow before_;
  detail::ChainRow current_;
  detail::ChainRow after_;
  Gtk::Button seeChain_;
};

// Shows the chain dialog over `chain` (a request already running) and
// completes with the event chosen, or none when the dialog closed without a
// choice or cannot be shown.
Future<std::optional<EventModel>> showChainDialog(ViewContext& context, Future<EventChain> chain);

}  // namespace sorvane
