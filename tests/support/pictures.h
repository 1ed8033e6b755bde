// Picture files made on the spot: one colour, encoded by gdk-pixbuf's own
// savers, for the in-process servers to hand out.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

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

namespace detail {

inline void putBigEndian32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

inline std::string pngChunk(const char* type, const std::string& data) {
  std::string chunk(4, '\0');
  putBigEndian32(chunk, 0, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  std::string crc(4, '\0');
  putBigEndian32(crc, 0,
                 static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                  static_cast<uInt>(typed.size()))));
  return chunk + typed + crc;
}

// A zlib stream of `total` zero bytes, fast: past the first piece every
// piece of the same length compresses to the same block, which is repeated.
inline std::string deflatedZeros(std::size_t total) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, Z_RLE);
  const std::string zeros(kPiece, '\0');
  std::string out;
  auto compress = [&](std::size_t length, int flush) {
    std::string piece;
    std::string buffer(kPiece, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(length);
    do {
      stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
      stream.avail_out = static_cast<uInt>(buffer.size());
      deflate(&stream, flush);
      piece.append(buffer.data(), buffer.size() - stream.avail_out);
    } while (stream.avail_out == 0 || stream.avail_in > 0);
    return piece;
  };
  std::size_t left = total;
  auto take = [&](std::size_t most) {
    const std::size_t length = std::min(most, left);
    left -= length;
    return length;
  };
  out += compress(take(kPiece), Z_SYNC_FLUSH);
  if (left > kPiece) {
    const std::string repeated = compress(take(kPiece), Z_SYNC_FLUSH);
    out += repeated;
    while (left > kPiece) {
      out += repeated;
      left -= kPiece;
    }
  }
  std::string last = compress(take(kPiece), Z_FINISH);
  deflateEnd(&stream);
  // The trailer's checksum counted only the bytes compressed, not the
  // repeats: the Adler-32 of n zero bytes is (n mod 65521) << 16 | 1.
  last.resize(last.size() - 4);
  out += last;
  std::string adler(4, '\0');
  putBigEndian32(adler, 0, static_cast<std::uint32_t>(((total % 65521) << 16) | 1));
  return out + adler;
}

}  // namespace detail

// A small PNG whose header claims `width` × `height` pixels; its data holds
// far fewer.
inline std::string pngClaiming(int width, int height) {
  std::string bytes = encodePicture(16, 16, "png");
  // The header chunk follows the 8-byte signature: length, type, 13 bytes
  // of data starting with the width and height, then its CRC.
  detail::putBigEndian32(bytes, 16, static_cast<std::uint32_t>(width));
  detail::putBigEndian32(bytes, 20, static_cast<std::uint32_t>(height));
  detail::putBigEndian32(
      bytes, 29,
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(&bytes[12]), 17)));
  return bytes;
}

// A small JPEG whose frame header claims `width` × `height` pixels.
inline std::string jpegClaiming(int width, int height) {
  std::string bytes = encodePicture(16, 16, "jpeg");
  for (std::size_t at = 0; at + 8 < bytes.size(); ++at) {
    if (static_cast<unsigned char>(bytes[at]) == 0xFF &&
        static_cast<unsigned char>(bytes[at + 1]) == 0xC0) {
      // Marker, length (2), precision (1), then height and width.
      bytes[at + 5] = static_cast<char>(height >> 8);
      bytes[at + 6] = static_cast<char>(height);
      bytes[at + 7] = static_cast<char>(width >> 8);
      bytes[at + 8] = static_cast<char>(width);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame header in the encoded JPEG";
  return bytes;
}

// A whole, valid black RGB PNG of `edge` × `edge` pixels: 16000 × 16000
// compresses to well under a megabyte.
inline std::string blackPng(int edge) {
  std::string header(13, '\0');
  detail::putBigEndian32(header, 0, static_cast<std::uint32_t>(edge));
  detail::putBigEndian32(header, 4, static_cast<std::uint32_t>(edge));
  header[8] = 8;  // bits per sample
  header[9] = 2;  // RGB
  // Each row: filter byte 0, then three zero bytes per pixel.
  const std::size_t raw = static_cast<std::size_t>(edge) * (1 + 3 * static_cast<std::size_t>(edge));
  return std::string("\x89PNG\r\n\x1a\n", 8) + detail::pngChunk("IHDR", header) +
         detail::pngChunk("IDAT", detail::deflatedZeros(raw)) + detail::pngChunk("IEND", "");
}

struct Bomb {
  const char* name;
  std::string bytes;
};

// Pictures that would take gigabytes to decode: a valid 16000 × 16000 PNG
// (first, as it takes least when a decode does happen) and a PNG and a JPEG
// of a few hundred bytes claiming 60000 × 60000.
inline const std::vector<Bomb>& decompressionBombs() {
  static const auto* bombs = new std::vector<Bomb>{
      {"valid 16000x16000 png", blackPng(16000)},
      {"png claiming 60000x60000", pngClaiming(60000, 60000)},
      {"jpeg claiming 60000x60000", jpegClaiming(60000, 60000)},
  };
  return *bombs;
}

}  // namespace sorvane::testing
