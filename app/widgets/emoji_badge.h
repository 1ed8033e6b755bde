// An emoji picture centred on a rounded square of colour: the badge of event
// cards, chain rows and the event panel's icon field.
#pragma once

#include <gdkmm/rgba.h>
#include <gtkmm/box.h>

#include <cstdint>
#include <optional>
#include <string>

#include "models/event_model.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane {

// The picture of an event without one: a bell.
inline constexpr char kDefaultEventEmoji[] = "emoji_u1f514.png";

// The badge colour of an event: its own background when it has one, else the
// light grey behind a picture and a warm yellow behind the default bell.
Gdk::RGBA eventBadgeColor(const std::optional<std::string>& iconBg,
                          const std::optional<std::string>& iconImage);

class EmojiBadge : public Gtk::Box {
 public:
  EmojiBadge(int edge, double radius, double emojiSize);

  // `reused`: the badge now stands for another record (a recycled row), so
  // the old picture goes at once instead of cross-fading.
  void set(const std::string& emoji, const Gdk::RGBA& background, bool reused = false);
  // An event's picture (or the bell) on the event's badge colour.
  void setEvent(const EventModel& event, bool reused = false);

  [[nodiscard]] const Gdk::RGBA& background() const { return background_; }
  [[nodiscard]] SvEmojiImage& image() { return image_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  double radius_;
  Gdk::RGBA background_;
  SvEmojiImage image_;
};

}  // namespace sorvane
