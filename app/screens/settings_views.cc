/*
 * Builds the widgets of a settings screen: notification rows, a picture loaded over HTTP, a button
 * and a coloured dot. The rows do not decide settings themselves: configure() hands in the value
 * to show and the callbacks, a click or key runs a callback, and the switch moves once configure()
 * brings a new value. A row passes that state to its slot, which shows either the switch or, while
 * busy, a spinner. The picture is scaled on a worker thread, and its bytes are kept so that a
 * change of screen density needs no second download.
 */
#include "screens/settings_views.h"

#include <atkmm/object.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

#include "core/gref.h"
#include "platform.h"
#include "services/http_client.h"
#include "theme/theme.h"
#include "ui/activation.h"
#include "ui/bounded_label.h"
#include "ui/list_focus.h"
#include "ui/pixbuf_worker.h"
#include "ui/widget_style.h"
#include "utils/picture_decode.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kAnimationStep{16};

// Organization pictures are small; a file that claims more than this is not
// decoded, so a hostile one cannot make the client allocate gigabytes.
constexpr PictureLimits kOrgPictureLimits{.maxPixels = 4096LL * 4096, .maxEdge = 4096};
constexpr char kPlaceholder[] = "assets/icons/noorganization-squircle.svg";

// Eases in and out.
double eased(double progress) { return progress * progress * (3 - 2 * progress); }

