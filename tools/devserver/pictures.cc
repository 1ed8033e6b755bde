/*
 * Draws placeholder pictures with cairo and Pango and returns them as encoded bytes with their
 * content type. Each drawing starts on a transparent surface, and photos and emoji then go through
 * one encoder that falls back to PNG, while avatars are written as PNG directly. Colours and
 * shapes are derived from a hash of the name, so the same input leads to the same choices in each
 * run. The emoji font has to be registered before the first emoji is drawn, since a glyph from
 * another font is refused.
 */
#include "pictures.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace devserver {

namespace {

// Used both to ask for the font and to check which font Pango really chose, so the two cannot
// drift apart.
constexpr const char* kEmojiFamily = "Noto Color Emoji";

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Cairo = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

// A new ARGB32 surface starts fully transparent, which emoji and the corners of avatars rely on.
Surface newSurface(int width, int height) {
  return {cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy};
}

std::string encodePng(cairo_surface_t* surface) {
  std::string out;
  // Cairo calls back once per chunk, so the lambda appends. It captures nothing, as it must to
  // convert to a C function pointer; the string travels as the closure.
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &out);
  return out;
}

// gdk-pixbuf wants straight (not premultiplied) RGB(A) bytes.
GdkPixbuf* toPixbuf(cairo_surface_t* surface, bool alpha) {
  // Completes pending drawing before the pixels are read directly from memory.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* src = cairo_image_surface_get_data(surface);
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha, 8, width, height);
  // Rows may end in padding, and the two libraries pad differently: 5 RGB pixels take 15 bytes but
  // a pixbuf row of 16. Each row is therefore located by its own stride.
  int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar* dst = gdk_pixbuf_get_pixels(pixbuf);
  int channels = alpha ? 4 : 3;
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(src + static_cast<ptrdiff_t>(y) * stride);
    guchar* out = dst + static_cast<ptrdiff_t>(y) * rowstride;
    for (int x = 0; x < width; ++x) {
      // Cairo stores a pixel as one 32-bit number in native byte order, so shifting works on
      // machines of either endianness.
      uint32_t argb = row[x];
      unsigned a = argb >> 24;
      unsigned r = (argb >> 16) & 0xff;
      unsigned g = (argb >> 8) & 0xff;
      unsigned b = argb & 0xff;
      // Undoes the premultiplication: red 64 at alpha 128 becomes 64 * 255 / 128 = 127. Alpha 0
      // would divide by zero, and at 255 the values are already straight.
      if (a != 0 && a != 255) {
        r = r * 255 / a;
        g = g * 255 / a;
        b = b * 255 / a;
      }
      out[x * channels + 0] = static_cast<guchar>(r);
      out[x * channels + 1] = static_cast<guchar>(g);
      out[x * channels + 2] = static_cast<guchar>(b);
      if (alpha) out[x * channels + 3] = static_cast<guchar>(a);
    }
  }
  return pixbuf;
}

// Returns nullopt when gdk-pixbuf has no writer for the type or the writer fails, which lets
// encode() go on to PNG.
std::optional<std::string> encodeWithPixbuf(cairo_surface_t* surface, bool alpha,
                                            const char* type) {
  GdkPixbuf* pixbuf = toPixbuf(surface, alpha);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  // Options are passed as key and value strings, and the final null ends the list.
  gboolean ok =
      gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, type, &error, "quality", "85", nullptr);
  g_object_unref(pixbuf);
  if (!ok) {
    g_warning("cannot encode %s: %s", type, error ? error->message : "unknown error");
    g_clear_error(&error);
    return std::nullopt;
  }
  // Built with an explicit size because image data contains NUL bytes.
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

// WebP needs gdk-pixbuf's WebP module (Debian webp-pixbuf-loader); without it the
// picture goes out as PNG, which the client's decoder reads just as well.
Picture encode(cairo_surface_t* surface, PictureFormat format, bool alpha) {
  // The content type is paired with the bytes really produced, so a WebP request that falls back
  // is labelled image/png.
  if (format == PictureFormat::jpeg) {
    if (auto bytes = encodeWithPixbuf(surface, false, "jpeg")) return {"image/jpeg", *bytes};
  } else if (format == PictureFormat::webp) {
    if (auto bytes = encodeWithPixbuf(surface, alpha, "webp")) return {"image/webp", *bytes};
  }
  return {"image/png", encodePng(surface)};
}

