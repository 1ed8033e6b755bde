#include "utils/picture_decode.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/worker.h"

namespace sorvane {

namespace {

// Bytes go to the decoder in pieces, so that it stops as soon as the header
// has told an unacceptable size; the first piece is small, as headers are.
constexpr std::size_t kFirstPiece = 4096;
constexpr std::size_t kPiece = std::size_t{64} * 1024;

struct Probe {
  const PictureLimits* limits;
  const DecodeSize* sizeFor;
  // Only the header is wanted.
  bool probing = false;
  bool prepared = false;
  bool refused = false;
  int width = 0;
  int height = 0;
};

void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->prepared = true;
  probe->width = width;
  probe->height = height;
  if (!probe->limits->admits(width, height)) probe->refused = true;
  if (probe->refused || probe->probing) {
    // A zero size makes the decoder stop before it allocates any pixels.
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (!*probe->sizeFor) return;
  const auto [wantWidth, wantHeight] = (*probe->sizeFor)(width, height);
  // The size asked for is held to the same limits as the source's.
  if (!probe->limits->admits(wantWidth, wantHeight)) {
    probe->refused = true;
    gdk_pixbuf_loader_set_size(loader, 0, 0);
    return;
  }
  if (wantWidth != width || wantHeight != height) {
    gdk_pixbuf_loader_set_size(loader, wantWidth, wantHeight);
  }
}

// Feeds `length` bytes at `data` to a loader watched by `probe`, stopping
// once the header has told what was wanted; the loader's picture, or null.
GdkPixbuf* feed(const guchar* data, std::size_t length, Probe& probe) {
  if (length == 0) return nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(onSizePrepared), &probe);
  bool ok = true;
  std::size_t at = 0;
  std::size_t piece = kFirstPiece;
  while (ok && at < length && !probe.refused && !(probe.probing && probe.prepared)) {
    const std::size_t chunk = std::min(piece, length - at);
    // A failed write has closed the loader already.
    ok = gdk_pixbuf_loader_write(loader, data + at, chunk, nullptr) != FALSE;
    at += chunk;
    piece = kPiece;
  }
  if (ok) ok = gdk_pixbuf_loader_close(loader, nullptr) != FALSE;
  GdkPixbuf* pixbuf = nullptr;
  // Whatever a loader made of a refused picture is dropped.
  if (ok && !probe.refused && !probe.probing) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    if (pixbuf != nullptr) g_object_ref(pixbuf);
  }
  g_object_unref(loader);
  return pixbuf;
}

DecodedPicture run(const guchar* data, std::size_t length, const PictureLimits& limits,
                   const DecodeSize& sizeFor) {
  Probe probe{&limits, &sizeFor};
  GdkPixbuf* pixbuf = feed(data, length, probe);
  // A loader that never told a size cannot have been checked.
  if (pixbuf != nullptr && !probe.prepared) {
    probe.width = gdk_pixbuf_get_width(pixbuf);
    probe.height = gdk_pixbuf_get_height(pixbuf);
    if (!limits.admits(probe.width, probe.height)) {
      probe.refused = true;
      g_clear_object(&pixbuf);
    }
  }
  return DecodedPicture{pixbuf, probe.width, probe.height, probe.refused};
}

Probe headerOf(const guchar* data, std::size_t length, const PictureLimits& limits) {
  static const DecodeSize none;
  Probe probe{&limits, &none, true};
  feed(data, length, probe);
  return probe;
}

std::optional<std::pair<int, int>> probe(const guchar* data, std::size_t length,
                                         const PictureLimits& limits) {
  const Probe header = headerOf(data, length, limits);
  if (!header.prepared || header.refused) return std::nullopt;
  return std::pair{header.width, header.height};
}

// Runs `use` on the mapped contents of `path`; false when it cannot be read.
template <typename Use>
bool withFile(const std::string& path, Use&& use) {
  GMappedFile* mapped = g_mapped_file_new(path.c_str(), FALSE, nullptr);
  if (mapped == nullptr) return false;
  use(reinterpret_cast<const guchar*>(g_mapped_file_get_contents(mapped)),
      g_mapped_file_get_length(mapped));
  g_mapped_file_unref(mapped);
  return true;
}

}  // namespace

bool PictureLimits::admits(int width, int height) const {
  if (width <= 0 || height <= 0) return false;
  if (maxEdge > 0 && (width > maxEdge || height > maxEdge)) return false;
  return static_cast<std::int64_t>(width) * height <= maxPixels;
}

std::optional<std::pair<int, int>> probePicture(const std::string& bytes,
                                                const PictureLimits& limits) {
  return probe(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), limits);
}

std::optional<std::pair<int, int>> probePictureFile(const std::string& path,
                                                    const PictureLimits& limits) {
  std::optional<std::pair<int, int>> size;
  withFile(path,
           [&](const guchar* data, std::size_t length) { size = probe(data, length, limits); });
  return size;
}

Future<std::optional<std::string>> admitPictureInBackground(std::string bytes,
                                                            PictureLimits limits) {
  return onWorker<std::optional<std::string>>(
      [bytes = std::move(bytes), limits]() mutable -> std::optional<std::string> {
        const Probe header =
            headerOf(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), limits);
        if (header.refused) return std::nullopt;
        return std::move(bytes);
      });
}

DecodedPicture decodePicture(const std::string& bytes, const PictureLimits& limits,
                             const DecodeSize& sizeFor) {
  return run(reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), limits, sizeFor);
}

DecodedPicture decodePictureFile(const std::string& path, const PictureLimits& limits,
                                 const DecodeSize& sizeFor) {
  DecodedPicture decoded;
  withFile(path, [&](const guchar* data, std::size_t length) {
    decoded = run(data, length, limits, sizeFor);
  });
  return decoded;
}

}  // namespace sorvane
