/*
 * Draws an emoji on a rounded, coloured square and picks the colour and emoji for an event.
 * configure() stores the colour and passes the emoji to the image child; on_draw() paints the
 * background and then lets the box draw that child.
 */
#include "widgets/emoji_badge.h"

#include <algorithm>
#include <numbers>

#include "theme/emoji_helper.h"

namespace sorvane {

namespace {

constexpr std::uint32_t kBadgeGrey = 0xFFEEF2F4;

}  // namespace

// A background that cannot be parsed falls back to grey, even without a picture. Only an event
// with neither background nor picture gets kNoPictureBadge.
std::uint32_t eventBadgeColor(const EventModel& event) {
  if (event.iconBg()) return parseEmojiBg(*event.iconBg()).value_or(kBadgeGrey);
  return event.iconImage() ? kBadgeGrey : kNoPictureBadge;
}

std::string badgeEmoji(const std::optional<std::string>& iconImage) {
  return iconImage ? *iconImage : std::string(kDefaultEmoji);
}

EmojiBadge::EmojiBadge(int edge, double radius, double emojiSize)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), radius_(radius), image_("", emojiSize) {
  set_size_request(edge, edge);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  set_hexpand(false);
  set_vexpand(false);
  image_.set_halign(Gtk::ALIGN_CENTER);
  image_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(image_, true, true);
}

void EmojiBadge::configure(const std::string& emoji, std::uint32_t argb, bool reused) {
  if (reused) {
    image_.showFresh(emoji);
  } else {
    image_.setEmoji(emoji);
  }
  if (argb != argb_) {
    argb_ = argb;
    queue_draw();
  }
}

bool EmojiBadge::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  // Limits the radius to half the shorter side: a radius of 30 on a 40 by 40 badge becomes 20,
  // which gives a circle.
  const double r = std::min({radius_, width / 2, height / 2});
  constexpr double kQuarter = std::numbers::pi / 2;
  const Gdk::RGBA color = rgbaFromArgb(argb_);
  cr->save();
  cr->begin_new_sub_path();
  // Clockwise from the top right corner; cairo joins consecutive arcs with straight lines, which
  // form the sides.
  cr->arc(width - r, r, r, -kQuarter, 0);
  cr->arc(width - r, height - r, r, 0, kQuarter);
  cr->arc(r, height - r, r, kQuarter, 2 * kQuarter);
  cr->arc(r, r, r, 2 * kQuarter, 3 * kQuarter);
  cr->close_path();
  cr->set_source_rgba(color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
  cr->fill();
  cr->restore();
  // Must follow the fill, or the background would cover the emoji.
  return Gtk::Box::on_draw(cr);
}

}  // namespace sorvane
