#include "widgets/emoji_badge.h"

#include <cmath>
#include <numbers>

#include <gdkmm/general.h>

#include "theme/emoji_helper.h"
#include "theme/theme.h"

namespace sorvane {

namespace {

constexpr char kBellBadge[] = "#FEF7E7";

}  // namespace

Gdk::RGBA eventBadgeColor(const std::optional<std::string>& iconBg,
                          const std::optional<std::string>& iconImage) {
  if (iconBg) {
    if (const auto argb = parseEmojiBg(*iconBg)) return rgbaFromArgb(*argb);
  }
  return Gdk::RGBA(iconImage ? palette::kEmojiBadge : kBellBadge);
}

EmojiBadge::EmojiBadge(int edge, double radius, double emojiSize)
    : radius_(radius), background_(palette::kEmojiBadge), image_("", emojiSize) {
  set_size_request(edge, edge);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  image_.set_halign(Gtk::ALIGN_CENTER);
  image_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(image_, true, true);
  set_app_paintable(true);
}

void EmojiBadge::set(const std::string& emoji, const Gdk::RGBA& background, bool reused) {
  if (background != background_) {
    background_ = background;
    queue_draw();
  }
  if (reused) {
    image_.showFresh(emoji);
  } else {
    image_.setEmoji(emoji);
  }
}

void EmojiBadge::setEvent(const EventModel& event, bool reused) {
  set(event.iconImage().value_or(kDefaultEventEmoji),
      eventBadgeColor(event.iconBg(), event.iconImage()), reused);
}

bool EmojiBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double r = std::min({radius_, width / 2, height / 2});
  constexpr double kQuarter = std::numbers::pi / 2;
  cr->begin_new_sub_path();
  cr->arc(width - r, r, r, -kQuarter, 0);
  cr->arc(width - r, height - r, r, 0, kQuarter);
  cr->arc(r, height - r, r, kQuarter, 2 * kQuarter);
  cr->arc(r, r, r, 2 * kQuarter, 3 * kQuarter);
  cr->close_path();
  Gdk::Cairo::set_source_rgba(cr, background_);
  cr->fill();
  return Gtk::Box::on_draw(cr);
}

}  // namespace sorvane
