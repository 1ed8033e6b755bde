/*
 * Shows the account, its organization, the notification switches and the connection state, and
 * sends the changes made there. Clicks change the opt-out, busy and expanded sets, directly or
 * from a coroutine, and rebuild() then copies those sets into the rows through their configure
 * calls. The page must be built before the first rebuild, which writes to widgets that buildPage
 * creates. Coroutines check a liveness token after a wait before they touch the screen again. The
 * organization's picture is decoded on a worker thread and handed back to the main loop for
 * drawing.
 */
#include "screens/settings_screen.h"

#include <atkmm/object.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gdkmm/general.h>
#include <gtkmm/separator.h>
#include <gtkmm/viewport.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "config.h"
#include "core/cancelled.h"
#include "core/debug.h"
#include "core/gref.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "providers/org_provider.h"
#include "services/auth_service.h"
#include "services/http_client.h"
#include "services/realtime_service.h"
#include "services/url_encoding.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "widgets/sv_card.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

constexpr int kMaxContentWidth = 640;
constexpr int kPageInset = 24;
constexpr std::chrono::milliseconds kAnimationStep{16};
// In milliseconds, equal to the chevron's turn, so that the section and the chevron finish
// together.
constexpr unsigned kSectionDuration = 200;
// Organization pictures are small; a file that claims more than this is not
// decoded, so a hostile one cannot make the client allocate gigabytes.
constexpr int kMaxSourceEdge = 4096;
constexpr char kPlaceholder[] = "assets/icons/noorganization-squircle.svg";

// A text member of a record; none when the record or the member is missing
// or the member is not a string.
std::optional<std::string> textMember(const std::optional<nlohmann::json>& record,
                                      const char* key) {
  // Text fields from the service go through this check, so a null, a number or an absent key gives
  // none instead of an exception from the JSON library.
  if (!record || !record->is_object()) return std::nullopt;
  const auto member = record->find(key);
  if (member == record->end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// The text, or "—" when there is none to show.
std::string orDash(const std::optional<std::string>& text) {
  return text && !text->empty() ? *text : "—";
}

// One line of text from outside, cut with an ellipsis.
void oneLine(Gtk::Label& label, const std::string& text) {
  // Rebuilds run often, so unchanged text ends here. A new label given empty text also leaves
  // early and gets its ellipsis settings with its first real text.
  if (label.get_text() == text) return;
  setBoundedText(label, text, 1);
  label.set_line_wrap(false);
  label.set_ellipsize(Pango::ELLIPSIZE_END);
  // With an ellipsis the width in characters sets the label's minimum, so a long name shrinks to
  // fit and cannot force the page wider than the window.
  label.set_width_chars(1);
}

void styled(Gtk::Widget& widget, const char* styleClass) {
  widget.get_style_context()->add_class(styleClass);
}

bool isActivationKey(const GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      return true;
    default:
      return false;
  }
}

bool isInside(const Gtk::Widget& widget, const GdkEventButton* event) {
  // Event positions count from the widget's top left corner. The far edges are outside: at a width
  // of 40, x may be 0 up to just under 40.
  return event->x >= 0 && event->y >= 0 && event->x < widget.get_allocated_width() &&
         event->y < widget.get_allocated_height();
}

// Eases in and out.
double eased(double progress) { return progress * progress * (3 - 2 * progress); }

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius) {
  // Without a new sub-path cairo would draw a line from the current point to the first arc. Cairo
  // joins the four corner arcs with the straight sides by itself. The radius must not exceed half
  // the shorter side.
  cr->begin_new_sub_path();
  cr->arc(width - radius, radius, radius, -M_PI / 2, 0);
  cr->arc(width - radius, height - radius, radius, 0, M_PI / 2);
  cr->arc(radius, height - radius, radius, M_PI / 2, M_PI);
  cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// The size that covers `edge` × `edge` with the picture's proportions.
std::pair<int, int> coverSize(int width, int height, int edge) {
  // The larger ratio wins, so the shorter side fills the edge and the longer one overhangs: 200 ×
  // 100 for an edge of 50 has the ratios 0.25 and 0.5 and becomes 100 × 50. Rounding up avoids a
  // gap of part of a pixel, and the floor of 1 avoids a zero size.
  const double factor =
      std::max(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
  return {std::max(1, static_cast<int>(std::ceil(width * factor))),
          std::max(1, static_cast<int>(std::ceil(height * factor)))};
}

// On a worker thread: the picture in `bytes` scaled to cover `edge` × `edge`;
// null when it is not a picture or is too large.
GdkPixbuf* decodeCover(const std::string& bytes, int edge) {
  // Shared with the size callback through its data pointer. It may live on the stack because the
  // loader is released before this function returns.
  struct Probe {
    int edge;
    bool refused = false;
  } probe{edge};
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(
      loader, "size-prepared",
      G_CALLBACK(+[](GdkPixbufLoader* self, gint width, gint height, gpointer data) {
        auto* probing = static_cast<Probe*>(data);
        // Runs once the header has given the dimensions. 4096 × 4096 is accepted, 4097 × 10 is
        // refused; the flag ends the write loop at its next check and makes the result null.
        if (width <= 0 || height <= 0 || width > kMaxSourceEdge || height > kMaxSourceEdge) {
          probing->refused = true;
          return;
        }
        const auto size = coverSize(width, height, probing->edge);
        gdk_pixbuf_loader_set_size(self, size.first, size.second);
      }),
      &probe);
  const auto* data = reinterpret_cast<const guchar*>(bytes.data());
  // A small first piece: the header tells the size before much is decoded.
  gsize at = 0;
  gsize piece = 4096;
  bool ok = !bytes.empty();
  while (ok && !probe.refused && at < bytes.size()) {
    const gsize length = std::min(piece, bytes.size() - at);
    // A failed write closes the loader itself.
    ok = gdk_pixbuf_loader_write(loader, data + at, length, nullptr) != FALSE;
    at += length;
    piece = 64 * 1024;
  }
  if (ok) ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* pixbuf = nullptr;
  if (ok && !probe.refused) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    // The loader owns the picture it returns, so a reference is taken before the loader is
    // released. The caller receives that reference and must release it.
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

// One decoding on its way through the worker. It is made on the heap and deleted in the completion
// callback once the result has been passed on. The bytes are shared and const, so the worker can
// read them while the avatar keeps them too.
struct CoverJob {
  std::shared_ptr<const std::string> bytes;
  int edge;
  Completer<GRef<GdkPixbuf>> done;
};

Future<GRef<GdkPixbuf>> decodeCoverInBackground(std::shared_ptr<const std::string> bytes,
                                                int edge) {
  auto* job = new CoverJob{std::move(bytes), edge, {}};
  Future<GRef<GdkPixbuf>> done = job->done.future();
  // The callback runs in the main context this function was called from, not on the worker, so the
  // future is completed on the thread that draws.
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* finished = static_cast<CoverJob*>(data);
        auto pixbuf = GRef<GdkPixbuf>::adopt(
            static_cast<GdkPixbuf*>(g_task_propagate_pointer(G_TASK(result), nullptr)));
        finished->done.complete(std::move(pixbuf));
        delete finished;
      },
      job);
  // No destroy function here: the callback deletes the job, and a second owner would free it
  // twice.
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    const auto* decoding = static_cast<const CoverJob*>(data);
    g_task_return_pointer(running, decodeCover(*decoding->bytes, decoding->edge), g_object_unref);
  });
  g_object_unref(task);
  return done;
}

