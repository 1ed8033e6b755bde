/*
 * Shows a world map page in a web view that fills the window, and turns button clicks, drags,
 * pinches and wheel steps into script calls on that page. The constructor puts up a spinner and
 * the buttons, then starts _init(), which assembles the HTML, loads it and attaches the gestures;
 * once the page has finished loading, it receives the rows and labels as JSON. Gestures call
 * _onInteractionStart() before _onInteractionUpdate(), since the start resets the scale that
 * updates are measured against. Scripts go out through run(), which sends nothing until there is a
 * controller.
 */
#include "widgets/world_map_fullscreen.h"

#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>

#include <charconv>
#include <cmath>
#include <utility>

#include "l10n/app_localizations.h"
#include "models/chart_page_data.h"
#include "ui/navigator.h"
#include "ui/style_sheet.h"
#include "widgets/sv_square_icon_button.h"
#include "widgets/webview_utils.h"

namespace sorvane {

namespace {

// The two button factors are reciprocal, so one step in followed by one step out multiplies the
// scale by 1.
constexpr double kZoomInFactor = 1.5;
constexpr double kZoomOutFactor = 2.0 / 3.0;
// How far a wheel step zooms: the scale changes by exp(-pixels / 200), with a
// wheel step standing for 50 pixels.
constexpr double kWheelStepPixels = 50.0;
constexpr double kWheelScaleDivisor = 200.0;
// Movement below this is a click, not a pan.
constexpr double kDragThreshold = 3.0;

void ignoreOutcome(const Future<void>& future) {
  future.then([](const Future<void>& done) { (void)done.error(); });
}

std::string base64(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string result(text);
  g_free(text);
  return result;
}

}  // namespace

// Writes a number as a script literal. std::to_chars ignores the locale, so no decimal comma can
// split one argument into two, and without a precision it gives the shortest digits that read back
// as the same value: 0.5 becomes "0.5", 3 becomes "3.0" and 1e21 becomes "1e+21".
std::string formatScriptNumber(double value) {
  if (!std::isfinite(value))
    return std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
  char buffer[64];
  const double magnitude = std::fabs(value);
  // Plain digits in the usual range, an exponent outside it.
  const bool plain = magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21);
  // Keeping plain digits to the usual range also bounds the length: 1e300 written out would take
  // 301 digits and not fit the buffer.
  const auto result =
      plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string text(buffer, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string worldMapFullscreenHtml() {
  std::string page = readWebAsset("assets/html/world_map.html");
  const std::string css = readWebAsset("assets/css/jsvectormap.min.css");
  const std::string library = readWebAsset("assets/js/jsvectormap.min.js");
  const std::string world = readWebAsset("assets/js/world.js");
  // The font is binary, so it is encoded as base64 to be embedded in the text of the page.
  const std::string font = base64(readWebAsset("assets/fonts/InterVariable.ttf"));
  replaceFirst(page, "/* SV_VECTORMAP_CSS_PLACEHOLDER */", css);
  replaceFirst(page, "/* SV_JSVECTORMAP_PLACEHOLDER */", library);
  replaceFirst(page, "/* SV_WORLD_MAP_PLACEHOLDER */", world);
  replaceFirst(page, "SV_INTER_FONT_PLACEHOLDER", font);
  return page;
}

void openWorldMapFullscreen(ViewContext& context, Json rows, std::string onlineLabel,
                            std::string usersLabel, std::shared_ptr<WebProcessGroup> group) {
  Navigator* navigator = context.navigator;
  if (navigator == nullptr) return;
  auto view =
      std::make_unique<WorldMapFullscreenView>(context, std::move(rows), std::move(onlineLabel),
                                               std::move(usersLabel), std::move(group), nullptr);
  // Ownership moves to the navigator in the next call; this pointer serves the set-up that
  // follows.
  WorldMapFullscreenView* raw = view.get();
  auto closed = navigator->showDialog(std::move(view), true, "sv-world-map-fullscreen");
  // The navigator centres its dialogs; this one fills the window.
  raw->set_halign(Gtk::ALIGN_FILL);
  raw->set_valign(Gtk::ALIGN_FILL);
  // Set only now because the callback needs the view's own pointer. The check for the topmost
  // dialog keeps a click here from popping a different dialog that has been opened above this one.
  raw->setClose([navigator, raw] {
    if (navigator->isTopmost(*raw)) navigator->pop();
  });
  closed.then([](const Future<void>& done) { (void)done.error(); });
}

WorldMapFullscreenView::WorldMapFullscreenView(ViewContext& context, Json rows,
                                               std::string onlineLabel, std::string usersLabel,
                                               std::shared_ptr<WebProcessGroup> group,
                                               std::function<void()> close)
    // Cut as the dashboard's card cuts them: the same page draws them.
    : rows_(boundDashboardRows(Json{{"rows", std::move(rows)}})["rows"]),
      onlineLabel_(std::move(onlineLabel)),
      usersLabel_(std::move(usersLabel)),
      group_(std::move(group)),
      close_(std::move(close)),
      buttons_(Gtk::ORIENTATION_VERTICAL, 8) {
  set_name("world-map-fullscreen");
  if (context.localizations != nullptr) {
    locale_ = Locale::parse(context.localizations->localeName()).languageCode;
  }
  // Covers both a context without localizations and a locale name that yields no language.
  if (locale_.empty()) locale_ = "en";

  // One step above the application priority, so these rules win over others that are added to this
  // widget at that priority.
  get_style_context()->add_provider(widgetStyleSheet("world_map_fullscreen"),
                                    GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);

  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(32, 32);
  spinner_.start();
  add(spinner_);

  const AppLocalizations* texts = context.localizations;
  auto* closeButton = Gtk::manage(new SvSquareIconButton({
      .iconAsset = "assets/icons/x-close.svg",
      .iconSize = 16,
      .size = 36,
      .onTap =
          [this] {
            // Looked up at the click and not at construction, since the callback may be set later
            // through setClose().
            if (close_) close_();
          },
  }));
  closeButton->set_name("world-map-close");
  closeButton->get_accessible()->set_name(texts != nullptr ? texts->a11yClose() : "Close");
  closeButton->set_halign(Gtk::ALIGN_END);
  closeButton->set_valign(Gtk::ALIGN_START);
  closeButton->set_margin_top(16);
  closeButton->set_margin_end(16);
  add_overlay(*closeButton);

  auto* zoomIn = Gtk::manage(new SvSquareIconButton({
      .iconAsset = "assets/icons/zoom-in.svg",
      .iconSize = 16,
      .size = 36,
      .onTap = [this] { _zoomStep(kZoomInFactor); },
  }));
  zoomIn->set_name("world-map-zoom-in");
  zoomIn->get_accessible()->set_name(texts != nullptr ? texts->a11yZoomIn() : "Zoom in");
  auto* zoomOut = Gtk::manage(new SvSquareIconButton({
      .iconAsset = "assets/icons/zoom-out.svg",
      .iconSize = 16,
      .size = 36,
      .onTap = [this] { _zoomStep(kZoomOutFactor); },
  }));
  zoomOut->set_name("world-map-zoom-out");
  zoomOut->get_accessible()->set_name(texts != nullptr ? texts->a11yZoomOut() : "Zoom out");
  buttons_.pack_start(*zoomIn, Gtk::PACK_SHRINK);
  buttons_.pack_start(*zoomOut, Gtk::PACK_SHRINK);
  buttons_.set_halign(Gtk::ALIGN_END);
  buttons_.set_valign(Gtk::ALIGN_END);
  buttons_.set_margin_bottom(16);
  buttons_.set_margin_end(16);
  add_overlay(buttons_);
  show_all();

  // Started last, because the coroutine rearranges the children set up above. The token tells it
  // after each wait whether this view still exists.
  detach(_init(scope_.token()));
}

WorldMapFullscreenView::~WorldMapFullscreenView() {
  // The controllers are null if the view goes before installGestures() has run. Their handlers
  // carry a raw pointer to this view, so they are disconnected before the reference is released,
  // in case something else still holds the controller.
  for (GtkEventController* controller : {reinterpret_cast<GtkEventController*>(drag_),
                                         reinterpret_cast<GtkEventController*>(pinch_), wheel_}) {
    if (controller == nullptr) continue;
    g_signal_handlers_disconnect_by_data(controller, this);
    g_object_unref(controller);
  }
}

Future<void> WorldMapFullscreenView::_init(LivenessToken alive) {
  // Assembled anew on each opening: the full-screen map is rare, and the
  // font alone would keep a megabyte alive for nothing.
  std::string page = worldMapFullscreenHtml();
  auto controller = co_await SvWebViewController::create(group_);
  // The view may have been destroyed during the wait, so the token is tested after each co_await,
  // before a member is touched.
  if (!alive) co_return;
  co_await controller->configure();
  if (!alive) co_return;
  controller->onPageFinished([this, alive] {
    if (alive) onPageFinished();
  });
  // Started here but awaited only at the end, so that the web view and its gestures are in place
  // while the page loads. The finish callback is registered beforehand, so it cannot miss the end
  // of the load.
  Future<void> load = controller->loadHtmlString(std::move(page));
  _controller = std::move(controller);
  // The spinner stays over the page until it has loaded: a page that never
  // loads leaves the spinner, not a blank sheet.
  remove();
  // The spinner gives up the main place to the web view and becomes an overlay. Being a member, it
  // survives its removal from the container; position 0 puts it beneath the buttons, and input
  // passes through it.
  add_overlay(spinner_);
  set_overlay_pass_through(spinner_, true);
  reorder_overlay(spinner_, 0);
  webView_ = Gtk::manage(new SvWebView(_controller));
  add(*webView_);
  webView_->show();
  installGestures(_controller->widget());
  co_await load;
  if (!alive) co_return;
  spinner_.stop();
  spinner_.hide();
}

void WorldMapFullscreenView::onPageFinished() {
  Json data = Json::object();
  data["rows"] = rows_;
  data["fullscreen"] = true;
  data["locale"] = locale_;
  data["labels"] = Json::object();
  data["labels"]["users"] = usersLabel_;
  data["labels"]["online"] = onlineLabel_;
  // Invalid UTF-8 in a row or label is replaced by the substitute character; with the default
  // handler, dump() would throw.
  const std::string json = data.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The page receives the JSON as a single-quoted string, so the escaping and the quotes belong
  // together.
  run("window.renderWorldMap('" + escapeJsonForJs(json) + "')");
  // Records that the call was sent, not that it succeeded: run() does not wait for the result.
  rendered_ = true;
}

void WorldMapFullscreenView::run(std::string script) {
  if (!_controller) return;
  // The observer has to see the text before it is moved into the controller.
  if (scriptObserver_) scriptObserver_(script);
  ignoreOutcome(_controller->runJavaScript(std::move(script)));
}

void WorldMapFullscreenView::_onInteractionStart() {
  // A pinch reports its scale relative to where it began, so every interaction starts again from
  // 1.
  _lastScale = 1.0;
  if (_controller) run("window.svMapHideTooltip()");
}

// Takes the pan as a step since the last update, but the scale as a total since the interaction
// began. The page wants steps for both, so the scale is divided by the last one sent: totals of
// 1.2 and then 1.5 go out as 1.2 and 1.25, whose product is 1.5. A scale of exactly 1 sends no
// zoom, which is what a drag passes.
void WorldMapFullscreenView::_onInteractionUpdate(double dx, double dy, double scale, double x,
                                                  double y) {
  if (!_controller) return;
  if (dx != 0.0 || dy != 0.0) {
    run("window.svMapPanBy(" + formatScriptNumber(dx) + ", " + formatScriptNumber(dy) + ")");
  }
  if (scale != 1.0) {
    const double factor = scale / _lastScale;
    _lastScale = scale;
    run("window.svMapZoomBy(" + formatScriptNumber(factor) + ", " + formatScriptNumber(x) + ", " +
        formatScriptNumber(y) + ", false)");
  }
  // The web view itself never moves: the page moves the map.
}

void WorldMapFullscreenView::_zoomStep(double factor) {
  if (!_controller) return;
  run("window.svMapHideTooltip(); window.svMapZoomStep(" + formatScriptNumber(factor) + ")");
}

void WorldMapFullscreenView::installGestures(GtkWidget* target) {
  // Caught on the way to the page but never claimed, so presses, releases
  // and motion still reach it: its tooltips and clicks keep working.
  drag_ = gtk_gesture_drag_new(target);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag_), GTK_PHASE_CAPTURE);
  g_signal_connect(drag_, "drag-begin",
                   G_CALLBACK(+[](GtkGestureDrag*, double, double, gpointer data) {
                     auto* self = static_cast<WorldMapFullscreenView*>(data);
                     self->dragging_ = false;
                     self->dragX_ = 0;
                     self->dragY_ = 0;
                   }),
                   this);
  g_signal_connect(drag_, "drag-update",
                   G_CALLBACK(+[](GtkGestureDrag* gesture, double x, double y, gpointer data) {
                     auto* self = static_cast<WorldMapFullscreenView*>(data);
                     // The fingers of a pinch can drive the drag gesture too; the pinch already
                     // pans by its centre, so the map would move twice.
                     if (self->pinching_) return;
                     if (!self->dragging_) {
                       // An offset of (2, 2) is about 2.8 pixels and still a click, while (3, 0)
                       // starts the pan. The first update then carries the whole offset, so the
                       // distance up to the threshold is not lost.
                       if (std::hypot(x, y) < kDragThreshold) return;
                       self->dragging_ = true;
                       self->_onInteractionStart();
                     }
                     double startX = 0;
                     double startY = 0;
                     gtk_gesture_drag_get_start_point(gesture, &startX, &startY);
                     // GTK gives offsets from the start of the drag, so the previous one is
                     // subtracted: 10 followed by 14 pans by 4.
                     self->_onInteractionUpdate(x - self->dragX_, y - self->dragY_, 1.0, startX + x,
                                                startY + y);
                     self->dragX_ = x;
                     self->dragY_ = y;
                   }),
                   this);

