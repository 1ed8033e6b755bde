// A pull-to-refresh frame around one scrolled window. Pulling the content down
// beyond its top and letting go past a threshold runs a refresh; the frame
// reports each step of a pull to a listener and never moves the content.
//
// A pull comes from a mouse drag with the primary button, a touch-screen drag
// or a two-finger touchpad scroll, each starting with the content at its top.
// A mouse wheel never pulls: its clicks are discrete steps, not a drag. A
// press that does not travel past the desktop's drag threshold is left alone,
// so a click on a row inside the content reaches that row as usual. Only the
// scrolled window directly inside counts: scrollables nested in its content
// keep their own scroll events.
#pragma once

#include <gtkmm/eventbox.h>
#include <gtkmm/gesturedrag.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <functional>
#include <optional>

#include "core/future.h"
#include "core/liveness.h"
#include "core/timer_source.h"

namespace sorvane {

// A pull goes none → drag → armed → snap → refresh → done → none; one let go
// before it armed goes drag → canceled → none.
enum class RefreshStatus { none, drag, armed, snap, refresh, done, canceled };

// What the content's scrolling did. While pulled, `position` lies `pull`
// pixels above `minExtent`, as if the content had followed the pull.
struct ScrollNotification {
  enum class Kind { update, overscroll, end };
  Kind kind = Kind::update;
  double position = 0;
  double minExtent = 0;
  // Overscroll only: the movement the content could not follow; negative
  // when pulled downwards at the top.
  double overscroll = 0;
};

class PullToRefresh : public Gtk::EventBox {
 public:
  // How far a pull travels before letting go refreshes.
  static constexpr double kArmDistance = 100;
  // The settle between letting go of an armed pull and the refresh.
  static constexpr std::chrono::milliseconds kSnapDuration{150};
  // How long the finished state lasts before the frame is idle again.
  static constexpr std::chrono::milliseconds kDoneDuration{150};
  // A touchpad on X11 does not say when the fingers lift: a pull by
  // scrolling ends once its scroll events pause this long.
  static constexpr std::chrono::milliseconds kScrollPause{150};

  // `content` is added to the frame; `onRefresh` runs for each refresh, which
  // lasts until its future completes, whether it succeeds or fails.
  PullToRefresh(Gtk::ScrolledWindow& content, std::function<Future<void>()> onRefresh);
  ~PullToRefresh() override;
  PullToRefresh(const PullToRefresh&) = delete;
  PullToRefresh& operator=(const PullToRefresh&) = delete;

  void setStatusListener(std::function<void(RefreshStatus)> listener);
  void setScrollListener(std::function<void(const ScrollNotification&)> listener);

  // Runs the refresh a released armed pull runs (snap, refresh, done),
  // ending a pull in progress; ignored while one runs.
  void refresh();

  [[nodiscard]] RefreshStatus status() const { return status_; }
  // How far the content is pulled beyond its top, in pixels.
  [[nodiscard]] double pull() const { return pull_; }

 protected:
  void on_remove(Gtk::Widget* widget) override;

 private:
  enum class Source { none, pointer, touchpad };

  [[nodiscard]] bool atTop() const;
  [[nodiscard]] bool busy() const;
  [[nodiscard]] bool startsOnOwnDrag(const GdkEvent* event) const;
  void setStatus(RefreshStatus status);
  void notifyScroll(const ScrollNotification& notification);
  void setPull(double pull);
  void release();
  void endPull();
  void runRefresh();
  Future<void> awaitRefresh(LivenessToken alive);

  void onDragBegin(double x, double y);
  void onDragUpdate(double dx, double dy);
  void onDragEnd(double dx, double dy);
  void onDragCancel(GdkEventSequence* sequence);
  bool onScroll(GdkEventScroll* event);

  Gtk::ScrolledWindow* content_;
  std::function<Future<void>()> onRefresh_;
  std::function<void(RefreshStatus)> statusListener_;
  std::function<void(const ScrollNotification&)> scrollListener_;
  Glib::RefPtr<Gtk::GestureDrag> drag_;
  sigc::connection scrollConnection_;
  sigc::connection valueConnection_;

  RefreshStatus status_ = RefreshStatus::none;
  Source source_ = Source::none;
  double pull_ = 0;
  // Drag offset at which the content was last seen at its top: the pull is
  // measured from there. None while the drag has not found the top.
  std::optional<double> dragAnchor_;
  bool dragPastThreshold_ = false;
  Timer scrollPause_;
  Timer phaseTimer_;
  RequestScope scope_;
};

}  // namespace sorvane