Cairo::RefPtr<Cairo::Surface> surfaceOf(GdkPixbuf* pixbuf, int scale) {
  // The scale marks the surface as dense: 80 pixels at scale 2 are drawn 40 units wide. The true
  // hands the new surface's reference to the wrapper, so it is not released here.
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
}

// A vertical column at most `maxWidth` wide, and as wide as that when the
// space allows.
class CappedColumn : public Gtk::Box {
 public:
  explicit CappedColumn(int maxWidth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), maxWidth_(maxWidth) {}

 protected:
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    // A widget that is not set to fill gets at most its natural width, so raising that to the cap
    // makes the column 640 wide where there is room and narrower elsewhere. A minimum above the
    // cap wins, because the natural width must not be below it.
    natural = std::max(minimum, maxWidth_);
  }

 private:
  int maxWidth_;
};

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
  // Catches changes that bypass the mouse and key handlers, for example from assistive technology.
  control_.property_active().signal_changed().connect(
      sigc::mem_fun(*this, &NotifSwitch::onActiveChanged));
  add(control_);
}

// A new value reaches the switch here. value_ is set first and syncing_ wraps the change, so
// onActiveChanged does not mistake it for a request by the user.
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
  // Presses are swallowed whatever their button, so they do not reach the row around the switch,
  // whose own click action would run as well.
  if (event->button == GDK_BUTTON_PRIMARY && event->type == GDK_BUTTON_PRESS) pressed_ = true;
  return true;
}

bool NotifSwitch::on_button_release_event(GdkEventButton* event) {
  if (event->button != GDK_BUTTON_PRIMARY) return true;
  const bool clicked = pressed_ && isInside(*this, event);
  pressed_ = false;
  if (clicked) request();
  return true;
}

bool NotifSwitch::onKeyPress(GdkEventKey* event) {
  if (!isActivationKey(event)) return false;
  request();
  return true;
}

void NotifSwitch::onActiveChanged() {
  // Something other than configure moved the switch: it is put back to the confirmed value first,
  // then the change is requested like a click. The flag keeps the second set_active from counting
  // as another request.
  if (syncing_ || control_.get_active() == value_) return;
  syncing_ = true;
  control_.set_active(value_);
  syncing_ = false;
  request();
}

