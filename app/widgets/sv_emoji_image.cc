#include "widgets/sv_emoji_image.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <list>
#include <map>
#include <utility>

#include "config.h"
#include "core/gref.h"
#include "core/in_flight.h"
#include "services/http_client.h"
#include "ui/pixbuf_worker.h"
#include "utils/cache_files.h"
#include "utils/picture_decode.h"

namespace sorvane {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kCacheFreshness{24 * 60 * 60};
constexpr std::chrono::milliseconds kFadeStep{16};

struct FetchState {
  std::string objectsBase{objectsBaseUrl};
  InFlight<std::string, std::optional<EmojiPicture>> inFlight;
};

// Lives for the whole process, like the fetches it tracks.
FetchState& state() {
  static auto* instance = new FetchState();
  return *instance;
}

// The name without its ".png", when it is a plain name that is safe in an
// address and a file name.
std::optional<std::string> emojiBase(const std::string& emoji) {
  std::string base = emoji;
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, ".png") == 0)
    base.resize(base.size() - 4);
  if (base.empty() || base.size() > kMaxEmojiNameBase) return std::nullopt;
  for (const char c : base) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '_') return std::nullopt;
  }
  return base;
}

// The size that fits a `width` × `height` picture into `edge` × `edge`.
std::pair<int, int> fittedToEdge(int width, int height, int edge) {
  const double factor =
      std::min(static_cast<double>(edge) / width, static_cast<double>(edge) / height);
  return {std::max(1, static_cast<int>(std::lround(width * factor))),
          std::max(1, static_cast<int>(std::lround(height * factor)))};
}

// On a worker thread: the picture fitted into `edge` × `edge`.
GdkPixbuf* decodeEmoji(const EmojiPicture& picture, int edge) {
  const auto fit = [edge](int width, int height) { return fittedToEdge(width, height, edge); };
  if (picture.bytes) return decodePicture(*picture.bytes, kIconPictureLimits, fit).pixbuf;
  return decodePictureFile(picture.path, kIconPictureLimits, fit).pixbuf;
}

// The picture at `edge` device pixels, decoded off the main loop; null when
// the file is missing, too large or not a picture.
Future<GRef<GdkPixbuf>> decodeInBackground(EmojiPicture picture, int edge) {
  return decodeOnWorker(
      [picture = std::move(picture), edge] { return decodeEmoji(picture, edge); });
}

// Decoded pictures by file and edge, newest first: rows reused for other
// records show a picture they have shown before at once, without a decode.
class RenditionCache {
 public:
  static constexpr std::size_t kCapacity = 128;

  Cairo::RefPtr<Cairo::Surface> find(const std::string& key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const auto& entry) { return entry.first == key; });
    if (it == entries_.end()) return {};
    entries_.splice(entries_.begin(), entries_, it);
    return it->second;
  }
  void add(std::string key, Cairo::RefPtr<Cairo::Surface> surface) {
    entries_.emplace_front(std::move(key), std::move(surface));
    if (entries_.size() > kCapacity) entries_.pop_back();
  }

 private:
  std::list<std::pair<std::string, Cairo::RefPtr<Cairo::Surface>>> entries_;
};

// A cached file is written anew when its day is over, with what the object
// store has then: its key names the version of the file too.
std::string renditionKey(const std::string& path, bool downloaded, int edge) {
  std::string key = path + '@' + std::to_string(edge);
  GStatBuf info{};
  if (!downloaded && g_stat(path.c_str(), &info) == 0) {
    key += '#' + std::to_string(static_cast<std::int64_t>(info.st_mtime)) + ':' +
           std::to_string(static_cast<std::int64_t>(info.st_size)) + ':' +
           std::to_string(static_cast<std::uint64_t>(info.st_ino));
  }
  return key;
}

RenditionCache& renditions() {
  static auto* cache = new RenditionCache();
  return *cache;
}

}  // namespace

std::optional<std::string> emojiImageUrl(const std::string& emoji) {
  const auto base = emojiBase(emoji);
  if (!base) return std::nullopt;
  return state().objectsBase + "/emojis/" + *base + "_alone.webp";
}

namespace detail {

std::optional<std::string> emojiCachePath(const std::string& emoji) {
  const auto base = emojiBase(emoji);
  if (!base) return std::nullopt;
  const auto directory = privateCacheDirectory();
  if (!directory) return std::nullopt;
  return *directory + "/sorvane_" + *base + "_alone.webp";
}

Future<std::optional<EmojiPicture>> fetchEmoji(std::string emoji) {
  const auto url = emojiImageUrl(emoji);
  if (!url) co_return std::nullopt;
  try {
    const auto path = emojiCachePath(emoji);
    if (path && cacheFileFresh(*path, kCacheFreshness)) co_return EmojiPicture{*path, nullptr};
    HttpResponse response = co_await httpClient().get(*url);
    // Anything else leaves a stale copy as it was, and unused.
    if (response.status != 200) co_return std::nullopt;
    auto bytes = std::make_shared<const std::string>(std::move(response.bytes));
    // A cache that cannot take the picture (no directory, read-only, full)
    // costs the next view a download, not this one its picture.
    if (path && co_await writeCacheFileInBackground(*path, *bytes)) {
      co_return EmojiPicture{*path, nullptr};
    }
    co_return EmojiPicture{"", std::move(bytes)};
  } catch (...) {
    co_return std::nullopt;
  }
}

Future<std::optional<EmojiPicture>> sharedEmojiFetch(const std::string& emoji) {
  return state().inFlight.shared(emoji, [&emoji] { return fetchEmoji(emoji); });
}

std::size_t emojiFetchesInFlight() { return state().inFlight.size(); }

ScopedEmojiObjectsBase::ScopedEmojiObjectsBase(std::string base)
    : previous_(std::exchange(state().objectsBase, std::move(base))) {}

ScopedEmojiObjectsBase::~ScopedEmojiObjectsBase() { state().objectsBase = std::move(previous_); }

}  // namespace detail

