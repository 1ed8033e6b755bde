// Picture files made on the spot: one colour, encoded by gdk-pixbuf's own
// savers, for the in-process servers to hand out.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace sorvane::testing {

enum class Alpha { none, channel };

// A `width` × `height` picture filled with `rgba`, encoded as `type`
// ("png", "jpeg", "webp"); empty, with the test failed, when the saver
// for `type` is missing.
inline std::string encodePicture(int width, int height, const char* type,
                                 std::uint32_t rgba = 0x3366ccff, Alpha alpha = Alpha::none) {
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, alpha == Alpha::channel ? TRUE : FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, rgba);
  gchar* buffer = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, type, &error, nullptr);
  g_object_unref(pixbuf);
  if (!saved) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return {};
  }
  std::string bytes(buffer, length);
  g_free(buffer);
  return bytes;
}

}  // namespace sorvane::testing
