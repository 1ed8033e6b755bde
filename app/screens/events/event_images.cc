/*
 * Draws an event's pictures as square thumbnail tiles, two to a row, and opens them one at a time
 * in a zoomable viewer over the window. The grid matches its tiles to the image list it is given,
 * and a click or key on a tile calls back into the grid, which gathers the viewable addresses and
 * opens the viewer through the navigator. Tiles and viewer take their addresses from the same
 * helpers, built on one shared base address. Tiles, rows and viewer controls belong to unique_ptr
 * members instead of GTK, so they are detached from their containers before they are destroyed.
 */
#include "screens/events/event_images.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/spinner.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "config.h"
#include "l10n/app_localizations.h"
#include "platform.h"
#include "theme/theme.h"
#include "ui/navigator.h"
#include "ui/network_picture.h"
#include "ui/pan_zoom_view.h"
#include "ui/style_sheet.h"
#include "ui/tinted_icon.h"

namespace sorvane {

namespace {

constexpr int kGap = 8;
constexpr double kTileRadius = 8;
constexpr double kViewerMargin = 40;
constexpr int kEdgeSpacing = 16;
constexpr double kDimOpacity = 0.3;
constexpr char kZoomStyleClass[] = "sv-image-zoom";

struct ObjectsBase {
  std::string url{objectsBaseUrl};
};

// Created on first use and not deleted, so the string still exists while other static objects are
// destroyed at exit. Callers get a mutable reference, because ScopedEventImagesBase swaps the
// address through it.
ObjectsBase& objectsBase() {
  static auto* instance = new ObjectsBase();
  return *instance;
}

std::optional<std::string> renditionUrl(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  return objectUrl(objectsBase().url, *key);
}

// The viewer's address of a picture: only stored ones with a JPEG rendition.
std::optional<std::string> viewerUrl(const EventImage& image) {
  if (image.status() != "ready") return std::nullopt;
  return renditionUrl(image.keyJpg());
}

// The thumbnail: the smaller WebP rendition when there is one.
std::optional<std::string> thumbnailUrl(const EventImage& image) {
  // The JPEG is required even though the WebP is what gets loaded: a tile showing a picture must
  // have something to open in the viewer. A ready image with just a WebP key therefore gets no
  // thumbnail and ends as a broken tile.
  if (!viewerUrl(image)) return std::nullopt;
  if (auto webp = renditionUrl(image.keyWebp())) return webp;
  return viewerUrl(image);
}

// The caller owns the button, while the icon inside is managed by it. The button has no text, so
// the name serves as both accessible name and tooltip.
std::unique_ptr<Gtk::Button> viewerControl(const char* icon, int iconSize, int size,
                                           const std::string& name) {
  auto button = std::make_unique<Gtk::Button>();
  button->get_style_context()->add_class("sv-zoom-control");
  button->set_relief(Gtk::RELIEF_NONE);
  button->set_size_request(size, size);
  button->add(*Gtk::manage(new TintedIcon(platform().asset(icon), iconSize, palette::kWhite)));
  button->get_accessible()->set_name(name);
  button->set_tooltip_text(name);
  return button;
}

}  // namespace

// A missing or unknown code gives no message, and the tile then shows the broken icon alone.
std::optional<std::string> imageErrorMessage(const AppLocalizations& l10n,
                                             const std::optional<std::string>& errorCode) {
  if (!errorCode) return std::nullopt;
  if (*errorCode == "too_large") return l10n.imageTooLarge();
  if (*errorCode == "bad_format") return l10n.unsupportedImageFormat();
  if (*errorCode == "unreachable") return l10n.imageNotFoundAtUrl();
  return std::nullopt;
}

// --- Tiles -----------------------------------------------------------------

ImageTile::ImageTile(const AppLocalizations& l10n, const EventImage& image, int position,
                     std::function<void()> onActivate)
    : l10n_(l10n), onActivate_(std::move(onActivate)) {
  get_style_context()->add_class("sv-image-tile");
  set_visible_window(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::KEY_PRESS_MASK);
  // Positions count from 0 but are read out from 1. A broken tile with a message replaces this
  // name with the message.
  get_accessible()->set_name(l10n.imageLabel() + " " + std::to_string(position + 1));
  // The thumbnail decides first, then the pending status; whatever is left is broken, including a
  // ready image without a JPEG key. url_ is filled in this branch alone, and shows() relies on
  // that later.
  if (auto url = thumbnailUrl(image)) {
    kind_ = Kind::picture;
    url_ = std::move(*url);
    set_name("image-tile-picture");
    set_can_focus(true);
    picture_ = std::make_unique<NetworkPicture>(url_, PictureFit::cover);
    picture_->setCornerRadius(kTileRadius);
    // showBroken() releases picture_, so a further change signalled before the idle deletion finds
    // it null and does not add a second placeholder.
    picture_->signalChanged().connect([this] {
      // A thumbnail that cannot be loaded shows the placeholder, without text.
      if (picture_ && picture_->state() == NetworkPicture::State::failed) showBroken(std::nullopt);
    });
    add(*picture_);
  } else if (image.status() == "pending") {
    kind_ = Kind::pending;
    set_name("image-tile-pending");
    auto* spinner = Gtk::manage(new Gtk::Spinner());
    spinner->set_size_request(20, 20);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    add(*spinner);
  } else {
    showBroken(imageErrorMessage(l10n, image.errorCode()));
  }
  show_all();
}

// Runs from the constructor for an image without a thumbnail, or later when the thumbnail fails to
// load. In the second case url_ keeps its value, which is how shows() recognises the failed tile.
void ImageTile::showBroken(const std::optional<std::string>& message) {
  kind_ = Kind::broken;
  message_ = message;
  set_name("image-tile-broken");
  set_can_focus(false);
  if (picture_) {
    // An event box holds a single child, so the picture has to leave before the placeholder column
    // goes in.
    remove();
    // The picture is the one reporting its failure: let it finish first.
    Glib::signal_idle().connect_once([picture = picture_.release()] { delete picture; });
  }
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_margin_start(8);
  column->set_margin_end(8);
  column->pack_start(*Gtk::manage(new TintedIcon(platform().asset("assets/icons/image-broken.svg"),
                                                 32, palette::kMutedGrey)),
                     false, false);
  if (message_) {
    label_ = Gtk::manage(new Gtk::Label(*message_));
    label_->set_name("image-tile-message");
    label_->get_style_context()->add_class("sv-image-tile-message");
    label_->set_justify(Gtk::JUSTIFY_CENTER);
    label_->set_line_wrap(true);
    label_->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    label_->set_lines(2);
    label_->set_ellipsize(Pango::ELLIPSIZE_END);
    // Keeps the label's requested width from growing with the length of the message.
    label_->set_max_width_chars(1);
    column->pack_start(*label_, false, false);
    get_accessible()->set_name(*message_);
  }
  add(*column);
  // After a failed load the constructor's show_all() has long since run, so the new column must be
  // shown here.
  column->show_all();
}

ImageTile::~ImageTile() = default;

ImageTile::Kind ImageTile::kind() const { return kind_; }

std::string ImageTile::message() const { return message_.value_or(""); }

// Tells whether this tile can stay for the given image, so that a refresh does not reload it.
bool ImageTile::shows(const EventImage& image) const {
  // A thumbnail that failed to load stays failed: no download again.
  if (const auto url = thumbnailUrl(image)) return url_ == *url;
  if (image.status() == "pending") return kind_ == Kind::pending;
  // Both kinds of broken tile can lack a message, and the empty url_ tells them apart. A tile
  // whose download failed has its url_ set, so when its image later turns into one with an unknown
  // error code, the tile is replaced although both messages are empty.
  return kind_ == Kind::broken && url_.empty() &&
         message_ == imageErrorMessage(l10n_, image.errorCode());
}

// Mouse and keyboard both end here. The check on the kind also covers a thumbnail that fails
// between press and release: pressed_ is still set, but nothing opens.
void ImageTile::activate() {
  if (kind_ == Kind::picture && onActivate_) onActivate_();
}

// Makes GTK settle the width first and then ask for the matching height, so the tile can answer
// with a square.
Gtk::SizeRequestMode ImageTile::get_request_mode_vfunc() const {
  return Gtk::SIZE_REQUEST_HEIGHT_FOR_WIDTH;
}

void ImageTile::get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const {
  // Always square.
  minimum = natural = width;
}

bool ImageTile::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  Gtk::EventBox::on_draw(cr);
  // Drawn after the base class has painted the child, so the focus ring lies on top of the
  // picture.
  if (has_visible_focus()) {
    get_style_context()->render_focus(cr, 0, 0, get_allocated_width(), get_allocated_height());
  }
  return true;
}

