// The small emoji pictures of events, chain entries and metrics, fetched from
// the object store and kept in the private cache directory for a day.
//
// Picture names come from the service: only plain names (ASCII letters,
// digits, "-" and "_", optionally ending in ".png", at most kMaxEmojiNameBase
// characters before it) ever reach an address or a file path.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "core/timer_source.h"

namespace sorvane {

inline constexpr std::size_t kMaxEmojiNameBase = 128;

// The picture's address: objectsBaseUrl + "/emojis/" + base + "_alone.webp",
// where base is the name without a trailing ".png"; none for an empty or
// unacceptable name.
std::optional<std::string> emojiImageUrl(const std::string& emoji);

// A fetched picture: its cached file, or, when the cache directory cannot
// take it (unwritable, full), the downloaded bytes themselves, so the picture
// is shown all the same.
struct EmojiPicture {
  // Empty when nothing was cached.
  std::string path;
  std::shared_ptr<const std::string> bytes;
};

// A square of `size` logical pixels showing the picture once it is fetched and
// decoded; empty until then, and empty for a picture that cannot be fetched
// or decoded. Changing pictures cross-fades over 150 ms.
class SvEmojiImage : public Gtk::DrawingArea {
 public:
  static constexpr std::chrono::milliseconds kFadeDuration{150};

  SvEmojiImage(std::string emoji, double size);

  // Shows another picture. The current one stays until the new one has been
  // fetched, and for good when that fails.
  void setEmoji(std::string emoji);
  // Shows another picture as a new view would: nothing until it is ready,
  // then without a cross-fade. For views reused for other records.
  void showFresh(std::string emoji);

  // The local file of the resolved picture, none until one resolved (and
  // none for a picture shown without a cached copy).
  [[nodiscard]] const std::optional<std::string>& path() const { return _path; }
  // Whether a decoded picture is what the square settles on.
  [[nodiscard]] bool showsPicture() const { return static_cast<bool>(current_); }
  // The device-pixel edge the current picture was decoded at.
  [[nodiscard]] int renditionEdge() const { return renditionEdge_; }
  [[nodiscard]] bool decoding() const { return decoding_; }
  [[nodiscard]] bool fading() const { return fadeTimer_.pending(); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Future<void> _resolve(std::string emoji);
  Future<void> decode(EmojiPicture picture);
  void showRendition(Cairo::RefPtr<Cairo::Surface> surface, bool fade);
  void scheduleFadeStep();

  std::string emoji_;
  double size_;
  std::optional<std::string> _path;
  // What was resolved last: decoded again for a denser screen.
  std::optional<EmojiPicture> resolved_;
  // The file (or address) the shown rendition was decoded from: the
  // picture's identity.
  std::string decodedPath_;
  bool decoding_ = false;
  // The next picture shown is a reused view's first.
  bool fresh_ = false;
  int renditionEdge_ = 0;
  Cairo::RefPtr<Cairo::Surface> current_;
  Cairo::RefPtr<Cairo::Surface> previous_;
  std::chrono::milliseconds fadeElapsed_{0};
  Timer fadeTimer_;
  // Decodes of an older path or scale are dropped when they land.
  NewestWins decodes_;
  RequestScope scope_;
};

namespace detail {

// `_fetch`: the fresh cached copy of the picture, downloaded when there is
// none or it is a day old or more; the downloaded bytes when they cannot be
// cached; none when the picture cannot be had.
Future<std::optional<EmojiPicture>> fetchEmoji(std::string emoji);

// The fetch of `emoji` already running, or a new one: however many views ask
// at once, one download per picture.
Future<std::optional<EmojiPicture>> sharedEmojiFetch(const std::string& emoji);

// How many fetches are running now.
std::size_t emojiFetchesInFlight();

// The cache file of a picture name; none for an unacceptable name or without
// a private cache directory.
std::optional<std::string> emojiCachePath(const std::string& emoji);

// Points the pictures' addresses at another object store while it lives
// (tests with a local server).
class ScopedEmojiObjectsBase {
 public:
  explicit ScopedEmojiObjectsBase(std::string base);
  ~ScopedEmojiObjectsBase();
  ScopedEmojiObjectsBase(const ScopedEmojiObjectsBase&) = delete;
  ScopedEmojiObjectsBase& operator=(const ScopedEmojiObjectsBase&) = delete;

 private:
  std::string previous_;
};

}  // namespace detail

}  // namespace sorvane
