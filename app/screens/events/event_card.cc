/*
 * Shows one event as a badge beside up to three single-line labels: title, stream with time, and a
 * preview of the content. The constructor builds the fixed parts, and bind fills them from an
 * event and may be called again with another. heightFor tells how tall a card will be without
 * building one for that event. It shares the hasPreview test with bind and accessibleText, so all
 * three agree on whether there is a third line.
 */
#include "screens/events/event_card.h"

#include <glibmm/markup.h>

#include <array>

#include "screens/events/event_dates.h"
#include "ui/bounded_label.h"
#include "ui/style_sheet.h"
#include "utils/markdown_preview.h"
#include "utils/service_text.h"

namespace sorvane {

namespace {

// Far more than a card's line can show.
constexpr std::size_t kMaxMetaBytes = 500;

// The stream in the monospace face, then the time in the card's own.
std::string metaMarkup(const EventModel& event) {
  // Both are the service's texts (an unreadable time shows as sent).
  return "<span font_family=\"RobotoMono, DejaVu Sans Mono, monospace\">#" +
         Glib::Markup::escape_text(boundedText(event.stream(), kMaxMetaBytes)).raw() +
         "</span> · " +
         Glib::Markup::escape_text(boundedText(formatDate(event.ts()), kMaxMetaBytes)).raw();
}

// Content that is present but empty counts as none, so no blank third line appears.
bool hasPreview(const EventModel& event) { return event.content() && !event.content()->empty(); }

}  // namespace

// Leaves the labels without text; the card shows an event only after bind.
EventCard::EventCard() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12), badge_(44, 10, 22) {
  useStyleSheet("event_card");
  set_name("event-card");
  get_style_context()->add_class("sv-event-card");
  pack_start(badge_, false, false);

  column_.set_spacing(3);
  column_.set_valign(Gtk::ALIGN_CENTER);
  for (auto [label, styleClass] :
       std::array<std::pair<Gtk::Label*, const char*>, 3>{{{&title_, "sv-event-card-title"},
                                                           {&meta_, "sv-event-card-meta"},
                                                           {&preview_, "sv-event-card-preview"}}}) {
    label->set_xalign(0);
    label->set_ellipsize(Pango::ELLIPSIZE_END);
    label->set_single_line_mode(true);
    // The column gives the width; the text is cut to it, never widens it.
    label->set_width_chars(1);
    label->set_max_width_chars(1);
    label->get_style_context()->add_class(styleClass);
    column_.pack_start(*label, false, false);
  }
  title_.set_name("event-card-title");
  meta_.set_name("event-card-meta");
  preview_.set_name("event-card-preview");
  // Keeps show_all, here or on a parent, from revealing an empty preview line; only explicit calls
  // show it.
  preview_.set_no_show_all(true);
  pack_start(column_, true, true);
  show_all();
}

// Sets or clears every part that depends on the event, so nothing of the one shown before remains.
void EventCard::bind(const EventModel& event, bool selected) {
  if (selected != selected_) {
    selected_ = selected;
    if (selected) {
      get_style_context()->add_class("sv-selected");
    } else {
      get_style_context()->remove_class("sv-selected");
    }
  }
  badge_.configure(badgeEmoji(event.iconImage()), eventBadgeColor(event), true);
  setOneLine(title_, event.title());
  // This text is parsed as markup, so metaMarkup escapes both service texts. It cuts them first,
  // as a cut after escaping could split an entity.
  meta_.set_markup(metaMarkup(event));
  if (hasPreview(event)) {
    setOneLine(preview_, previewLine(*event.content()));
    preview_.show();
  } else {
    preview_.set_text("");
    preview_.hide();
  }
}

// Index 0 holds the height without a preview, index 1 with one. The first call builds two sample
// cards, so GTK must be running by then; later calls reuse the figures for the life of the
// process.
int EventCard::heightFor(const EventModel& event) {
  // Measured once on a card of each shape, with the theme's fonts.
  static const std::array<int, 2> heights = [] {
    std::array<int, 2> measured{};
    for (int withPreview = 0; withPreview < 2; ++withPreview) {
      EventCard card;
      card.title_.set_text("Event");
      card.meta_.set_text("#stream · just now");
      card.preview_.set_text("Preview");
      card.preview_.set_visible(withPreview == 1);
      int minimum = 0;
      int natural = 0;
      // The labels are held to one line, so the sample texts and the width of 400 stand for any
      // event.
      card.get_preferred_height_for_width(400, minimum, natural);
      measured[withPreview] = natural;
    }
    return measured;
  }();
  return heights[hasPreview(event) ? 1 : 0];
}

// Puts the card's lines into one sentence, for example "Sale, #orders, " and the time, then the
// preview if there is one. Title and stream are given in full here, even where the card cuts them.
std::string EventCard::accessibleText(const EventModel& event) {
  std::string text = event.title() + ", #" + event.stream() + ", " + formatDate(event.ts());
  if (hasPreview(event)) text += ", " + previewLine(*event.content());
  return text;
}

}  // namespace sorvane