bool ImageTile::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
      if (kind_ != Kind::picture) return false;
      activate();
      return true;
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

bool ImageTile::on_button_press_event(GdkEventButton* event) {
  // GTK reports a double click as an extra event of another type after the ordinary presses; the
  // type test ignores that one.
  if (event->button != GDK_BUTTON_PRIMARY || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = kind_ == Kind::picture;
  if (pressed_ && get_can_focus()) grab_focus();
  return pressed_;
}

bool ImageTile::on_button_release_event(GdkEventButton* event) {
  // GTK keeps sending pointer events to the widget that was pressed, so a release outside the tile
  // arrives here too, with coordinates beyond its bounds: x of -3, or x equal to the width, is no
  // click.
  if (event->button != GDK_BUTTON_PRIMARY || !pressed_) return false;
  pressed_ = false;
  // Released on the tile: a click; dragged off it first: no click.
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) activate();
  return true;
}

// --- Grid ------------------------------------------------------------------

ImagesGrid::ImagesGrid(ViewContext& context, const std::vector<EventImage>& images)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, kGap), context_(context) {
  useStyleSheet("event_images");
  set_name("images-grid");
  setImages(images);
}

ImagesGrid::~ImagesGrid() {
  // The tiles and rows are not managed: take them apart before they go.
  for (auto& row : rows_) {
    for (Gtk::Widget* child : row->get_children()) row->remove(*child);
  }
}

