#pragma once

#include <chrono>

#include "core/timer_source.h"
#include "ui/tinted_icon.h"

namespace sorvane {

namespace detail {

// The chevron of a project row: straight, or a quarter turn clockwise while
// the project's streams are open, turning over kTurnDuration.
class TurningChevron : public TintedIcon {
 public:
  static constexpr std::chrono::milliseconds kTurnDuration{200};

  TurningChevron();

  // Without `animate` the chevron jumps to its place.
  void setTurned(bool turned, bool animate = true);
  // 0 straight, 1 a quarter turn; between the two while turning.
  [[nodiscard]] double turn() const { return turn_; }
  [[nodiscard]] bool turning() const { return timer_.pending(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void scheduleStep();

  bool turned_ = false;
  double turn_ = 0;
  double from_ = 0;
  std::chrono::milliseconds elapsed_{0};
  Timer timer_;
};

}  // namespace detail

}  // namespace sorvane
