/*
 * Paints one colour through the alpha of a cached pixbuf. The setters change state and queue a
 * redraw, while loading waits for on_draw(), which fills shape_ when it is empty or was made for
 * another scale factor. A new colour therefore needs no reload.
 */
#include "ui/tinted_icon.h"

#include <gdk/gdk.h>

#include <string>
#include <string_view>

namespace sorvane {

TintedIcon::TintedIcon(std::string path, int size, const std::string& color)
    : path_(std::move(path)), size_(size), color_(color) {
  set_size_request(size, size);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

void TintedIcon::setPath(std::string path) {
  if (path == path_) return;
  path_ = std::move(path);
  // Emptying the shape makes the next draw load the new path even though the scale is unchanged.
  shape_ = {};
  queue_draw();
}

void TintedIcon::setColor(const std::string& color) {
  const Gdk::RGBA rgba(color);
  if (rgba == color_) return;
  color_ = rgba;
  queue_draw();
}

namespace {

// The shape at `pixels` square: the PNG rendered from the SVG at build time
// ("name-PIXELS.png" beside "name.svg") when there is one, so drawing needs no
// SVG decoder; else the file itself at that size.
GRef<GdkPixbuf> loadShape(const std::string& path, int pixels) {
  constexpr std::string_view kSvg = ".svg";
  if (path.size() > kSvg.size() &&
      path.compare(path.size() - kSvg.size(), kSvg.size(), kSvg) == 0) {
    // For "a/name.svg" at 48 pixels this tries "a/name-48.png"; if that is missing or fails to
    // load, the source file is used.
    const std::string rendered =
        path.substr(0, path.size() - kSvg.size()) + "-" + std::to_string(pixels) + ".png";
    if (g_file_test(rendered.c_str(), G_FILE_TEST_IS_REGULAR)) {
      if (GdkPixbuf* shape = gdk_pixbuf_new_from_file(rendered.c_str(), nullptr)) {
        return GRef<GdkPixbuf>::adopt(shape);
      }
    }
  }
  return GRef<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_file_at_size(path.c_str(), pixels, pixels, nullptr));
}

}  // namespace

bool TintedIcon::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int scale = get_scale_factor();
  if (!shape_ || shapeScale_ != scale) {
    // size_ is in logical pixels: 24 at scale 2 loads 48 pixels, which the surface made with that
    // scale shows as 24.
    shape_ = loadShape(path_, size_ * scale);
    shapeScale_ = scale;
  }
  // A failed load leaves shape_ empty, so the next draw tries again.
  if (!shape_) return true;
  cairo_surface_t* mask = gdk_cairo_surface_create_from_pixbuf(shape_.get(), scale, nullptr);
  cairo_t* context = cr->cobj();
  const int left = (get_allocated_width() - size_) / 2;
  const int top = (get_allocated_height() - size_) / 2;
  gdk_cairo_set_source_rgba(context, color_.gobj());
  cairo_mask_surface(context, mask, left, top);
  cairo_surface_destroy(mask);
  return true;
}

}  // namespace sorvane