// Tiles are matched by position, not by identity. Going from A, B, C to A, C keeps the first tile,
// builds a new one for C in second place and drops the old second and third.
void ImagesGrid::setImages(const std::vector<EventImage>& images) {
  bool changed = tiles_.size() != images.size();
  // Holds the outgoing tiles until the function returns, so they are still alive when layOut()
  // takes them out of their rows.
  std::vector<std::unique_ptr<ImageTile>> previous = std::move(tiles_);
  tiles_.clear();
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (i < previous.size() && previous[i]->shows(images[i])) {
      tiles_.push_back(std::move(previous[i]));
      continue;
    }
    changed = true;
    // The captured index stays right because a tile is kept only at the position it was made for.
    tiles_.push_back(std::make_unique<ImageTile>(*context_.localizations, images[i],
                                                 static_cast<int>(i), [this, i] { open(i); }));
  }
  // Stored even when no tile changed: the WebP thumbnail can stay the same while the JPEG key
  // differs, and open() reads the viewer's addresses from here.
  images_ = images;
  // Tiles that are gone leave their rows here, before they are destroyed.
  if (changed) layOut();
}

void ImagesGrid::layOut() {
  for (auto& row : rows_) {
    // get_children() returns a separate vector, so removing children does not disturb the loop.
    // The tiles survive the removal because tiles_ owns them.
    for (Gtk::Widget* child : row->get_children()) row->remove(*child);
    remove(*row);
  }
  rows_.clear();
  for (std::size_t i = 0; i < tiles_.size();) {
    // Five tiles give rows of 2, 2 and 1. A lone tile fills its row: in a grid 308 wide, a pair
    // gets 150 each beside the gap of 8, while a single tile is 308 wide and just as high.
    const std::size_t count = tiles_.size() - i == 1 ? 1 : 2;
    auto row = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, kGap);
    row->set_homogeneous(true);
    for (std::size_t j = 0; j < count; ++j) row->pack_start(*tiles_[i + j], true, true);
    pack_start(*row, false, false);
    row->show();
    rows_.push_back(std::move(row));
    i += count;
  }
}

