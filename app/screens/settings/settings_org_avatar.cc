/*
 * Fetches a picture over HTTP, decodes it on a worker thread and draws it cropped to a rounded
 * square. The constructor starts _load, which keeps the fetched bytes and hands over to decode; a
 * change of scale factor runs decode again on the same bytes without another request. on_draw uses
 * the decoded picture if there is one and otherwise renders the placeholder file itself.
 */
#include "screens/settings/settings_org_avatar.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>

#include "core/gref.h"
#include "platform.h"
#include "services/http_client.h"
#include "ui/pixbuf_worker.h"
#include "utils/picture_decode.h"

namespace sorvane {

namespace {

// Organization pictures are small; a file that claims more than this is not
// decoded, so a hostile one cannot make the client allocate gigabytes.
constexpr PictureLimits kOrgPictureLimits{.maxPixels = 4096LL * 4096, .maxEdge = 4096};
constexpr char kPlaceholder[] = "assets/icons/noorganization-squircle.svg";

void roundedRectangle(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height,
                      double radius) {
  // Four quarter arcs, clockwise from the top right; cairo joins their ends with the straight
  // sides. The new sub-path keeps a line from an earlier point out of the outline.
  cr->begin_new_sub_path();
  cr->arc(width - radius, radius, radius, -M_PI / 2, 0);
  cr->arc(width - radius, height - radius, radius, 0, M_PI / 2);
  cr->arc(radius, height - radius, radius, M_PI / 2, M_PI);
  cr->arc(radius, radius, radius, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

// The size that covers `edge` × `edge` with the picture's proportions.
std::pair<int, int> coverSize(int width, int height, int edge) {
  // The larger ratio wins so that neither side falls short. A 64 × 32 picture for edge 44 gives
  // max(0.6875, 1.375) = 1.375, so 88 × 44.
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
  // The closure shares ownership of the bytes, so they outlive an avatar destroyed while the
  // worker still reads them.
  return decodeOnWorker([bytes = std::move(bytes), edge] { return decodeCover(*bytes, edge); });
}

Cairo::RefPtr<Cairo::Surface> surfaceOf(GdkPixbuf* pixbuf, int scale) {
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf, scale, nullptr);
  // True hands over the reference the create call returned; false would add a second one and leak
  // the surface.
  return Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
}

}  // namespace

namespace detail {

OrgAvatar::OrgAvatar(std::optional<std::string> profilePictureUrl)
    : url_(std::move(profilePictureUrl)) {
  set_size_request(kSize, kSize);
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_CENTER);
  // Sharp again when the window moves to a screen of another density.
  property_scale_factor().signal_changed().connect([this] {
    if (bytes_) detach(decode());
    queue_draw();
  });
  if (url_ && !url_->empty()) detach(_load(*url_));
}

Future<void> OrgAvatar::_load(std::string url) {
  // Taken before the first wait, because the widget may be gone when the answer arrives and no
  // member may be touched then.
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
  if (!alive) co_return;
  if (!bytes) {
    loading_ = false;
    co_return;
  }
  // loading_ stays true from here until decode ends.
  bytes_ = std::move(bytes);
  co_await decode();
}

Future<void> OrgAvatar::decode() {
  const NewestWins::Turn turn = decodes_.begin();
  const int scale = std::max(1, get_scale_factor());
  loading_ = true;
  const GRef<GdkPixbuf> pixbuf = co_await decodeCoverInBackground(bytes_, kSize * scale);
  // A decode that a newer one has replaced changes nothing, not even loading_, which the newer one
  // clears.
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
  // Rendered on first need and again for another scale, but not while a picture is there.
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
  const double surfaceWidth = static_cast<double>(cairo_image_surface_get_width(raw)) / scale;
  const double surfaceHeight = static_cast<double>(cairo_image_surface_get_height(raw)) / scale;
  cr->save();
  roundedRectangle(cr, width, height, kCornerRadius);
  cr->clip();
  // The overhang is split between both sides: an 88-wide surface in a 44-wide square starts at (44
  // - 88) / 2 = -22 and loses 22 on each side.
  cr->set_source(surface, (width - surfaceWidth) / 2, (height - surfaceHeight) / 2);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  cr->restore();
  return true;
}

}  // namespace detail

}  // namespace sorvane
