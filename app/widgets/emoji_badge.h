// An emoji picture centred on a rounded square of colour: the badge of event
// cards, chain rows, the event panel's icon field and a user's event rows.
#pragma once

#include <gtkmm/box.h>

#include <cstdint>
#include <optional>
#include <string>

#include "models/event_model.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {

// The picture of a record without one: a bell.
inline constexpr char kDefaultEmoji[] = "emoji_u1f514.png";
// The badge of an event without a background or picture of its own.
inline constexpr std::uint32_t kNoPictureBadge = 0xFFFEF7E7;

// The badge colour of an event (ARGB), as its card shows it: its own
// background, else the badge grey behind a picture and pale yellow behind
// the bell that stands in.
std::uint32_t eventBadgeColor(const EventModel& event);
// The record's picture, or the bell.
std::string badgeEmoji(const std::optional<std::string>& iconImage);

class EmojiBadge : public Gtk::Box {
 public:
  EmojiBadge(int edge, double radius, double emojiSize);

  // `reused`: the badge now stands for another record (a recycled row), so
  // the old picture goes at once instead of cross-fading.
  void configure(const std::string& emoji, std::uint32_t argb, bool reused = false);
  [[nodiscard]] std::uint32_t color() const { return argb_; }
  SvEmojiImage& image() { return image_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double radius_;
  std::uint32_t argb_ = 0;
  SvEmojiImage image_;
};

}  // namespace sorvane
