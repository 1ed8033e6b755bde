/*
 * Loads the file, scales it to the logical height times the scale factor and gives it to the image
 * as a surface. render() runs at construction and again whenever the scale factor changes, reading
 * the file anew.
 */
#include "ui/asset_picture.h"

#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>

#include "core/debug.h"

namespace sorvane {

AssetPicture::AssetPicture(std::string path, int logicalHeight)
    : path_(std::move(path)), logicalHeight_(logicalHeight) {
  render();
  property_scale_factor().signal_changed().connect(sigc::mem_fun(*this, &AssetPicture::render));
}

void AssetPicture::render() {
  const int scale = std::max(1, get_scale_factor());
  GError* error = nullptr;
  GdkPixbuf* source = gdk_pixbuf_new_from_file(path_.c_str(), &error);
  // On failure the picture shown before, if any, stays.
  if (source == nullptr) {
    debugPrint("Cannot load picture " + path_ + ": " + error->message);
    g_error_free(error);
    return;
  }
  const int height = logicalHeight_ * scale;
  // The width keeps the file's proportions: 300x200 at logical height 24 and scale 2 becomes 72x48
  // pixels, which the surface's scale of 2 shows as 36x24.
  const int width = std::max(1, static_cast<int>(static_cast<double>(gdk_pixbuf_get_width(source)) *
                                                 height / gdk_pixbuf_get_height(source)));
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(source, width, height, GDK_INTERP_HYPER);
  g_object_unref(source);
  cairo_surface_t* surface = gdk_cairo_surface_create_from_pixbuf(scaled, scale, nullptr);
  g_object_unref(scaled);
  gtk_image_set_from_surface(gobj(), surface);
  cairo_surface_destroy(surface);
}

}  // namespace sorvane