std::vector<int> ImagesGrid::rowSizes() const {
  std::vector<int> sizes;
  for (const auto& row : rows_) sizes.push_back(static_cast<int>(row->get_children().size()));
  return sizes;
}

// The index counts all images, but the viewer's position counts just the viewable ones. With
// ready, pending, ready and index 2, two addresses are collected and the position is 1. If the
// chosen image has no viewer address, nothing opens.
void ImagesGrid::open(std::size_t index) {
  std::vector<std::string> urls;
  int position = -1;
  for (std::size_t i = 0; i < images_.size(); ++i) {
    auto url = viewerUrl(images_[i]);
    if (!url) continue;
    if (i == index) position = static_cast<int>(urls.size());
    urls.push_back(std::move(*url));
  }
  if (position < 0) return;
  openImageZoom(context_, std::move(urls), position).then([](const Future<void>&) {});
}

// --- Viewer ----------------------------------------------------------------

ImageZoomDialog::ImageZoomDialog(ViewContext& context, std::vector<std::string> urls,
                                 int initialIndex)
    : context_(context), urls_(std::move(urls)), _index(initialIndex) {
  // Must come before the clamp, whose upper bound would be -1 for an empty list, below its lower
  // bound, which std::clamp does not allow.
  if (urls_.empty()) throw std::invalid_argument("the viewer needs a picture");
  useStyleSheet("event_images");
  _index = std::clamp(_index, 0, static_cast<int>(urls_.size()) - 1);
  set_name("image-zoom-dialog");
  // Lets openImageZoom() focus the viewer itself, so the arrow keys work before any control has
  // been clicked.
  set_can_focus(true);
  const AppLocalizations& l10n = *context_.localizations;

  // A single picture gets no arrows, so previous_ and next_ may be null and are tested wherever
  // they are used.
  if (urls_.size() >= 2) {
    previous_ = viewerControl("assets/icons/chevron-left.svg", 24, 40, l10n.a11yPrevious());
    previous_->set_name("image-zoom-previous");
    previous_->set_halign(Gtk::ALIGN_START);
    previous_->set_valign(Gtk::ALIGN_CENTER);
    previous_->set_margin_start(kEdgeSpacing);
    previous_->signal_clicked().connect([this] { _prev(); });
    add_overlay(*previous_);
    next_ = viewerControl("assets/icons/chevron-right.svg", 24, 40, l10n.a11yNext());
    next_->set_name("image-zoom-next");
    next_->set_halign(Gtk::ALIGN_END);
    next_->set_valign(Gtk::ALIGN_CENTER);
    next_->set_margin_end(kEdgeSpacing);
    next_->signal_clicked().connect([this] { _next(); });
    add_overlay(*next_);
  }
  close_ = viewerControl("assets/icons/x-close.svg", 18, 36, l10n.a11yClose());
  close_->set_name("image-zoom-close");
  close_->set_halign(Gtk::ALIGN_END);
  close_->set_valign(Gtk::ALIGN_START);
  close_->set_margin_top(kEdgeSpacing);
  close_->set_margin_end(kEdgeSpacing);
  close_->signal_clicked().connect([this] { close(); });
  add_overlay(*close_);
  // Comes after the arrows are made, because it also sets their opacity for the first picture.
  rebuild();
  show_all();
}

ImageZoomDialog::~ImageZoomDialog() {
  for (Gtk::Widget* control :
       {static_cast<Gtk::Widget*>(previous_.get()), static_cast<Gtk::Widget*>(next_.get()),
        static_cast<Gtk::Widget*>(close_.get())}) {
    // The cast reaches Container's remove(Widget&), which the overlay's inherited remove() without
    // arguments hides.
    if (control != nullptr) static_cast<Gtk::Container&>(*this).remove(*control);
  }
  if (surface_) {
    surface_->remove();
    remove();
  }
}

// Stops at the last picture instead of wrapping round. The dimmed arrow can still be clicked, and
// such a click ends here.
void ImageZoomDialog::_next() {
  if (_index >= static_cast<int>(urls_.size()) - 1) return;
  ++_index;
  rebuild();
}

