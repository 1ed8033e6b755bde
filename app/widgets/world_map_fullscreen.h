// The world map in a dialog that fills the window. The page is the
// dashboard's world map in full-screen mode; pan and zoom gestures over it
// (drag, wheel, touchpad pinch) and the zoom buttons become script calls on
// the page, which moves the map itself. Hover and clicks still reach the page.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <memory>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "models/record_fields.h"
#include "ui/view_context.h"
#include "widgets/sv_webview.h"

typedef struct _GtkGesture GtkGesture;
typedef struct _GtkEventController GtkEventController;

namespace sorvane {

class SvWebView;

// Shows the map of `rows` (the statistics' world map rows, within the chart
// pages' bounds as on the dashboard) modally over the window and returns at
// once. Escape or the close button closes it.
// `group`, when given, is the dashboard's web process group.
void openWorldMapFullscreen(ViewContext& context, Json rows, std::string onlineLabel,
                            std::string usersLabel,
                            std::shared_ptr<WebProcessGroup> group = nullptr);

// A number as the page's script calls write it: shortest decimal form that
// reads back the same, a whole number keeping ".0" (2.0, 0.6666666666666666).
std::string formatScriptNumber(double value);

// The full-screen page assembled anew: the world map with its libraries and
// the Inter font (Base64) inlined. Throws when an asset cannot be read.
std::string worldMapFullscreenHtml();

// The dialog's content. Public for tests, which drive its gesture handlers.
class WorldMapFullscreenView : public Gtk::Overlay {
 public:
  WorldMapFullscreenView(ViewContext& context, Json rows, std::string onlineLabel,
                         std::string usersLabel, std::shared_ptr<WebProcessGroup> group,
                         std::function<void()> close);
  ~WorldMapFullscreenView() override;
  WorldMapFullscreenView(const WorldMapFullscreenView&) = delete;
  WorldMapFullscreenView& operator=(const WorldMapFullscreenView&) = delete;

  // The gesture handlers: a gesture starts; it moved by (dx, dy) and its
  // cumulative scale is `scale` around the focal point (x, y).
  void _onInteractionStart();
  void _onInteractionUpdate(double dx, double dy, double scale, double x, double y);
  void _zoomStep(double factor);

  // What the close button (and only it) does; the dialog sets it.
  void setClose(std::function<void()> close) { close_ = std::move(close); }
  // Sees every script sent to the page (tests).
  void setScriptObserver(std::function<void(const std::string&)> observer) {
    scriptObserver_ = std::move(observer);
  }
  [[nodiscard]] const std::shared_ptr<SvWebViewController>& controller() const {
    return _controller;
  }
  [[nodiscard]] bool rendered() const { return rendered_; }

 private:
  Future<void> _init(LivenessToken alive);
  void onPageFinished();
  void run(std::string script);
  void installGestures(GtkWidget* target);

  Json rows_;
  std::string onlineLabel_;
  std::string usersLabel_;
  std::string locale_;
  std::shared_ptr<WebProcessGroup> group_;
  std::function<void()> close_;
  std::shared_ptr<SvWebViewController> _controller;
  double _lastScale = 1.0;
  bool rendered_ = false;
  std::function<void(const std::string&)> scriptObserver_;
  Gtk::Spinner spinner_;
  SvWebView* webView_ = nullptr;
  Gtk::Box buttons_;
  // Gestures over the page.
  GtkGesture* drag_ = nullptr;
  GtkGesture* pinch_ = nullptr;
  GtkEventController* wheel_ = nullptr;
  bool dragging_ = false;
  double dragX_ = 0;
  double dragY_ = 0;
  double pinchX_ = 0;
  double pinchY_ = 0;
  bool pinching_ = false;
  RequestScope scope_;
};

}  // namespace sorvane
