/*
 * Turns a URL into a drawn surface in stages: load() gets the encoded bytes through a process-wide
 * cache, decode() has a worker make a pixbuf of the needed size, and on_draw() paints the surface
 * built from it. Changes of size, inset, zoom or screen scale go through updateRendition(), which
 * starts a decode, at once or after a delay, only when the wanted size differs from the last one
 * asked for. The widget and the worker both compute sizes with renditionFor(), so that their
 * results can be compared exactly. The worker touches only the bytes, the request and the Decoded
 * record it is given.
 */
#include "ui/network_picture.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>

#include <algorithm>
#include <cmath>
#include <list>

#include "core/debug.h"
#include "core/gref.h"
#include "core/in_flight.h"
#include "services/http_client.h"
#include "ui/pixbuf_worker.h"
#include "utils/picture_decode.h"

namespace sorvane {

using detail::RenditionRequest;

namespace {

struct PictureCache {
  InFlight<std::string, PictureBytes> inFlight;
  // Most recently used first.
  std::list<std::pair<std::string, PictureBytes>> entries;
  // The sum of the sizes in `entries`; whatever adds or drops an entry must adjust it too.
  std::size_t bytes = 0;
};

// Lives for the whole process, like the downloads it tracks.
PictureCache& cache() {
  static auto* instance = new PictureCache();
  return *instance;
}

// A hit counts as a use and moves to the front, so even a mere check for presence changes the
// eviction order.
PictureBytes cached(const std::string& url) {
  auto& c = cache();
  const auto found = std::find_if(c.entries.begin(), c.entries.end(),
                                  [&](const auto& entry) { return entry.first == url; });
  if (found == c.entries.end()) return nullptr;
  // Splicing relinks the node without copying it, and `found` stays valid for the return.
  c.entries.splice(c.entries.begin(), c.entries, found);
  return found->second;
}

// Enters a picture at the front. The cached() check keeps a URL from being listed, and its bytes
// from being counted, twice.
void remember(const std::string& url, const PictureBytes& bytes) {
  auto& c = cache();
  // One picture larger than the whole cache is used once and not kept.
  if (bytes->size() > detail::kPictureCacheLimit || cached(url)) return;
  c.entries.emplace_front(url, bytes);
  c.bytes += bytes->size();
  // Drops the least recently used until the total fits: 30 MiB held plus a new 5 MiB exceeds the
  // 32 MiB limit, so entries go from the back. The new one survives, as it fits the limit alone.
  while (c.bytes > detail::kPictureCacheLimit) {
    c.bytes -= c.entries.back().second->size();
    c.entries.pop_back();
  }
}

// `url` is taken by value so that the coroutine has its own copy across the await. A bad status
// throws before remember(), which keeps error bodies out of the cache.
Future<PictureBytes> download(std::string url) {
  HttpResponse response = co_await httpClient().get(url);
  if (response.status != 200) {
    throw PictureFetchError("HTTP " + std::to_string(response.status) + " for " + url);
  }
  auto bytes = std::make_shared<const std::string>(std::move(response.bytes));
  remember(url, bytes);
  co_return bytes;
}

// The pixel size to produce for a request, or 0 × 0 when the source or the box has no area. A 4000
// × 3000 source contained in 800 × 600 has factor 0.2; with detail 2 that becomes 0.4, giving 1600
// × 1200.
std::pair<int, int> renditionFor(int sourceWidth, int sourceHeight,
                                 const RenditionRequest& request) {
  auto [width, height] = detail::fittedPixels(sourceWidth, sourceHeight, request.boxWidth,
                                              request.boxHeight, request.fit);
  if (request.detail > 1 && width > 0) {
    // More pixels for a zoomed view, but never more than the source has.
    const double factor = static_cast<double>(width) / sourceWidth;
    // The cap is the source's own size, or the fitted size where fitting already enlarges: factor
    // 0.2 with detail 10 stops at 1, while factor 1.5 with detail 2 stays at 1.5.
    const double zoomed = std::min(factor * request.detail, std::max(factor, 1.0));
    width = std::max(1, static_cast<int>(std::lround(sourceWidth * zoomed)));
    height = std::max(1, static_cast<int>(std::lround(sourceHeight * zoomed)));
  }
  return {width, height};
}

// Filled in by the worker and read by decode() once the await is over; shared ownership keeps it
// alive for whichever finishes last.
struct Decoded {
  int sourceWidth = 0;
  int sourceHeight = 0;
};

// The size to decode a `width` × `height` source at for `request`: decoders
// that can (JPEG) then decode at a fraction of the size. Twice the final
// size, whichever way the picture turns out to be oriented, leaves the last
// step to the high-quality scaler.
std::pair<int, int> decodeSizeFor(int width, int height, const RenditionRequest& request) {
  // The embedded orientation is applied only after decoding, so both possible orientations are
  // provided for here.
  const auto upright = renditionFor(width, height, request);
  const auto turned = renditionFor(height, width, request);
  // A quarter turn makes the stored width the final height, hence the crossed pairs. For 4000 ×
  // 3000 contained in 1000 × 1000, upright is 1000 × 750 and turned 750 × 1000, so 2000 × 1500 is
  // needed and the factor is 0.5.
  const double needWidth = 2.0 * std::max(upright.first, turned.second);
  const double needHeight = 2.0 * std::max(upright.second, turned.first);
  if (width <= needWidth || height <= needHeight) return {width, height};
  // The larger ratio, so that neither side falls below what is needed.
  const double factor = std::max(needWidth / width, needHeight / height);
  return {static_cast<int>(std::ceil(width * factor)),
          static_cast<int>(std::ceil(height * factor))};
}

// On a worker thread: the picture in `bytes`, turned upright and scaled to
// its rendition for `request`; null when it cannot be decoded or is refused.
GdkPixbuf* decodeRendition(const std::string& bytes, const RenditionRequest& request,
                           Decoded* decoded) {
  const DecodedPicture picture = decodePicture(
      bytes, PictureLimits{},
      [&request](int width, int height) { return decodeSizeFor(width, height, request); });
  if (picture.pixbuf == nullptr) return nullptr;
  auto loaded = GRef<GdkPixbuf>::adopt(picture.pixbuf);
  auto upright = GRef<GdkPixbuf>::adopt(gdk_pixbuf_apply_embedded_orientation(loaded.get()));
  if (!upright) return nullptr;
  // The source's own size, turned the way the orientation turned the pixels.
  const bool turned = gdk_pixbuf_get_width(upright.get()) != gdk_pixbuf_get_width(loaded.get());
  // A half turn or a mirroring keeps the width; only a quarter turn swaps the sides.
  decoded->sourceWidth = turned ? picture.sourceHeight : picture.sourceWidth;
  decoded->sourceHeight = turned ? picture.sourceWidth : picture.sourceHeight;
  const auto [width, height] = renditionFor(decoded->sourceWidth, decoded->sourceHeight, request);
  if (width <= 0 || height <= 0) return nullptr;
  if (gdk_pixbuf_get_width(upright.get()) == width &&
      gdk_pixbuf_get_height(upright.get()) == height) {
    // An extra reference, because `upright` gives up its own on return. The caller thus owns one
    // reference here just as it does with a newly scaled pixbuf.
    return GDK_PIXBUF(g_object_ref(upright.get()));
  }
  return gdk_pixbuf_scale_simple(upright.get(), width, height, GDK_INTERP_HYPER);
}

// Not a coroutine: the decode's arguments are copied into the job here, not
// into a temporary of an await expression.
Future<GRef<GdkPixbuf>> decodeInBackground(PictureBytes bytes, RenditionRequest request,
                                           std::shared_ptr<Decoded> decoded) {
  // The job holds its own shares of the bytes and the result record, so it can run to its end even
  // if the widget is destroyed first.
  return decodeOnWorker([bytes = std::move(bytes), request, decoded = std::move(decoded)] {
    return decodeRendition(*bytes, request, decoded.get());
  });
}

}  // namespace

// A picture too large for the cache is not found here later, so asking again after its download
// has ended fetches it anew.
Future<PictureBytes> loadPictureBytes(std::string url) {
  if (PictureBytes hit = cached(url)) co_return hit;
  Future<PictureBytes> shared = cache().inFlight.shared(url, [&url] { return download(url); });
  co_return co_await shared;
}

namespace detail {

std::size_t cachedPictureBytes() { return cache().bytes; }

std::size_t pictureDownloadsInFlight() { return cache().inFlight.size(); }

// Downloads still running are left alone, and enter their bytes through remember() when they end.
void clearPictureCache() {
  cache().entries.clear();
  cache().bytes = 0;
}

// For a 300 × 200 source and a 150 × 150 box the ratios are 0.5 and 0.75: cover takes 0.75 and
// gives 225 × 150, contain takes 0.5 and gives 150 × 100.
std::pair<int, int> fittedPixels(int sourceWidth, int sourceHeight, double boxWidth,
                                 double boxHeight, PictureFit fit) {
  if (sourceWidth <= 0 || sourceHeight <= 0 || boxWidth <= 0 || boxHeight <= 0) return {0, 0};
  const double across = boxWidth / sourceWidth;
  const double down = boxHeight / sourceHeight;
  if (fit == PictureFit::cover) {
    // Rounded up, so that the rendition leaves no gap at the edges.
    const double factor = std::max(across, down);
    // The small subtraction absorbs floating-point noise: a product of 150.0000000001 would
    // otherwise round up to 151.
    return {std::max(1, static_cast<int>(std::ceil(sourceWidth * factor - 1e-6))),
            std::max(1, static_cast<int>(std::ceil(sourceHeight * factor - 1e-6)))};
  }
  const double factor = std::min(across, down);
  // At least one pixel, since a very thin picture would round to nothing: 5000 × 2 in a 100 × 100
  // box has a height of 0.04.
  return {std::max(1, static_cast<int>(std::lround(sourceWidth * factor))),
          std::max(1, static_cast<int>(std::lround(sourceHeight * factor)))};
}

}  // namespace detail

// Loading starts before the widget has a size. Whichever comes last, the bytes or the allocation,
// triggers the first decode through updateRendition().
NetworkPicture::NetworkPicture(std::string url, PictureFit fit) : url_(std::move(url)), fit_(fit) {
  // A sharper rendition when the window moves to a denser screen.
  property_scale_factor().signal_changed().connect([this] { updateRendition(false); });
  detach(load());
}

void NetworkPicture::setInset(double inset) {
  if (inset == inset_) return;
  inset_ = inset;
  // With a surface to stretch meanwhile the decode can wait for the value to settle; without one
  // it starts at once.
  updateRendition(static_cast<bool>(surface_));
  queue_draw();
}

void NetworkPicture::setCornerRadius(double radius) {
  cornerRadius_ = radius;
  queue_draw();
}

void NetworkPicture::setViewTransform(double scale, double x, double y) {
  if (scale == viewScale_ && x == viewX_ && y == viewY_) return;
  // Compared before viewScale_ is overwritten. A plain move needs no new pixels, only a redraw.
  const bool rescaled = scale != viewScale_;
  viewScale_ = scale;
  viewX_ = x;
  viewY_ = y;
  if (rescaled) updateRendition(true);
  queue_draw();
}

// The unrounded counterpart of detail::fittedPixels(), in logical pixels. A 1000 × 1000 source
// contained in a 400 × 300 area with inset 20 has a 360 × 260 box and comes out at 260 × 260.
std::pair<double, double> NetworkPicture::fittedSize() const {
  if (sourceWidth_ <= 0 || sourceHeight_ <= 0) return {0, 0};
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double boxWidth = fit_ == PictureFit::contain ? width - 2 * inset_ : width;
  const double boxHeight = fit_ == PictureFit::contain ? height - 2 * inset_ : height;
  if (boxWidth <= 0 || boxHeight <= 0) return {0, 0};
  const double across = boxWidth / sourceWidth_;
  const double down = boxHeight / sourceHeight_;
  const double factor = fit_ == PictureFit::cover ? std::max(across, down) : std::min(across, down);
  return {sourceWidth_ * factor, sourceHeight_ * factor};
}

Future<void> NetworkPicture::load() {
  const LivenessToken alive = scope_.token();
  PictureBytes bytes;
  try {
    bytes = co_await loadPictureBytes(url_);
  } catch (const std::exception& e) {
    debugPrint("Cannot load picture: " + std::string(e.what()));
  }
  // The widget may have been destroyed during the download, so no member may be touched before
  // this check.
  if (!alive) co_return;
  if (!bytes) {
    setState(State::failed);
    co_return;
  }
  bytes_ = std::move(bytes);
  updateRendition(false);
}

void NetworkPicture::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  // While the area is being resized the last rendition is scaled; it is
  // decoded anew once the size has settled.
  updateRendition(static_cast<bool>(surface_));
  const auto fitted = fittedSize();
  // Not every resize changes the fitted size: a contained picture limited by its width stays the
  // same when the area only grows taller.
  if (fitted != lastFitted_) {
    lastFitted_ = fitted;
    changed_.emit();
  }
}