void NotifSwitch::request() {
  // The call may configure this switch anew.
  const auto changed = onChanged_;
  // An empty callback is normal: a disabled row passes none, and the click then does nothing.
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
  set_visible_child(switch_);
}

void SwitchSlot::configure(const std::string& name, bool value, bool busy,
                           std::function<void()> onChanged) {
  switch_.control().get_accessible()->set_name(name);
  switch_.configure(value, std::move(onChanged));
  // Only the change from idle to busy moves the focus; rebuilds during the same request leave it
  // where the user has put it since.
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
  // Lets the keyboard reach the row. SwitchSlot relies on it too, as it looks upwards for a
  // focusable widget when its switch hides.
  set_can_focus(true);
  styled(*this, "sv-notif-row");
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  get_accessible()->set_role(Atk::ROLE_PUSH_BUTTON);
}

void ActionRow::activateRow() {
  // Copied before the call: the action can rebuild the screen, which configures this row again and
  // may replace action_ while it is still running.
  const auto action = action_;
  if (action) action();
}

bool ActionRow::on_button_press_event(GdkEventButton* event) {
  // GTK sends an extra event for a double click besides the two plain presses; passing it over
  // leaves exactly two clicks.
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

bool ActionRow::on_key_press_event(GdkEventKey* event) {
  if (!isActivationKey(event)) return Gtk::EventBox::on_key_press_event(event);
  activateRow();
  return true;
}

bool ActionRow::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const bool drawn = Gtk::EventBox::on_draw(cr);
  if (has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return drawn;
}

// ---- TurningChevron

TurningChevron::TurningChevron()
    : TintedIcon(platform().asset("assets/icons/chevron-right.svg"), 16, palette::kMutedGrey) {}

void TurningChevron::setTurned(bool turned, bool animate) {
  // Rebuilds call this with the same value again and again; returning here lets a turn in progress
  // go on undisturbed.
  if (turned == turned_) return;
  turned_ = turned;
  if (!animate) {
    // A step still pending would move the chevron away from its final place.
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
  // Never more than the time left: after 192 ms only 8 are due, so progress reaches exactly 1.
  const auto by = std::min(kAnimationStep, kTurnDuration - elapsed_);
  timer_.start(by, [this, by] {
    elapsed_ += by;
    const double progress = static_cast<double>(elapsed_.count()) / kTurnDuration.count();
    const double target = turned_ ? 1 : 0;
    // Interpolated from where the turn began, not from the last step. Halfway through an opening,
    // eased(0.5) is 0.5 and the chevron stands at 0.5; turned back from there, a quarter of the
    // time later it stands at 0.5 − 0.5 × 0.15625, about 0.42.
    turn_ = from_ + (target - from_) * eased(progress);
    queue_draw();
    if (elapsed_ < kTurnDuration) scheduleStep();
  });
}

bool TurningChevron::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double x = get_allocated_width() / 2.0;
  const double y = get_allocated_height() / 2.0;
  cr->save();
  // Moves the origin to the centre, turns and moves back, so the icon spins in place; a turn_ of 1
  // is a quarter circle, clockwise on screen. Restoring the saved state keeps the rotation from
  // whatever is drawn next.
  cr->translate(x, y);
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

// This row has two actions: a click on the switch changes the notifications, a click elsewhere on
// the row opens or closes the streams.
void NotifProjectRow::configure(Config config) {
  oneLine(name_, config.name);
  get_accessible()->set_name(config.name);
  slot_.configure(config.name, config.enabled, config.busy, std::move(config.onToggle));
  // A card built while its project is open shows the chevron turned at once.
  chevron_.setTurned(config.expanded, configured_);
  // Without streams there is nothing to open: the chevron pales and the row gets an empty action.
  // The opacity comes first because the next line moves onExpand away.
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

// Here the whole row does what its switch does, unlike a project row. The slot takes a copy of
// onToggle before setAction moves it away, so the order of the two calls matters.
void NotifRow::configure(Config config) {
  oneLine(label_, config.label);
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
    // The bytes were kept for this: the picture is decoded again for the new density without
    // another download. Before they have arrived there is nothing to decode, and _load will use
    // the density of that moment.
    if (bytes_) detach(decode());
    queue_draw();
  });
  if (url_ && !url_->empty()) detach(_load(*url_));
}

// Fetches the picture, then decodes it. A status other than 200 and a failed request both end
// without bytes and without a report. The address is taken by value because the coroutine can
// outlive the caller's copy.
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
  // The avatar may have been destroyed during the wait, for instance for a new picture address.
  // The token is a local, so asking it touches no member.
  if (!alive) co_return;
  if (!bytes) {
    loading_ = false;
    co_return;
  }
  bytes_ = std::move(bytes);
  co_await decode();
}