SvEmojiImage::SvEmojiImage(std::string emoji, double size)
    : emoji_(std::move(emoji)), size_(std::max(0.0, size)) {
  const int edge = static_cast<int>(std::ceil(size_));
  set_size_request(edge, edge);
  // A sharper rendition when the window moves to a denser screen.
  property_scale_factor().signal_changed().connect([this] {
    if (resolved_) detach(decode(*resolved_));
  });
  detach(_resolve(emoji_));
}

void SvEmojiImage::setEmoji(std::string emoji) {
  if (emoji == emoji_) return;
  emoji_ = std::move(emoji);
  detach(_resolve(emoji_));
}

void SvEmojiImage::showFresh(std::string emoji) {
  if (emoji == emoji_) return;
  emoji_ = std::move(emoji);
  // Whatever was on its way for the last picture is dropped when it lands.
  decodes_.end();
  decoding_ = false;
  fadeTimer_.cancel();
  current_.clear();
  previous_.clear();
  decodedPath_.clear();
  _path.reset();
  resolved_.reset();
  fresh_ = true;
  queue_draw();
  detach(_resolve(emoji_));
}

Future<void> SvEmojiImage::_resolve(std::string emoji) {
  if (emoji.empty()) co_return;
  const LivenessToken alive = scope_.token();
  std::optional<EmojiPicture> picture = co_await detail::sharedEmojiFetch(emoji);
  if (!alive) co_return;
  // A name shown meanwhile has the last word, whichever fetch ends first.
  if (!picture || emoji != emoji_) co_return;
  _path = picture->path.empty() ? std::nullopt : std::optional(picture->path);
  resolved_ = picture;
  detach(decode(std::move(*picture)));
}

Future<void> SvEmojiImage::decode(EmojiPicture picture) {
  // Bytes that could not be cached are known by their address.
  const std::string path =
      picture.path.empty() ? emojiImageUrl(emoji_).value_or(emoji_) : picture.path;
  const NewestWins::Turn turn = decodes_.begin();
  const int scale = std::max(1, get_scale_factor());
  const int edge = std::max(1, static_cast<int>(std::ceil(size_ * scale)));
  const std::string key = renditionKey(path, picture.path.empty(), edge);
  // The same picture again (at another scale) replaces the old rendition
  // without a fade, and so does a reused view's first picture; another
  // picture fades in.
  const bool fade = path != decodedPath_ && !std::exchange(fresh_, false);
  Cairo::RefPtr<Cairo::Surface> surface = renditions().find(key);
  if (!surface) {
    decoding_ = true;
    const GRef<GdkPixbuf> pixbuf = co_await decodeInBackground(std::move(picture), edge);
    if (!turn) co_return;
    decoding_ = false;
    if (pixbuf) {
      cairo_surface_t* created = gdk_cairo_surface_create_from_pixbuf(pixbuf.get(), scale, nullptr);
      surface = Cairo::RefPtr<Cairo::Surface>(new Cairo::Surface(created, true));
      renditions().add(key, surface);
    }
  }
  decodedPath_ = path;
  renditionEdge_ = surface ? std::max(cairo_image_surface_get_width(surface->cobj()),
                                      cairo_image_surface_get_height(surface->cobj()))
                           : 0;
  showRendition(std::move(surface), fade);
}

void SvEmojiImage::showRendition(Cairo::RefPtr<Cairo::Surface> surface, bool fade) {
  if (fade && (current_ || surface)) {
    previous_ = std::move(current_);
    current_ = std::move(surface);
    fadeElapsed_ = 0ms;
    scheduleFadeStep();
  } else {
    current_ = std::move(surface);
  }
  queue_draw();
}

void SvEmojiImage::scheduleFadeStep() {
  const auto step = std::min(kFadeStep, kFadeDuration - fadeElapsed_);
  fadeTimer_.start(step, [this, step] {
    fadeElapsed_ += step;
    if (fadeElapsed_ < kFadeDuration) {
      scheduleFadeStep();
    } else {
      previous_.clear();
    }
    queue_draw();
  });
}

bool SvEmojiImage::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double progress = fadeTimer_.pending()
                              ? static_cast<double>(fadeElapsed_.count()) / kFadeDuration.count()
                              : 1.0;
  const int scale = std::max(1, get_scale_factor());
  auto paint = [&](const Cairo::RefPtr<Cairo::Surface>& surface, double alpha) {
    if (!surface || alpha <= 0) return;
    cairo_surface_t* raw = surface->cobj();
    const double width = static_cast<double>(cairo_image_surface_get_width(raw)) / scale;
    const double height = static_cast<double>(cairo_image_surface_get_height(raw)) / scale;
    cr->save();
    cr->translate((get_allocated_width() - width) / 2, (get_allocated_height() - height) / 2);
    cr->set_source(surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr->cobj()), CAIRO_FILTER_GOOD);
    cr->paint_with_alpha(alpha);
    cr->restore();
  };
  if (fadeTimer_.pending()) paint(previous_, 1.0 - progress);
  paint(current_, progress);
  return true;
}

}  // namespace sorvane