// Walks the runs of the layout, since Pango silently switches fonts for characters the requested
// one lacks. A layout without runs passes, so the caller has to check for empty ink as well.
bool onlyEmojiFont(PangoLayout* layout) {
  bool only = true;
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutRun* run = pango_layout_iter_get_run_readonly(iter);
    // A null run marks the end of a line. "continue" jumps to the loop condition, which still
    // advances the iterator.
    if (!run) continue;
    PangoFontDescription* used = pango_font_describe(run->item->analysis.font);
    only &= g_strcmp0(pango_font_description_get_family(used), kEmojiFamily) == 0;
    pango_font_description_free(used);
  } while (only && pango_layout_iter_next_run(iter));
  pango_layout_iter_free(iter);
  return only;
}

uint32_t hashOf(const std::string& text) {
  uint32_t hash = 2166136261u;  // FNV-1a: stable across runs, unlike std::hash
  // Reads bytes as unsigned so that non-ASCII text does not depend on the signedness of char; the
  // multiplication wraps modulo 2^32 by design.
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

struct Rgb {
  double r, g, b;
};

// Expects saturation and value from 0 to 1 and a hue that is not negative, with 1.0 a full turn.
// Hue 0.5, saturation 0.5 and value 0.8 give h = 3, c = x = 0.4 and m = 0.4, so the result is
// (0.4, 0.8, 0.8).
Rgb fromHsv(double hue, double saturation, double value) {
  // Callers add offsets to a hue, so it may pass 1; fmod wraps 1.2 round to 0.2.
  double h = std::fmod(hue, 1.0) * 6.0;
  double c = value * saturation;
  double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
  double m = value - c;
  const double table[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
  const double* sector = table[static_cast<int>(h) % 6];
  return {sector[0] + m, sector[1] + m, sector[2] + m};
}

void setColour(cairo_t* cr, Rgb colour, double alpha = 1.0) {
  cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

void writeCentred(cairo_t* cr, const std::string& text, const char* font, double size, double width,
                  double height) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* description = pango_font_description_from_string(font);
  // An absolute size is in device units, so the text does not change with the configured screen
  // resolution.
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_layout_set_text(layout, text.c_str(), -1);
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  // Centres the visible ink, not the line box, which includes room for ascenders and descenders.
  // Ink need not start at the layout's origin, hence the subtraction: at width 128 with ink 40
  // wide starting at 3, the move goes to 41 and the ink covers 44 to 84.
  cairo_move_to(cr, (width - ink.width) / 2 - ink.x, (height - ink.height) / 2 - ink.y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(description);
  g_object_unref(layout);
}

}  // namespace

bool useEmojiFont(const std::string& path) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return false;
  // Adds the font for this process only, so it need not be installed for the user or the system.
  FcConfigAppFontAddFile(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(path.c_str()));
  return true;
}

std::optional<Picture> drawEmoji(const std::string& text, int size, PictureFormat format) {
  Surface surface = newSurface(size, size);
  Cairo cr(cairo_create(surface.get()), cairo_destroy);
  PangoLayout* layout = pango_cairo_create_layout(cr.get());
  PangoFontDescription* description = pango_font_description_from_string(kEmojiFamily);
  pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, description);
  pango_font_description_free(description);
  pango_layout_set_text(layout, text.c_str(), -1);

  // A sequence the font lacks would be drawn by some other font, or as boxes.
  bool drawable = pango_layout_get_unknown_glyphs_count(layout) == 0 && onlyEmojiFont(layout) &&
                  pango_layout_get_line_count(layout) == 1;
  PangoRectangle ink;
  pango_layout_get_pixel_extents(layout, &ink, nullptr);
  // Blank ink would make the scale below divide by zero, and an empty picture is of no use, so it
  // counts as not drawable.
  if (!drawable || ink.width <= 0 || ink.height <= 0) {
    g_object_unref(layout);
    return std::nullopt;
  }
  // Fits the longer side of the ink to the picture. At size 128 with ink 160 by 150 the scale is
  // 0.8, and the shorter side gets a shift of 5 layout units, or 4 pixels, to centre it.
  double scale = size / static_cast<double>(std::max(ink.width, ink.height));
  cairo_scale(cr.get(), scale, scale);
  // Applied after the scaling, so the offsets are in layout units; that is why the picture's side
  // is written as size / scale.
  cairo_translate(cr.get(), (size / scale - ink.width) / 2 - ink.x,
                  (size / scale - ink.height) / 2 - ink.y);
  pango_cairo_show_layout(cr.get(), layout);
  g_object_unref(layout);
  return encode(surface.get(), format, true);
}