Future<void> OrgAvatar::decode() {
  const LivenessToken alive = scope_.token();
  // Only the newest scale may land.
  const unsigned generation = ++decodeGeneration_;
  const int scale = std::max(1, get_scale_factor());
  loading_ = true;
  const GRef<GdkPixbuf> pixbuf = co_await decodeCoverInBackground(bytes_, kSize * scale);
  // If the scale changes during the first decode, the second call raises the counter to 2; the
  // first then finds its 1 outdated and leaves loading_ and the picture to the second.
  if (!alive || generation != decodeGeneration_) co_return;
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
  // The placeholder is loaded by the first draw that needs it and again when the density changes;
  // once a picture is there, this work is skipped.
  if (!picture_ && (!placeholder_ || placeholderScale_ != scale)) {
    const std::string path = platform().asset(kPlaceholder);
    int width = 0;
    int height = 0;
    if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) != nullptr && width > 0 &&
        height > 0) {
      const auto [w, h] = coverSize(width, height, kSize * scale);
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
  // Device pixels become GTK units again, so the offsets below are in units. A surface wider than
  // the square gets a negative offset: at a width of 40, one 80 wide starts at −20 and loses 20 on
  // either side.
  const double surfaceWidth = static_cast<double>(cairo_image_surface_get_width(raw)) / scale;
  const double surfaceHeight = static_cast<double>(cairo_image_surface_get_height(raw)) / scale;
  cr->save();
  roundedRectangle(cr, width, height, kCornerRadius);
  cr->clip();
  cr->set_source(surface, (width - surfaceWidth) / 2, (height - surfaceHeight) / 2);
  // Applies to the pattern that set_source has just installed, so it must follow that call.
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
  // The content is a box and not a plain button label, so the name for assistive technology is set
  // by hand.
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
  if (color_.empty()) return true;
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  Gdk::Cairo::set_source_rgba(cr, Gdk::RGBA(color_));
  // The shorter side sets the radius, so the dot stays round and uncut in an uneven space.
  cr->arc(width / 2, height / 2, std::min(width, height) / 2, 0, 2 * M_PI);
  cr->fill();
  return true;
}

}  // namespace detail

// ---- SettingsScreen

SettingsScreen::SettingsScreen(ViewContext& context)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      context_(context),
      auth_(context.auth),
      orgs_(context.orgProvider ? context.orgProvider() : nullptr),
      realtime_(context.realtime),
      _orgService(auth_, auth_->baseUrl()),
      _eventService(auth_, auth_->baseUrl()),
      // The package version is part of this build, so it is known at once.
      _version(std::string(appVersion) + " (" + std::string(appBuildNumber) + ")") {
  set_name("settings-screen");
  // Comes before the listeners and the first rebuild, which use the buttons and the column created
  // here.
  buildPage();
  authSubscription_ = auth_->addListener([this] { rebuild(); });
  if (orgs_) orgSubscription_ = orgs_->addListener([this] { rebuild(); });
  if (realtime_) realtimeSubscription_ = realtime_->addListener([this] { rebuildConnection(); });
  rebuild();
  detach(_loadAll());
}

SettingsScreen::~SettingsScreen() = default;