// Converts logical to device pixels: a 200 × 100 area with inset 10 on a scale-2 screen asks for
// 360 × 160. Zoom counts for contained pictures only; a covering one is always asked for at detail
// 1.
RenditionRequest NetworkPicture::renditionRequest() const {
  const int scale = std::max(1, get_scale_factor());
  const double inset = fit_ == PictureFit::contain ? inset_ : 0;
  return RenditionRequest{(get_allocated_width() - 2 * inset) * scale,
                          (get_allocated_height() - 2 * inset) * scale, fit_,
                          fit_ == PictureFit::contain ? viewScale_ : 1.0};
}

std::pair<int, int> NetworkPicture::wantedRendition() const {
  if (sourceWidth_ <= 0 || sourceHeight_ <= 0) return {0, 0};
  return renditionFor(sourceWidth_, sourceHeight_, renditionRequest());
}

void NetworkPicture::updateRendition(bool settleFirst) {
  if (!bytes_ || state_ == State::failed) return;
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  // GTK reports 1 × 1 for a widget that has not been allocated yet.
  if (width <= 1 || height <= 1) return;
  if (sourceWidth_ > 0) {
    const auto wanted = wantedRendition();
    if (wanted.first <= 0) return;
    // Compared with the size last asked for, not the one shown, so a decode already running for
    // this size is not started again. A pending timer is dropped, as the size has come back.
    if (wanted == std::pair{decodedWidth_, decodedHeight_}) {
      settleTimer_.cancel();
      return;
    }
  } else if (decoding_) {
    // The first decode tells the source's size; what it lands on is checked
    // against the size then.
    return;
  }
  if (settleFirst) {
    settleTimer_.start(kResizeSettle, [this] { detach(decode()); });
  } else {
    settleTimer_.cancel();
    detach(decode());
  }
}