// Four quarter arcs, clockwise from the top right; cairo joins them with the straight sides. The
// radius must not exceed half the shorter side, or the arcs overlap. The new sub-path keeps a line
// from being drawn from an earlier current point.
void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius) {
  cr->begin_new_sub_path();
  cr->arc(width - radius, radius, radius, -M_PI / 2, 0);
  cr->arc(width - radius, height - radius, radius, 0, M_PI / 2);
  cr->arc(radius, height - radius, radius, M_PI / 2, M_PI);
  cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// The size that covers `edge` × `edge` with the picture's proportions.
std::pair<int, int> coverSize(int width, int height, int edge) {
  // The larger ratio wins, so neither side falls short of the edge: 200 × 100 for an edge of 50
  // gives max(0.25, 0.5) = 0.5, hence 100 × 50. Rounding up keeps a fraction from leaving a gap.
  // Both dimensions must be above zero, as they are divisors.
  const double factor =
      std::max(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
  return {std::max(1, static_cast<int>(std::ceil(width * factor))),
          std::max(1, static_cast<int>(std::ceil(height * factor)))};
}

// On a worker thread: the picture in `bytes` scaled to cover `edge` × `edge`;
// null when it is not a picture or is too large.
GdkPixbuf* decodeCover(const std::string& bytes, int edge) {
  return decodePicture(bytes, kOrgPictureLimits,
                       [edge](int width, int height) { return coverSize(width, height, edge); })
      .pixbuf;
}

Future<GRef<GdkPixbuf>> decodeCoverInBackground(std::shared_ptr<const std::string> bytes,
                                                int edge) {
  // The task holds its own share of the bytes, so they outlive the caller's pointer while the
  // worker reads them.
  return decodeOnWorker([bytes = std::move(bytes), edge] { return decodeCover(*bytes, edge); });
}

Cairo::RefPtr<Cairo::Surface> surfaceOf(GdkPixbuf* pixbuf, int scale) {
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
  // The surface was created with a reference that belongs to this function; true hands it to the
  // wrapper, which would otherwise take a second one and leak the surface.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
}

}  // namespace

namespace detail {

// ---- NotifSwitch

NotifSwitch::NotifSwitch() {
  // Above the switch: its own clicks would move it before anyone confirmed.
  set_visible_window(false);
  set_above_child(true);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
  styled(control_, "sv-notif-switch");
  control_.set_halign(Gtk::ALIGN_CENTER);
  control_.set_valign(Gtk::ALIGN_CENTER);
  // Before the switch's own key bindings, which would move it.
  control_.signal_key_press_event().connect(sigc::mem_fun(*this, &NotifSwitch::onKeyPress), false);
  // Catches a move that came neither from the pointer nor from an activation key, such as one made
  // through the accessibility interface.
  control_.property_active().signal_changed().connect(
      sigc::mem_fun(*this, &NotifSwitch::onActiveChanged));
  add(control_);
}

// The sole way to change the value shown. value_ is set before the switch moves, and syncing_
// marks the move as the program's own, so onActiveChanged() does not take it for a request.
void NotifSwitch::configure(bool value, std::function<void()> onChanged) {
  value_ = value;
  onChanged_ = std::move(onChanged);
  if (control_.get_active() != value) {
    syncing_ = true;
    control_.set_active(value);
    syncing_ = false;
  }
}

bool NotifSwitch::on_button_press_event(GdkEventButton* event) {
  // The second press of a double click also arrives as a GDK_2BUTTON_PRESS, which is not counted
  // again.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) pressed_ = true;
  // Handled for the other buttons too, so a press on the switch does not travel on to the row
  // around it and run the row's action.
  return true;
}

bool NotifSwitch::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return true;
  // A press that is dragged off the switch before the release counts as cancelled.
  const bool clicked = pressed_ && isInside(*this, event);
  pressed_ = false;
  if (clicked) request();
  return true;
}

bool NotifSwitch::onKeyPress(GdkEventKey* event) {
  if (!isActivationKey(event)) return false;
  request();
  // Stopping the key here keeps the switch from moving and the enclosing row from acting on the
  // same key.
  return true;
}

// Puts the switch back to value_ first and then asks for the change, so it shows the old position
// until configure() confirms a new one.
void NotifSwitch::onActiveChanged() {
  if (syncing_ || control_.get_active() == value_) return;
  syncing_ = true;
  control_.set_active(value_);
  syncing_ = false;
  request();
}

void NotifSwitch::request() {
  // The call may configure this switch anew.
  const auto changed = onChanged_;
  // Calling the local copy matters: if configure() replaced onChanged_ during the call, the
  // function being run would be destroyed under itself. An empty callback makes the request do
  // nothing.
  if (changed) changed();
}

// ---- SwitchSlot

SwitchSlot::SwitchSlot() {
  set_size_request(40, 28);
  set_hexpand(false);
  set_valign(Gtk::ALIGN_CENTER);
  spinner_.set_size_request(14, 14);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  add(switch_, "switch");
  add(spinner_, "spinner");
  show_all();
  // Comes after show_all(), because a Gtk::Stack accepts as its visible child only a widget that
  // is itself shown.
  set_visible_child(switch_);
}

void SwitchSlot::configure(const std::string& name, bool value, bool busy,
                           std::function<void()> onChanged) {
  switch_.control().get_accessible()->set_name(name);
  switch_.configure(value, std::move(onChanged));
  // Tested before the stack changes page and before busy_ is updated: afterwards the switch is
  // hidden and the change from idle to busy can no longer be seen. The nearest ancestor that can
  // take the focus gets it.
  if (busy && !busy_ && switch_.control().is_focus()) {
    // The switch is about to hide: the keyboard focus stays on its row.
    for (Gtk::Widget* up = get_parent(); up != nullptr; up = up->get_parent()) {
      if (up->get_can_focus()) {
        up->grab_focus();
        break;
      }
    }
  }
  busy_ = busy;
  if (busy) {
    set_visible_child(spinner_);
    spinner_.start();
  } else {
    set_visible_child(switch_);
    spinner_.stop();
  }
}

// ---- ActionRow

ActionRow::ActionRow() {
  set_visible_window(false);
  set_can_focus(true);
  styled(*this, "sv-notif-row");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
}

void ActionRow::activateRow() {
  // Copied because the action may configure this row again and replace action_ while it runs. A
  // row without an action ignores activation.
  const auto action = action_;
  if (action) action();
}

bool ActionRow::on_button_press_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  grab_focus();
  return true;
}

bool ActionRow::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return false;
  const bool clicked = pressed_ && isInside(*this, event);
  pressed_ = false;
  if (clicked) activateRow();
  return true;
}

// The row is a stop of its own, and the switch inside it the next one: a
// container that takes the focus would otherwise never pass it inside.
bool ActionRow::on_focus(Gtk::DirectionType direction) {
  const bool forward = direction == Gtk::DIR_TAB_FORWARD || direction == Gtk::DIR_DOWN ||
                       direction == Gtk::DIR_RIGHT;
  const auto inside = [&] {
    return focusChildrenOnly(*this, [&] { return Gtk::EventBox::on_focus(direction); });
  };
  // Tab goes to the row, then the switch, then out; Shift+Tab goes to the switch, then the row,
  // then out. With the row focused, a forward move tries the inside, and a backward one returns
  // false so that the parent moves on.
  if (has_focus()) return forward && inside();
  if (get_focus_child() != nullptr || !forward) {
    // Leaving the switch backwards, or coming in from behind, stops on the row.
    if (inside()) return true;
    // Nothing further inside in the forward direction, so the focus leaves the row. Going
    // backwards, the row itself is the next stop.
    if (forward) return false;
  }
  grab_focus();
  return true;
}