void SettingsScreen::buildPage() {
  const AppLocalizations& l10n = *context_.localizations;
  scroller_.set_name("settings-page");
  // Always scrollable, with a thumb that does not fade away.
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_ALWAYS);
  scroller_.set_overlay_scrolling(false);
  scroller_.set_shadow_type(Gtk::SHADOW_NONE);
  scroller_.set_hexpand(true);
  scroller_.set_vexpand(true);

  column_ = Gtk::manage(new CappedColumn(kMaxContentWidth));
  column_->set_halign(Gtk::ALIGN_START);
  column_->set_valign(Gtk::ALIGN_START);
  column_->set_margin_start(kPageInset);
  column_->set_margin_end(kPageInset);
  column_->set_margin_top(kPageInset);
  column_->set_margin_bottom(kPageInset);

  title_.set_text(l10n.settings());
  title_.set_xalign(0);
  styled(title_, "sv-settings-title");
  column_->pack_start(title_, false, false);

  // The account card.
  accountHeading_.set_text(l10n.account());
  accountHeading_.set_xalign(0);
  styled(accountHeading_, "sv-settings-heading");
  accountBox_.pack_start(accountHeading_, false, false);
  email_.set_name("settings-email");
  email_.set_xalign(0);
  email_.set_margin_top(8);
  styled(email_, "sv-settings-email");
  accountBox_.pack_start(email_, false, false);
  locale_.set_name("settings-locale");
  locale_.set_xalign(0);
  locale_.set_margin_top(4);
  styled(locale_, "sv-settings-note");
  accountBox_.pack_start(locale_, false, false);

  manageAlone_ = Gtk::manage(new detail::FullWidthButton(
      l10n.manageAccountOnWeb(), [this] { _openAccountPage(); },
      "assets/icons/link-external-01.svg"));
  manageAlone_->set_margin_top(16);
  // Kept out of show_all, because rebuildAccount decides whether this button or the organization
  // section shows.
  manageAlone_->set_no_show_all(true);
  accountBox_.pack_start(*manageAlone_, false, false);

  orgSection_.set_margin_top(16);
  orgSection_.set_no_show_all(true);
  orgRow_.set_spacing(12);
  orgRow_.pack_start(avatarSlot_, false, false);
  auto* orgTexts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2));
  orgTexts->set_valign(Gtk::ALIGN_CENTER);
  orgLabel_.set_text(l10n.organizationLabel());
  orgLabel_.set_xalign(0);
  styled(orgLabel_, "sv-settings-org-label");
  orgTexts->pack_start(orgLabel_, false, false);
  orgName_.set_name("settings-organization");
  orgName_.set_xalign(0);
  styled(orgName_, "sv-settings-org-name");
  orgTexts->pack_start(orgName_, false, false);
  orgRow_.pack_start(*orgTexts, true, true);
  orgSection_.pack_start(orgRow_, false, false);
  auto* orgButtons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  orgButtons->set_homogeneous(true);
  orgButtons->set_margin_top(12);
  // A second button with the same action, since a widget can have only one parent: this one sits
  // in the organization section, manageAlone_ outside it.
  manageBeside_ = Gtk::manage(new detail::FullWidthButton(
      l10n.manageAccountOnWeb(), [this] { _openAccountPage(); },
      "assets/icons/link-external-01.svg"));
  changeOrg_ = Gtk::manage(new detail::FullWidthButton(
      l10n.changeOrganization(), [this] { _changeOrganization(); }, std::nullopt));
  orgButtons->pack_start(*manageBeside_, true, true);
  orgButtons->pack_start(*changeOrg_, true, true);
  orgSection_.pack_start(*orgButtons, false, false);
  // Shown or hidden as a whole, so its parts are shown here once.
  for (Gtk::Widget* part : orgSection_.get_children()) part->show_all();
  accountBox_.pack_start(orgSection_, false, false);

  auto* accountCard = Gtk::manage(new SvCard(accountBox_, 20));
  accountCard->set_margin_top(20);
  column_->pack_start(*accountCard, false, false);

  // The notification preferences.
  prefsHeading_.set_text(l10n.notificationPreferences());
  prefsHeading_.set_xalign(0);
  prefsHeading_.set_margin_top(16);
  styled(prefsHeading_, "sv-settings-heading");
  column_->pack_start(prefsHeading_, false, false);
  prefsSpinner_.set_name("settings-preferences-spinner");
  prefsSpinner_.set_size_request(24, 24);
  prefsSpinner_.set_halign(Gtk::ALIGN_CENTER);
  prefsSpinner_.set_margin_top(8);
  // Left out of show_all as well: rebuildPreferences shows either the spinner or the projects,
  // never both.
  prefsSpinner_.set_no_show_all(true);
  column_->pack_start(prefsSpinner_, false, false);
  projectsBox_.set_spacing(12);
  projectsBox_.set_margin_top(8);
  projectsBox_.set_no_show_all(true);
  column_->pack_start(projectsBox_, false, false);

  // The version and the connection.
  versionRow_.set_spacing(6);
  versionRow_.set_margin_top(16);
  versionRow_.set_no_show_all(true);
  versionLabel_.set_name("settings-version");
  styled(versionLabel_, "sv-settings-note");
  connectionLabel_.set_name("settings-connection");
  styled(connectionLabel_, "sv-settings-note");
  versionRow_.pack_start(versionLabel_, false, false);
  versionRow_.pack_start(dot_, false, false);
  versionRow_.pack_start(connectionLabel_, false, false);
  versionLabel_.show();
  dot_.show();
  connectionLabel_.show();
  column_->pack_start(versionRow_, false, false);

  signOut_ = Gtk::manage(new detail::FullWidthButton(
      l10n.signOut(), [this] { _signOut(); }, "assets/icons/log-out-01.svg"));
  signOut_->set_name("settings-sign-out");
  signOut_->set_margin_top(24);
  column_->pack_start(*signOut_, false, false);

  scroller_.add(*column_);
  // The column cannot scroll by itself, so the scroller has wrapped it in a viewport, which has a
  // frame of its own to turn off.
  if (auto* viewport = dynamic_cast<Gtk::Viewport*>(scroller_.get_child())) {
    viewport->set_shadow_type(Gtk::SHADOW_NONE);
  }
  pack_start(scroller_, true, true);
  show_all();
}

// Gives a value only when it is a JSON object, so callers may use find() on it without checking.
// No provider, no organization and malformed data look the same to them.
std::optional<nlohmann::json> SettingsScreen::currentOrg() const {
  if (!orgs_) return std::nullopt;
  auto org = orgs_->currentOrg();
  if (!org || !org->is_object()) return std::nullopt;
  return org;
}

