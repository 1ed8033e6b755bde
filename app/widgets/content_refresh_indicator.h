// Pull-to-refresh for a screen's scrollable content: pulling the content down
// beyond its top and letting go reloads the screen, and a small spinner on a
// white disc over the content column shows while the pull is under way and
// until the reload has finished. F5 and Ctrl+R run the same reload.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>

#include <chrono>
#include <functional>

#include "core/future.h"
#include "core/timer_source.h"
#include "ui/pull_to_refresh.h"

namespace sorvane {

class ContentRefreshIndicator : public Gtk::Overlay {
 public:
  struct Options {
    std::function<Future<void>()> onRefresh;
    double maxContentWidth = 900;
    double horizontalInset = 24;
  };

  static constexpr std::chrono::milliseconds kFadeDuration{150};
  // Where the disc's top edge sits below the content's top, and its size.
  static constexpr int kDiscOffset = 40;
  static constexpr int kDiscSize = 40;

  // `child` is the screen's scrollable content; the indicator owns it
  // (Gtk::manage'd or a member you hold).
  ContentRefreshIndicator(Gtk::ScrolledWindow& child, Options options);
  ~ContentRefreshIndicator() override;
  ContentRefreshIndicator(const ContentRefreshIndicator&) = delete;
  ContentRefreshIndicator& operator=(const ContentRefreshIndicator&) = delete;

  // Runs the same refresh a released pull runs, with the spinner up until it
  // ends; ignored while one runs.
  void refresh();

  [[nodiscard]] RefreshStatus status() const { return _status; }
  [[nodiscard]] bool pulledPastTop() const { return _pulledPastTop; }
  // Whether the spinner is what the layer settles on, and how far it has
  // faded in (0 to 1).
  [[nodiscard]] bool spinnerShown() const;
  [[nodiscard]] double spinnerOpacity() const;
  [[nodiscard]] Gtk::Widget& spinnerLayer() { return layer_; }
  [[nodiscard]] Gtk::Widget& disc() { return disc_; }
  [[nodiscard]] PullToRefresh& pullToRefresh() { return frame_; }

 private:
  void _handleStatusChange(RefreshStatus status);
  void _handleScrollNotification(const ScrollNotification& notification);
  void rebuild();
  void scheduleFadeStep();
  bool drawSpinner(const Cairo::RefPtr<Cairo::Context>& cr);
  void followToplevel();
  bool onKeyPress(GdkEventKey* event);

  Options options_;
  PullToRefresh frame_;
  Gtk::Box layer_;
  Gtk::Box disc_;
  Gtk::DrawingArea spinner_;
  guint spinnerTick_ = 0;

  RefreshStatus _status = RefreshStatus::none;
  bool _pulledPastTop = false;

  // How far the spinner has faded in, as time into the fade.
  std::chrono::milliseconds shownFor_{0};
  bool fadeTarget_ = false;
  Timer fadeTimer_;
  sigc::connection keyConnection_;
};

}  // namespace sorvane
