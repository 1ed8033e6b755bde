// The one way the client decodes picture bytes it did not make itself
// (thumbnails, the viewer, emoji, organization pictures, notification icons).
//
// A picture's header is read before anything else: dimensions over the
// limits are refused before the decoder allocates a pixel buffer, so a few
// kilobytes claiming a huge picture cannot make the client allocate
// gigabytes. Accepted pictures are decoded at the size the caller asks for;
// decoders that can (JPEG, SVG) decode there directly, the others scale once
// decoded.
//
// Nothing here touches GTK; apart from admitPictureInBackground nothing
// touches the main loop either: callers decode on a worker thread
// (ui/pixbuf_worker.h).
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/future.h"

namespace sorvane {

struct PictureLimits {
  // The most pixels a picture may have (width × height).
  std::int64_t maxPixels = 50'000'000;
  // The longest edge a picture may have; 0 for no bound beyond maxPixels.
  int maxEdge = 0;

  [[nodiscard]] bool admits(int width, int height) const;
};

// Small pictures (emoji, notification icons) are a few hundred pixels at
// most.
inline constexpr PictureLimits kIconPictureLimits{.maxPixels = 2048LL * 2048, .maxEdge = 2048};

// The size to decode at for a picture whose header tells `width` × `height`;
// the source's own size when the caller wants it whole.
using DecodeSize = std::function<std::pair<int, int>(int width, int height)>;

struct DecodedPicture {
  // Null when the bytes are not a picture, or the picture was refused.
  GdkPixbuf* pixbuf = nullptr;  // owned by the caller
  // The size the header told, 0 × 0 when it told none.
  int sourceWidth = 0;
  int sourceHeight = 0;
  bool refused = false;
};

// The dimensions the header of the picture in `bytes` tells, when it is a
// picture within `limits`; no pixel buffer is made.
std::optional<std::pair<int, int>> probePicture(const std::string& bytes,
                                                const PictureLimits& limits);
// The same for a file.
std::optional<std::pair<int, int>> probePictureFile(const std::string& path,
                                                    const PictureLimits& limits);

// For bytes handed on to be decoded elsewhere (a notification icon): on a
// worker thread, completing on the main loop, `bytes` back unless their
// header claims dimensions outside `limits`. Bytes this process cannot read
// as a picture are passed on as they are: the other side judges those.
Future<std::optional<std::string>> admitPictureInBackground(std::string bytes,
                                                            PictureLimits limits);

// Decodes `bytes` at the size `sizeFor` chooses (the source size when it is
// empty), refusing a picture outside `limits`.
DecodedPicture decodePicture(const std::string& bytes, const PictureLimits& limits,
                             const DecodeSize& sizeFor);
// The same for a file, read in pieces.
DecodedPicture decodePictureFile(const std::string& path, const PictureLimits& limits,
                                 const DecodeSize& sizeFor);

}  // namespace sorvane