void SettingsScreen::rebuild() {
  rebuildAccount();
  rebuildPreferences();
  rebuildConnection();
}

void SettingsScreen::rebuildAccount() {
  const AppLocalizations& l10n = *context_.localizations;
  const auto& user = auth_->user();
  oneLine(email_, textMember(user, "email").value_or(""));
  oneLine(locale_, l10n.localeLine(orDash(textMember(user, "locale"))));

  const auto org = currentOrg();
  manageAlone_->set_visible(!org);
  orgSection_.set_visible(org.has_value());
  // The hidden section keeps its last name and avatar; if the same picture address comes back,
  // nothing is fetched again.
  if (!org) return;
  oneLine(orgName_, orDash(textMember(org, "name")));
  std::optional<std::string> picture = textMember(org, "profile_picture_url");
  if (picture && picture->empty()) picture.reset();
  // Creating an avatar starts a download, so an ordinary rebuild with the same address keeps the
  // old one. avatar_ owns the widget, not the slot, so it is taken out of the slot before the
  // assignment destroys it.
  if (!avatar_ || avatar_->profilePictureUrl() != picture) {
    if (avatar_) avatarSlot_.remove(*avatar_);
    avatar_ = std::make_unique<detail::OrgAvatar>(picture);
    avatarSlot_.pack_start(*avatar_, false, false);
    avatar_->show();
  }
}

// Combines the organization's project list, in its own order, with the stream names of the last
// finished load. rebuildPreferences compares the result with shownProjects_ to decide whether the
// cards must be built anew.
std::vector<SettingsScreen::ShownProject> SettingsScreen::projectsToShow() const {
  std::vector<ShownProject> shown;
  const auto org = currentOrg();
  if (!org) return shown;
  const auto projects = org->find("projects");
  if (projects == org->end() || !projects->is_array()) return shown;
  for (const auto& project : *projects) {
    const std::optional<nlohmann::json> record = project;
    ShownProject entry;
    entry.id = textMember(record, "id").value_or("");
    const auto name = textMember(record, "name");
    entry.name = name ? *name : entry.id;
    if (const auto streams = _streamsByProject.find(entry.id); streams != _streamsByProject.end()) {
      entry.streams = streams->second;
    }
    shown.push_back(std::move(entry));
  }
  return shown;
}

void SettingsScreen::buildCards(const std::vector<ShownProject>& projects) {
  // Managed children go with their removal.
  for (Gtk::Widget* child : projectsBox_.get_children()) projectsBox_.remove(*child);
  // The cards hold plain pointers to the rows just removed, so they must go in the same step.
  cards_.clear();
  for (const auto& project : projects) {
    ProjectCard card;
    card.id = project.id;
    card.name = project.name;
    auto* box = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
    styled(*box, "sv-notif-card");
    card.row = Gtk::manage(new detail::NotifProjectRow());
    box->pack_start(*card.row, false, false);
    if (!project.streams.empty()) {
      card.section = Gtk::manage(new Gtk::Revealer());
      card.section->set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
      card.section->set_transition_duration(kSectionDuration);
      // Open at once when the project was open before a reload.
      card.section->set_reveal_child(_expandedProjects.contains(project.id));
      auto* list = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
      list->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_HORIZONTAL)), false, false);
      for (const auto& stream : project.streams) {
        auto* row = Gtk::manage(new detail::NotifRow());
        list->pack_start(*row, false, false);
        card.streams.emplace_back(stream, row);
      }
      card.section->add(*list);
      box->pack_start(*card.section, false, false);
    }
    box->show_all();
    projectsBox_.pack_start(*box, false, false);
    cards_.push_back(std::move(card));
  }
}

void SettingsScreen::rebuildPreferences() {
  prefsSpinner_.set_visible(_loading);
  projectsBox_.set_visible(!_loading);
  // The cards of the load before stay in place but hidden, and are brought up to date once loading
  // ends.
  if (_loading) {
    prefsSpinner_.start();
    return;
  }
  prefsSpinner_.stop();
  auto projects = projectsToShow();
  // Cards are built anew only when projects, names or streams differ; a mere toggle keeps the
  // rows, and with them the keyboard focus and a running animation.
  if (!shownProjects_ || *shownProjects_ != projects) {
    buildCards(projects);
    shownProjects_ = std::move(projects);
  }
  for (auto& card : cards_) {
    const std::string id = card.id;
    const bool enabled = !_optedOutProjects.contains(id);
    const bool expanded = _expandedProjects.contains(id);
    std::function<void()> onExpand;
    if (!card.streams.empty()) onExpand = [this, id] { _toggleExpanded(id); };
    // The value now shown becomes the request: a row that is on passes optOut true, one that is
    // off passes false. The identifier is copied because the callback outlives this loop.
    card.row->configure({.name = card.name,
                         .enabled = enabled,
                         .busy = _busyProjects.contains(id),
                         .expanded = expanded,
                         .onToggle = [this, id, enabled] { detach(_toggleProject(id, enabled)); },
                         .onExpand = std::move(onExpand)});
    if (card.section != nullptr) card.section->set_reveal_child(expanded);
    for (auto& [stream, row] : card.streams) {
      const std::string key = id + "/" + stream;
      const bool streamEnabled = !_optedOutStreams.contains(key);
      // Opting out a project disables its stream rows but leaves their entries in the set, so they
      // have their old positions when the project is back on.
      row->configure({.label = stream,
                      .enabled = streamEnabled,
                      .busy = _busyStreams.contains(key),
                      .disabled = !enabled,
                      .onToggle = [this, id, name = stream, streamEnabled] {
                        detach(_toggleStream(id, name, streamEnabled));
                      }});
    }
  }
}