Picture drawPhoto(const std::string& seed, const std::string& label, int width, int height,
                  PictureFormat format) {
  uint32_t hash = hashOf(seed);
  double hue = (hash % 360) / 360.0;
  Surface surface = newSurface(width, height);
  cairo_t* cr = cairo_create(surface.get());

  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width, height);
  // The loop index is also the position of the colour stop: 0 is the bright top left corner, 1 the
  // darker bottom right one with the hue moved by 0.12 of a turn.
  for (int stop = 0; stop < 2; ++stop) {
    Rgb colour = fromHsv(hue + stop * 0.12, 0.55, stop ? 0.55 : 0.92);
    cairo_pattern_add_color_stop_rgb(sky, stop, colour.r, colour.g, colour.b);
  }
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);

  // A few soft discs so thumbnails of different pictures are told apart at a glance.
  double unit = std::min(width, height);
  for (int i = 0; i < 6; ++i) {
    // A different letter per disc, "a" to "f", gives each its own hash while keeping it tied to
    // the seed.
    uint32_t h = hashOf(seed + char('a' + i));
    setColour(cr, fromHsv(hue + 0.3 + (h % 100) / 400.0, 0.45, 0.98), 0.35);
    // Different bits of one hash set the centre and the radius, which runs from 0.08 to 0.278 of
    // the shorter side: about 14 to 50 pixels for a picture of 320 by 180. Discs may reach over
    // the edge, where cairo clips them.
    cairo_arc(cr, (h % 1000) / 1000.0 * width, ((h >> 10) % 1000) / 1000.0 * height,
              unit * (0.08 + ((h >> 20) % 100) / 500.0), 0, 2 * G_PI);
    cairo_fill(cr);
  }

  cairo_set_source_rgba(cr, 1, 1, 1, 0.92);
  // The text grows with the shorter side but stays at 12 or more: a side of 700 gives 50, a side
  // of 100 gives 12.
  writeCentred(cr, label, "Sans Bold", std::max(12.0, unit / 14), width, height);
  cairo_destroy(cr);
  // The gradient has painted the whole surface opaque, so leaving out the alpha channel loses
  // nothing.
  return encode(surface.get(), format, false);
}

Picture drawAvatar(const std::string& name, int size) {
  Surface surface = newSurface(size, size);
  cairo_t* cr = cairo_create(surface.get());
  setColour(cr, fromHsv((hashOf(name) % 360) / 360.0, 0.6, 0.75));
  double radius = size * 0.2;
  // Starts a fresh path, so the first arc is not joined to an earlier point. Cairo links the
  // following arcs with straight lines, which form the sides of the rounded square.
  cairo_new_sub_path(cr);
  // Angles grow clockwise because y points down, so -90 degrees is the top; the four quarter arcs
  // go round from the top right corner.
  cairo_arc(cr, size - radius, radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, size - radius, size - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, radius, size - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, radius, radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_fill(cr);
  // Takes the first whole UTF-8 character, not the first byte, and upper-cases it. An empty name
  // passes length 0, which avoids stepping past its terminator.
  char* initial =
      g_utf8_strup(name.c_str(), name.empty() ? 0 : g_utf8_next_char(name.c_str()) - name.c_str());
  cairo_set_source_rgb(cr, 1, 1, 1);
  writeCentred(cr, initial, "Sans Bold", size * 0.5, size, size);
  g_free(initial);
  cairo_destroy(cr);
  // Stays PNG because the area outside the rounded corners is transparent.
  return {"image/png", encodePng(surface.get())};
}

}  // namespace devserver