void ImageZoomDialog::_prev() {
  if (_index <= 0) return;
  --_index;
  rebuild();
}

void ImageZoomDialog::rebuild() {
  // A new surface and picture for every picture shown: nothing of the last
  // one's zoom or rendition carries over.
  if (surface_) {
    // This only detaches the old pair; the objects are destroyed when the members are assigned
    // anew below.
    surface_->remove();
    remove();
  }
  picture_ = std::make_unique<NetworkPicture>(urls_[static_cast<std::size_t>(_index)],
                                              PictureFit::contain);
  picture_->set_name("image-zoom-picture");
  picture_->setInset(kViewerMargin);
  surface_ = std::make_unique<PanZoomView>();
  surface_->add(*picture_);
  // The handlers capture this particular pair, not the members, which move on to the next picture.
  // The two feed each other: the picture reports its fitted size to the surface, and the surface
  // sends its scale and offset back to the picture.
  NetworkPicture* picture = picture_.get();
  PanZoomView* surface = surface_.get();
  picture->signalChanged().connect([picture, surface] {
    const auto [width, height] = picture->fittedSize();
    surface->setContentSize(width, height);
  });
  surface->signalTransformChanged().connect([picture, surface] {
    const PanZoom& transform = surface->transform();
    picture->setViewTransform(transform.scale, transform.x, transform.y);
  });
  surface->signalClicked().connect([this] { close(); });
  add(*surface_);
  surface_->show_all();

  const bool first = _index == 0;
  const bool last = _index == static_cast<int>(urls_.size()) - 1;
  if (previous_) previous_->set_opacity(first ? kDimOpacity : 1.0);
  if (next_) next_->set_opacity(last ? kDimOpacity : 1.0);
}

// The slot is bound with mem_fun to a trackable widget, so a pending call lapses if the viewer is
// destroyed first. A lambda capturing this would not have that protection.
void ImageZoomDialog::close() {
  // Not from inside the handler of the control that asked: closing destroys it.
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ImageZoomDialog::closeNow));
}

void ImageZoomDialog::closeNow() {
  // pop() does not say which view to close, so it may run only while this viewer is on top.
  // Otherwise a second queued close could take away whatever lies beneath.
  if (context_.navigator != nullptr && context_.navigator->isTopmost(*this)) {
    context_.navigator->pop();
  }
}

bool ImageZoomDialog::on_key_press_event(GdkEventKey* event) {
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      _prev();
      // Consumed even at the first picture, so that GTK does not use the arrow key to move the
      // focus to a control.
      return true;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      _next();
      return true;
    default:
      return Gtk::Overlay::on_key_press_event(event);
  }
}

Future<void> openImageZoom(ViewContext& context, std::vector<std::string> urls, int index) {
  if (urls.empty() || context.navigator == nullptr) {
    // With nothing to open, the caller still gets a future, already completed, so code waiting for
    // the viewer to close goes on.
    Completer<void> nothing;
    nothing.complete();
    return nothing.future();
  }
  auto dialog = std::make_unique<ImageZoomDialog>(context, std::move(urls), index);
  // Ownership moves to the navigator in the next call, and the raw pointer is kept for the layout
  // and focus steps after it.
  ImageZoomDialog* viewer = dialog.get();
  Future<void> closed = context.navigator->showDialog(std::move(dialog), true, kZoomStyleClass);
  // The viewer fills the window rather than sitting centred in it.
  viewer->set_halign(Gtk::ALIGN_FILL);
  viewer->set_valign(Gtk::ALIGN_FILL);
  viewer->grab_focus();
  return closed;
}

namespace detail {

// Swaps the shared base and keeps the former one for the destructor to put back, so nested scopes
// must end in reverse order. Thumbnails already made keep their address, but shows() compares
// against the current base, so the next setImages() replaces them if it differs.
ScopedEventImagesBase::ScopedEventImagesBase(std::string base)
    : previous_(std::exchange(objectsBase().url, std::move(base))) {}

ScopedEventImagesBase::~ScopedEventImagesBase() { objectsBase().url = std::move(previous_); }

}  // namespace detail

}  // namespace sorvane