void SettingsScreen::rebuildConnection() {
  const AppLocalizations& l10n = *context_.localizations;
  versionRow_.set_visible(!_version.empty());
  versionLabel_.set_text(l10n.versionLine(_version));
  // Any status other than connected, and no service at all, counts as not connected.
  const bool connected = realtime_ && realtime_->status() == RealtimeStatus::connected;
  dot_.setColor(connected ? kConnectedColor : kNotConnectedColor);
  connectionLabel_.set_text(connected ? l10n.connectedToServer() : l10n.notConnectedToServer());
}

// Loads in two stages, first the opt-outs, then the stream names of the projects, and shows the
// switches only when both are in. If the first stage fails, the catch block ends the loading with
// the sets unchanged. In the second, _streamNames turns a failed request into an empty list.
Future<void> SettingsScreen::_loadAll() {
  const LivenessToken alive = scope_.token();
  _loading = true;
  rebuild();
  try {
    const auto org = currentOrg();
    // Identifiers are copied before the first wait, so a change of organization meanwhile cannot
    // alter the list this load works with.
    const std::string orgId = textMember(org, "id").value_or("");
    std::vector<std::string> projectIds;
    if (org) {
      if (const auto projects = org->find("projects");
          projects != org->end() && projects->is_array()) {
        for (const auto& project : *projects) {
          projectIds.push_back(
              textMember(std::optional<nlohmann::json>(project), "id").value_or(""));
        }
      }
    }
    auto read = _orgService.fetchOptOuts(orgId, scope_.cancellable());
    const OptOutData optOuts = co_await read;
    if (!alive) co_return;
    _optedOutProjects = {optOuts.optedOutProjectIds().begin(), optOuts.optedOutProjectIds().end()};
    _optedOutStreams.clear();
    for (const auto& stream : optOuts.optedOutStreams()) {
      // The key must have the form that rebuildPreferences and _toggleStream use, or the switch
      // would show the wrong position: project "p1" and stream "news" give "p1/news".
      _optedOutStreams.insert(stream.projectId + "/" + stream.stream);
    }

    // Every project's list at once; a failed one is empty and spoils no other.
    std::vector<Future<std::vector<std::string>>> lists;
    lists.reserve(projectIds.size());
    for (const auto& projectId : projectIds) lists.push_back(_streamNames(orgId, projectId));
    auto all = whenAll(std::move(lists));
    const std::vector<std::vector<std::string>> names = co_await all;
    if (!alive) co_return;
    std::map<std::string, std::vector<std::string>> byProject;
    // names[i] answers projectIds[i], so both lists must keep the same order and length. For a
    // repeated identifier emplace keeps the first list.
    for (std::size_t i = 0; i < projectIds.size(); ++i) byProject.emplace(projectIds[i], names[i]);
    _streamsByProject = std::move(byProject);
    _loading = false;
    rebuild();
  } catch (const std::exception& e) {
    if (!alive) co_return;
    // The switches keep the positions known before; nothing is shown.
    debugPrint(std::string("Failed to load notification preferences: ") + e.what());
    _loading = false;
    rebuild();
  }
}

Future<std::vector<std::string>> SettingsScreen::_streamNames(std::string orgId,
                                                              std::string projectId) {
  std::vector<std::string> names;
  // Without both identifiers no request is sent and the project simply has no streams.
  if (orgId.empty() || projectId.empty()) co_return names;
  try {
    auto pending = _eventService.getStreams(
        "org_id=" + escapeForQuery(orgId) + "&project_id=" + escapeForQuery(projectId),
        scope_.cancellable());
    // After this wait only locals are used, so no liveness check is needed here.
    const std::vector<StreamModel> streams = co_await pending;
    for (const auto& stream : streams) {
      // A nameless stream could be neither shown nor switched.
      if (!stream.name().empty()) names.push_back(stream.name());
    }
  } catch (const Cancelled&) {
    // Cancelling is expected, such as when the screen closes, so it is not logged.
    names.clear();
  } catch (const std::exception& e) {
    names.clear();
    debugPrint(std::string("Failed to load the streams of a project: ") + e.what());
  }
  co_return names;
}