Future<void> NetworkPicture::decode() {
  // Kept for the surface made after the await, because the request's box was computed at this
  // scale.
  const int scale = std::max(1, get_scale_factor());
  const RenditionRequest request = renditionRequest();
  if (request.boxWidth <= 0 || request.boxHeight <= 0) co_return;
  if (sourceWidth_ > 0) {
    const auto wanted = renditionFor(sourceWidth_, sourceHeight_, request);
    // Recorded before the await, so that updateRendition() can tell which size is already on its
    // way.
    decodedWidth_ = wanted.first;
    decodedHeight_ = wanted.second;
  }
  const NewestWins::Turn turn = decodes_.begin();
  decoding_ = true;
  auto decoded = std::make_shared<Decoded>();
  Future<GRef<GdkPixbuf>> decodedPixbuf = decodeInBackground(bytes_, request, decoded);
  const GRef<GdkPixbuf> pixbuf = co_await decodedPixbuf;
  // A newer decode has begun, and decoding_ and the recorded sizes now belong to it.
  if (!turn) co_return;
  decoding_ = false;
  if (!pixbuf) {
    // An older surface stays on show when a later decode fails. The recorded size stays as well,
    // so the same size is not tried over and over.
    if (!surface_) setState(State::failed);
    co_return;
  }
  const bool firstSize = sourceWidth_ == 0;
  sourceWidth_ = decoded->sourceWidth;
  sourceHeight_ = decoded->sourceHeight;
  surfaceWidth_ = decodedWidth_ = gdk_pixbuf_get_width(pixbuf.get());
  surfaceHeight_ = decodedHeight_ = gdk_pixbuf_get_height(pixbuf.get());
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf.get(), scale, nullptr);
  // The true hands over the reference that the create call returned, instead of adding a second
  // one.
  surface_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
  queue_draw();
  if (firstSize) lastFitted_ = fittedSize();
  setState(State::ready);
  if (firstSize && state_ == State::ready) changed_.emit();
  // The area may have changed size while the decode ran.
  updateRendition(true);
}

