/*
 * Each allocation is turned into the pixel size that would cover the area, and a new size leads to
 * a decode: at once while there is no surface yet, otherwise after a short timer. decode() opens
 * and decodes the file asynchronously, then swaps in the new surface and queues a redraw.
 * on_draw() paints whatever surface is present, scaled and centred, so it never waits for a
 * decode.
 */
#include "ui/cover_picture.h"

#include <gdk/gdk.h>
#include <gdkmm/general.h>

#include <algorithm>
#include <cmath>

#include "core/async.h"
#include "core/cancelled.h"
#include "core/debug.h"
#include "core/gref.h"

namespace sorvane {

using namespace std::chrono_literals;

CoverPicture::CoverPicture(std::string path, const Gdk::RGBA& placeholder)
    : path_(std::move(path)), placeholder_(placeholder) {
  // The header alone: cheap, and tells the size to decode at.
  if (gdk_pixbuf_get_file_info(path_.c_str(), &imageWidth_, &imageHeight_) == nullptr) {
    debugPrint("Cannot read picture " + path_);
  }
}

void CoverPicture::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::DrawingArea::on_size_allocate(allocation);
  if (imageWidth_ <= 0 || imageHeight_ <= 0) return;
  const int scale = std::max(1, get_scale_factor());
  const int width = allocation.get_width() * scale;
  const int height = allocation.get_height() * scale;
  if (width <= 1 || height <= 1) return;
  // Cover: the smallest rendition that fills the area in both directions.
  const double factor = std::max(static_cast<double>(width) / imageWidth_,
                                 static_cast<double>(height) / imageHeight_);
  // For a 400x200 picture in a 100x100 area at scale 2, the factors are 0.5 and 1; the larger wins
  // and asks for 400x200 pixels. Rounding up keeps a fraction from leaving an edge uncovered.
  const int wantWidth = static_cast<int>(std::ceil(imageWidth_ * factor));
  const int wantHeight = static_cast<int>(std::ceil(imageHeight_ * factor));
  // Compared with the size last asked for, not the one shown, so repeated allocations don't
  // restart a running decode. A size that failed to decode isn't retried either until another size
  // has been asked for.
  if (wantWidth == decodedWidth_ && wantHeight == decodedHeight_) return;
  if (!surface_) {
    detach(decode(wantWidth, wantHeight));
    return;
  }
  // While the window is being resized the last rendition is scaled; decode
  // anew once the size has settled.
  resizeTimer_.start(150ms,
                     [this, wantWidth, wantHeight] { detach(decode(wantWidth, wantHeight)); });
}

Future<void> CoverPicture::decode(int width, int height) {
  decodedWidth_ = width;
  decodedHeight_ = height;
  // Only the newest size may land: an older decode still running is
  // abandoned, and its result dropped should it finish anyway.
  const NewestWins::Turn turn = decodes_.begin();
  const auto file = GRef<GFile>::adopt(g_file_new_for_path(path_.c_str()));
  // A local copy, so the error message below needs no member after a co_await.
  const std::string path = path_;
  GRef<GdkPixbuf> pixbuf;
  try {
    auto opened = co_await asyncCall([&](GAsyncReadyCallback done, gpointer data) {
      g_file_read_async(file.get(), G_PRIORITY_DEFAULT, turn.cancellable(), done, data);
    });
    GError* error = nullptr;
    auto stream =
        GRef<GFileInputStream>::adopt(g_file_read_finish(file.get(), opened.get(), &error));
    throwIfError(error);
    // gdk-pixbuf decodes on a worker thread; JPEG scales while decoding.
    auto decoded = co_await asyncCall([&](GAsyncReadyCallback done, gpointer data) {
      // FALSE turns off aspect fitting: the size already has the right proportions, and the result
      // must match the width and height recorded below.
      gdk_pixbuf_new_from_stream_at_scale_async(G_INPUT_STREAM(stream.get()), width, height, FALSE,
                                                turn.cancellable(), done, data);
    });
    pixbuf = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_stream_finish(decoded.get(), &error));
    throwIfError(error);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    debugPrint("Cannot decode picture " + path + ": " + e.what());
  }
  // From the first co_await to here only locals are used, so a decode that has lost its turn
  // leaves without touching the object.
  if (!turn) co_return;
  decodes_.end();
  // After a failed decode the previous surface, or the placeholder, stays on show.
  if (!pixbuf) co_return;
  const int scale = std::max(1, get_scale_factor());
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(pixbuf.get(), scale, nullptr);
  // The true hands over the reference just created, so no cairo_surface_destroy() is needed here.
  surface_ = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(surface, true));
  surfaceWidth_ = width;
  surfaceHeight_ = height;
  queue_draw();
}

bool CoverPicture::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  if (!surface_) {
    Gdk::Cairo::set_source_rgba(cr, placeholder_);
    cr->paint();
    return true;
  }
  const int scale = std::max(1, get_scale_factor());
  const double surfaceWidth = static_cast<double>(surfaceWidth_) / scale;
  const double surfaceHeight = static_cast<double>(surfaceHeight_) / scale;
  // About 1 once the rendition fits the area; it differs while a resize waits for its decode.
  const double factor = std::max(width / surfaceWidth, height / surfaceHeight);
  // The offset is zero or negative, cropping both sides equally: a 200 wide rendition in a 100
  // wide area starts at -50.
  cr->translate((width - surfaceWidth * factor) / 2, (height - surfaceHeight * factor) / 2);
  cr->scale(factor, factor);
  cr->set_source(surface_, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
  cr->paint();
  return true;
}

}  // namespace sorvane