bool ActionRow::on_key_press_event(GdkEventKey* event) {
  if (!isActivationKey(event)) return Gtk::EventBox::on_key_press_event(event);
  activateRow();
  return true;
}

bool ActionRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::EventBox::on_draw(cr);
  // Painted after the children, so the focus ring lies on top of them.
  if (has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return drawn;
}

// ---- TurningChevron

TurningChevron::TurningChevron()
    : TintedIcon(platform().asset("assets/icons/chevron-right.svg"), 16, palette::kMutedGrey) {}

void TurningChevron::setTurned(bool turned, bool animate) {
  // A repeated call with the same state leaves a running turn undisturbed, so rows can be
  // configured again midway.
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
  // The last step is cut to what remains, so progress ends at exactly 1: with 8 ms left it waits
  // 8, not 16. Time is counted in planned steps, so late timers stretch the turn instead of
  // skipping part of it.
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
  // A turn_ of 1 is a quarter turn, clockwise on screen because y grows downwards; 0.5 gives 45
  // degrees. The translations around it make the icon's centre the pivot instead of its top left
  // corner.
  cr->rotate(turn_ * M_PI / 2);
  cr->translate(-x, -y);
  TintedIcon::on_draw(cr);
  cr->restore();
  return true;
}

// ---- NotifProjectRow

NotifProjectRow::NotifProjectRow() {
  line_.set_margin_start(16);
  line_.set_margin_end(8);
  line_.set_margin_top(6);
  line_.set_margin_bottom(6);
  name_.set_xalign(0);
  styled(name_, "sv-notif-project-name");
  line_.pack_start(name_, true, true);
  line_.pack_start(slot_, false, false);
  chevron_.set_margin_start(4);
  line_.pack_start(chevron_, false, false);
  add(line_);
  show_all();
}

// The switch gets onToggle and the row gets onExpand, so a click beside the switch opens the
// project. A busy switch does not block that.
void NotifProjectRow::configure(Config config) {
  setOneLine(name_, config.name);
  get_accessible()->set_name(config.name);
  slot_.configure(config.name, config.enabled, config.busy, std::move(config.onToggle));
  // A card built while its project is open shows the chevron turned at once.
  chevron_.setTurned(config.expanded, configured_);
  // Must precede the move below, which may leave onExpand empty; a project that cannot expand has
  // a faint chevron.
  chevron_.set_opacity(config.onExpand ? 1.0 : 0.3);
  setAction(std::move(config.onExpand));
  configured_ = true;
}

// ---- NotifRow

NotifRow::NotifRow() {
  line_.set_margin_start(28);
  line_.set_margin_end(28);
  line_.set_margin_top(6);
  line_.set_margin_bottom(6);
  label_.set_xalign(0);
  styled(label_, "sv-notif-stream-name");
  line_.pack_start(label_, true, true);
  line_.pack_start(slot_, false, false);
  add(line_);
  show_all();
}

// The switch and the whole row share onToggle, so it is copied for the slot first and moved into
// the row's action last. While busy the row has no action, so a click beside the spinner does not
// ask for the change twice.
void NotifRow::configure(Config config) {
  setOneLine(label_, config.label);
  get_accessible()->set_name(config.label);
  // Disabled: the switch keeps showing its own position but does nothing.
  slot_.configure(config.label, config.enabled, config.busy,
                  config.disabled ? nullptr : config.onToggle);
  setAction(config.busy || config.disabled ? nullptr : std::move(config.onToggle));
  set_opacity(config.disabled ? 0.5 : 1.0);
  set_sensitive(!config.disabled);
}

// ---- OrgAvatar

OrgAvatar::OrgAvatar(std::optional<std::string> profilePictureUrl)
    : url_(std::move(profilePictureUrl)) {
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  // Sharp again when the window moves to a screen of another density.
  property_scale_factor().signal_changed().connect([this] {
    // Works from the bytes already downloaded. Before they arrive, the redraw alone suffices,
    // since on_draw() loads a placeholder for the new scale.
    if (bytes_) detach(decode());
    queue_draw();
  });
  if (url_ && !url_->empty()) detach(_load(*url_));
}

// A failed request or a status other than 200 leaves bytes null, and the placeholder stays. On
// success loading_ remains true until decode() ends.
Future<void> OrgAvatar::_load(std::string url) {
  const LivenessToken alive = scope_.token();
  loading_ = true;
  std::shared_ptr<const std::string> bytes;
  try {
    auto pending = httpClient().get(std::move(url), {}, scope_.cancellable());
    HttpResponse response = co_await pending;
    if (response.status == 200) {
      bytes = std::make_shared<const std::string>(std::move(response.bytes));
    }
  } catch (const std::exception&) {
    // The placeholder stays.
  }
  // The avatar may be gone after the wait, so this check has to come before members are touched.
  if (!alive) co_return;
  if (!bytes) {
    loading_ = false;
    co_return;
  }
  bytes_ = std::move(bytes);
  co_await decode();
}