void NetworkPicture::setState(State state) {
  if (state == state_) return;
  state_ = state;
  queue_draw();
  changed_.emit();
}

bool NetworkPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  if (cornerRadius_ > 0) {
    // Limited to half the shorter side, so that opposite arcs never overlap.
    const double r = std::min(cornerRadius_, std::min(width, height) / 2);
    cr->begin_new_sub_path();
    cr->arc(width - r, r, r, -M_PI / 2, 0);
    cr->arc(width - r, height - r, r, 0, M_PI / 2);
    cr->arc(r, height - r, r, M_PI / 2, M_PI);
    cr->arc(r, r, r, M_PI, 3 * M_PI / 2);
    cr->close_path();
    cr->clip();
  }
  if (!surface_) return true;
  const auto [fittedWidth, fittedHeight] = fittedSize();
  if (fittedWidth <= 0 || fittedHeight <= 0) return true;
  const int scale = std::max(1, get_scale_factor());
  // Zoomed about the centre of the area, then moved.
  cr->translate(width / 2 + viewX_, height / 2 + viewY_);
  cr->scale(viewScale_, viewScale_);
  cr->translate(-fittedWidth / 2, -fittedHeight / 2);
  // The surface carries the screen scale, so it measures surfaceWidth_ / scale in logical units.
  // Fitted width 180 at scale 2 with a 360-pixel surface gives 1, pixel for pixel; during a resize
  // to 270 it gives 1.5.
  cr->scale(fittedWidth * scale / surfaceWidth_, fittedHeight * scale / surfaceHeight_);
  cr->set_source(surface_, 0, 0);
  // The filter belongs to the source pattern, which set_source() replaces, so it has to be set
  // afterwards.
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  return true;
}

}  // namespace sorvane