  pinch_ = gtk_gesture_zoom_new(target);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(pinch_), GTK_PHASE_CAPTURE);
  g_signal_connect(pinch_, "begin",
                   G_CALLBACK(+[](GtkGesture* gesture, GdkEventSequence*, gpointer data) {
                     auto* self = static_cast<WorldMapFullscreenView*>(data);
                     self->pinching_ = true;
                     // The centre at the start is the base from which the first pan step is
                     // measured.
                     gtk_gesture_get_bounding_box_center(gesture, &self->pinchX_, &self->pinchY_);
                     self->_onInteractionStart();
                   }),
                   this);
  g_signal_connect(pinch_, "scale-changed",
                   G_CALLBACK(+[](GtkGestureZoom* gesture, double scale, gpointer data) {
                     auto* self = static_cast<WorldMapFullscreenView*>(data);
                     // Preset to the last centre, so that a failed lookup of the bounding box
                     // means no pan and a zoom around the old point.
                     double x = self->pinchX_;
                     double y = self->pinchY_;
                     gtk_gesture_get_bounding_box_center(GTK_GESTURE(gesture), &x, &y);
                     self->_onInteractionUpdate(x - self->pinchX_, y - self->pinchY_, scale, x, y);
                     self->pinchX_ = x;
                     self->pinchY_ = y;
                   }),
                   this);
  g_signal_connect(pinch_, "end", G_CALLBACK(+[](GtkGesture*, GdkEventSequence*, gpointer data) {
                     static_cast<WorldMapFullscreenView*>(data)->pinching_ = false;
                   }),
                   this);

  // The wheel zooms around the pointer, one short gesture per step.
  wheel_ = gtk_event_controller_scroll_new(target, GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
  gtk_event_controller_set_propagation_phase(wheel_, GTK_PHASE_CAPTURE);
  g_signal_connect(wheel_, "scroll",
                   G_CALLBACK(+[](GtkEventControllerScroll*, double, double dy, gpointer data) {
                     auto* self = static_cast<WorldMapFullscreenView*>(data);
                     double x = 0;
                     double y = 0;
                     // The signal carries no pointer position, so it is read from the event being
                     // handled. That event is a copy owned by the caller and must be freed;
                     // without one the point stays at (0, 0).
                     if (GdkEvent* event = gtk_get_current_event()) {
                       gdk_event_get_coords(event, &x, &y);
                       gdk_event_free(event);
                     }
                     self->_onInteractionStart();
                     // The start call just before has reset the scale, so the factor goes out
                     // undivided: a dy of -1 gives exp(0.25), about 1.28, and a dy of 1 gives
                     // about 0.78.
                     self->_onInteractionUpdate(
                         0, 0, std::exp(-dy * kWheelStepPixels / kWheelScaleDivisor), x, y);
                   }),
                   this);
}

}  // namespace sorvane