Future<void> OrgAvatar::decode() {
  const NewestWins::Turn turn = decodes_.begin();
  // Read before the wait and used after it, so the surface is tagged with the density it was
  // decoded for, even if the window has moved meanwhile.
  const int scale = std::max(1, get_scale_factor());
  loading_ = true;
  const GRef<GdkPixbuf> pixbuf = co_await decodeCoverInBackground(bytes_, kSize * scale);
  // A newer decode has taken over; it owns picture_ and loading_ now, and an older result must not
  // overwrite them.
  if (!turn) co_return;
  loading_ = false;
  if (pixbuf) {
    picture_ = surfaceOf(pixbuf.get(), scale);
    renditionSize_ = {gdk_pixbuf_get_width(pixbuf.get()), gdk_pixbuf_get_height(pixbuf.get())};
  } else {
    picture_.clear();
    renditionSize_ = {0, 0};
  }
  queue_draw();
}

bool OrgAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int scale = std::max(1, get_scale_factor());
  // Loaded at the first draw that lacks a picture, then cached for that scale.
  if (!picture_ && (!placeholder_ || placeholderScale_ != scale)) {
    const std::string path = platform().asset(kPlaceholder);
    int width = 0;
    int height = 0;
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr && width > 0 &&
        height > 0) {
      const auto [w, h] = coverSize(width, height, kSize * scale);
      // FALSE takes w and h as given; coverSize() has already kept the proportions.
      const auto pixbuf = GRef<GdkPixbuf>::adopt(
          gdk_pixbuf_new_from_file_at_scale(path.c_str(), w, h, FALSE, nullptr));
      if (pixbuf) placeholder_ = surfaceOf(pixbuf.get(), scale);
    }
    placeholderScale_ = scale;
  }
  const Cairo::RefPtr<Cairo::Surface>& surface = picture_ ? picture_ : placeholder_;
  if (!surface) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  // Centred and cropped to the rounded square.
  cairo_surface_t* raw = surface->cobj();
  // Image pixels divided by the scale give the units cr draws in: 96 pixels at scale 2 span 48.
  const double surfaceWidth = static_cast<double>(cairo_image_surface_get_width(raw)) / scale;
  const double surfaceHeight = static_cast<double>(cairo_image_surface_get_height(raw)) / scale;
  cr->save();
  roundedRectangle(cr, width, height, kCornerRadius);
  cr->clip();
  // The offset is zero or negative when the picture covers the square: 60 units in a width of 40
  // start at -10, and the clip cuts 10 from either side.
  cr->set_source(surface, (width - surfaceWidth) / 2, (height - surfaceHeight) / 2);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
  return true;
}

// ---- FullWidthButton

FullWidthButton::FullWidthButton(const std::string& label, std::function<void()> onTap,
                                 std::optional<std::string> iconAsset) {
  styled(*this, "sv-full-width-button");
  set_hexpand(true);
  set_size_request(-1, 42);
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  content->set_halign(Gtk::ALIGN_CENTER);
  if (iconAsset) {
    content->pack_start(
        *Gtk::manage(new TintedIcon(platform().asset(*iconAsset), 13, palette::kText)), false,
        false);
  }
  auto* text = Gtk::manage(new Gtk::Label(label));
  text->set_ellipsize(Pango::ELLIPSIZE_END);
  content->pack_start(*text, true, true);
  add(*content);
  // The content is a box, not the button's own label, so the name for assistive tools is set by
  // hand.
  get_accessible()->set_name(label);
  signal_clicked().connect([onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  show_all();
}

// ---- StatusDot

StatusDot::StatusDot() {
  set_size_request(8, 8);
  set_valign(Gtk::ALIGN_CENTER);
}

void StatusDot::setColor(const std::string& color) {
  if (color == color_) return;
  color_ = color;
  queue_draw();
}

bool StatusDot::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Without a colour the dot keeps its place but paints nothing.
  if (color_.empty()) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA(color_));
  // The shorter side sets the radius, so the dot stays round in a stretched allocation: 8 × 20
  // gives a radius of 4.
  cr->arc(width / 2, height / 2, std::min(width, height) / 2, 0, 2 * M_PI);
  cr->fill();
  return true;
}

}  // namespace detail

}  // namespace sorvane