// The identifier is taken by value: the rebuild below replaces the callback it came from while
// this coroutine still needs it.
Future<void> SettingsScreen::_toggleProject(std::string projectId, bool optOut) {
  if (_busyProjects.contains(projectId)) co_return;
  const LivenessToken alive = scope_.token();
  _busyProjects.insert(projectId);
  rebuild();
  std::exception_ptr failure;
  try {
    auto change = optOut ? _orgService.optOutProject(projectId, scope_.cancellable())
                         : _orgService.optInProject(projectId, scope_.cancellable());
    co_await change;
    // The set changes only after the service has agreed. For "p1" switched on, a click sends the
    // opt-out, then "p1" enters the set, and the rebuild below shows its switch off and its
    // streams disabled.
    if (alive) {
      if (optOut) {
        _optedOutProjects.insert(projectId);
      } else {
        _optedOutProjects.erase(projectId);
      }
    }
  } catch (...) {
    // Held back rather than passed on at once, so that the busy mark is cleared and the switch
    // returns after a failure too.
    failure = std::current_exception();
  }
  // An answer after the screen has gone is dropped, failure and all.
  if (!alive) co_return;
  _busyProjects.erase(projectId);
  rebuild();
  // Not shown to the user; whoever started the change reports it.
  if (failure) std::rethrow_exception(failure);
}

Future<void> SettingsScreen::_toggleStream(std::string projectId, std::string stream, bool optOut) {
  // Streams have busy marks of their own, so two streams, or a stream and its project, can change
  // at the same time.
  const std::string key = projectId + "/" + stream;
  if (_busyStreams.contains(key)) co_return;
  const LivenessToken alive = scope_.token();
  _busyStreams.insert(key);
  rebuild();
  std::exception_ptr failure;
  try {
    auto change = optOut ? _orgService.optOutStream(projectId, stream, scope_.cancellable())
                         : _orgService.optInStream(projectId, stream, scope_.cancellable());
    co_await change;
    if (alive) {
      if (optOut) {
        _optedOutStreams.insert(key);
      } else {
        _optedOutStreams.erase(key);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive) co_return;
  _busyStreams.erase(key);
  rebuild();
  if (failure) std::rethrow_exception(failure);
}

void SettingsScreen::_toggleExpanded(const std::string& projectId) {
  // erase returns how many entries it removed: 1 means the project was open and is now closed, 0
  // that it was closed and is to be opened. Nothing is sent, and a reload leaves the set alone.
  if (!_expandedProjects.erase(projectId)) _expandedProjects.insert(projectId);
  rebuild();
}

void SettingsScreen::_openAccountPage() {
  const auto launcher = platform().urlLauncher;
  const std::string url = prodSiteUrl("/my/account");
  // Without a launcher, or when it declines the address, the click has no effect.
  if (launcher && launcher->canLaunch(url)) detach(launcher->launch(url));
}

void SettingsScreen::_changeOrganization() {
  // Opens the organization and project switcher over this screen.
}

void SettingsScreen::_signOut() {
  // At once and without waiting: the shell follows the session to sign-in,
  // whatever the service or the secure store answer meanwhile.
  detach(auth_->logout());
}

Gtk::Button& SettingsScreen::manageAccountButton() {
  // rebuildAccount shows exactly one of the two, so the section's visibility tells which.
  return orgSection_.get_visible() ? *manageBeside_ : *manageAlone_;
}

std::vector<std::string> SettingsScreen::shownProjects() const {
  std::vector<std::string> ids;
  // The cards of the load before still exist while loading, but they are hidden and so not
  // reported.
  if (_loading) return ids;
  for (const auto& card : cards_) ids.push_back(card.id);
  return ids;
}

// The pointer is good until the next buildCards, which destroys the rows, so do not keep it across
// a rebuild. Unlike shownProjects, this also finds the hidden rows during a reload.
detail::NotifProjectRow* SettingsScreen::projectRow(const std::string& projectId) {
  for (auto& card : cards_) {
    if (card.id == projectId) return card.row;
  }
  return nullptr;
}

Gtk::Revealer* SettingsScreen::streamSection(const std::string& projectId) {
  for (auto& card : cards_) {
    // The result is null both for an unknown project and for one without streams.
    if (card.id == projectId) return card.section;
  }
  return nullptr;
}

detail::NotifRow* SettingsScreen::streamRow(const std::string& projectId,
                                            const std::string& stream) {
  for (auto& card : cards_) {
    // Names are compared only within the matching project, since two projects may have streams of
    // the same name.
    if (card.id != projectId) continue;
    for (auto& [name, row] : card.streams) {
      if (name == stream) return row;
    }
  }
  return nullptr;
}

}  // namespace sorvane
