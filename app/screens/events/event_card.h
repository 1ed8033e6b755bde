// One event in the events feed: its badge, title, stream and relative time,
// and a one-line preview of its content. Cards are reused for other events
// as the feed scrolls, so everything shown comes from bind().
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include "models/event_model.h"
#include "widgets/emoji_badge.h"

namespace sorvane {

class EventCard : public Gtk::Box {
 public:
  EventCard();

  void bind(const EventModel& event, bool selected);

  // The card's height for an event with or without a preview line; cards
  // hold one line per text, so the width does not change it.
  static int heightFor(const EventModel& event);
  // What assistive technology reads for the card.
  static std::string accessibleText(const EventModel& event);

  [[nodiscard]] bool selected() const { return selected_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& meta() { return meta_; }
  Gtk::Label& preview() { return preview_; }
  EmojiBadge& badge() { return badge_; }

 private:
  EmojiBadge badge_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
  Gtk::Label meta_;
  Gtk::Label preview_;
  bool selected_ = false;
};

}  // namespace sorvane
