/*
 * Draws a chevron icon turned by a fraction of a quarter circle and moves that fraction with a
 * timer started again for each step. A new direction sets the target, each step recomputes the
 * fraction and asks for a redraw, and the next one starts only while time remains.
 */
#include "screens/settings/settings_turning_chevron.h"

#include <algorithm>
#include <cmath>

#include "platform.h"
#include "theme/theme.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kAnimationStep{16};

// Eases in and out.
double eased(double progress) { return progress * progress * (3 - 2 * progress); }

}  // namespace

namespace detail {

TurningChevron::TurningChevron()
    : TintedIcon(platform().asset("assets/icons/chevron-right.svg"), 16, palette::kMutedGrey) {}

void TurningChevron::setTurned(bool turned, bool animate) {
  if (turned == turned_) return;
  turned_ = turned;
  if (!animate) {
    timer_.cancel();
    turn_ = turned ? 1 : 0;
    queue_draw();
    return;
  }
  // A reversal midway turns back from where the chevron is.
  from_ = turn_;
  elapsed_ = 0ms;
  scheduleStep();
}

void TurningChevron::scheduleStep() {
  // The last step is cut to what remains: 200 ms make twelve steps of 16 ms and one of 8 ms, so
  // the turn ends exactly on its target.
  const auto by = std::min(kAnimationStep, kTurnDuration - elapsed_);
  timer_.start(by, [this, by] {
    elapsed_ += by;
    const double progress = static_cast<double>(elapsed_.count()) / kTurnDuration.count();
    const double target = turned_ ? 1 : 0;
    turn_ = from_ + (target - from_) * eased(progress);
    queue_draw();
    if (elapsed_ < kTurnDuration) scheduleStep();
  });
}

bool TurningChevron::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double x = get_allocated_width() / 2.0;
  const double y = get_allocated_height() / 2.0;
  cr->save();
  cr->translate(x, y);
  cr->rotate(turn_ * M_PI / 2);
  cr->translate(-x, -y);
  TintedIcon::on_draw(cr);
  cr->restore();
  return true;
}

}  // namespace detail

}  // namespace sorvane
