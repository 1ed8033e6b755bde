/*
 * Answers GET and HEAD requests under the object prefix with a generated update feed or with
 * pictures drawn on demand. A request path is decoded and joined into one key, and the start of
 * that key selects the feed, an emoji, an event picture or an avatar. Drawn pictures stay in a
 * cache shared by the three kinds, each under its full key, and are handed round as pointers into
 * it. load() has to run before requests arrive, since the feed reads the parsed release data.
 */
#include "objects.h"

#include <fstream>
#include <regex>
#include <stdexcept>

namespace devserver {

namespace {

constexpr int kEmojiSize = 128;
// Longest side in pixels that is drawn. Sizes come from the key, whose pattern allows up to 99999;
// 4096 by 4096 at four bytes a pixel already takes 64 MiB.
constexpr int kLargestPicture = 4096;

void replyPicture(SoupServerMessage* msg, const Picture& picture) {
  replyBytes(msg, 200, picture.contentType.c_str(), picture.bytes);
  // 86400 seconds is one day. Set after the reply helper, which touches only the status, the
  // content type and the body.
  soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                               "public, max-age=86400");
}

void replyMissing(SoupServerMessage* msg) {
  replyBytes(msg, 404, "text/plain; charset=utf-8", "No such object\n");
}

// "1f468_200d_1f4bb" (or with "-") as UTF-8 text; empty when a part is no code point.
std::string codePoints(const std::string& parts) {
  std::string text;
  size_t start = 0;
  // "<=" lets a trailing separator yield one last empty part, which parses as 0 and is refused, so
  // "1f468_" gives no text, just as an empty input does.
  while (start <= parts.size()) {
    size_t end = parts.find_first_of("_-", start);
    std::string part =
        parts.substr(start, end == std::string::npos ? std::string::npos : end - start);
    gunichar c = static_cast<gunichar>(g_ascii_strtoull(part.c_str(), nullptr, 16));
    // Refuses surrogates such as d800 and values above 10ffff. Zero is also what the parser
    // returns for a part without hex digits.
    if (!g_unichar_validate(c) || c == 0) return {};
    char utf8[6];
    // The encoder writes no NUL, so the length it returns is what bounds the append. The example
    // above takes 4 + 3 + 4 = 11 bytes.
    text.append(utf8, g_unichar_to_utf8(c, utf8));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return text;
}

}  // namespace

void Objects::load(const std::string& dataDir, const Placeholders& placeholders) {
  std::string path = dataDir + "/release.json";
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  // With exceptions turned off, a syntax error yields a discarded value, which the object check
  // below refuses along with arrays and plain values.
  release_ = Json::parse(in, nullptr, false);
  if (!release_.is_object()) throw std::runtime_error(path + ": not a JSON object");
  fillPlaceholders(release_, placeholders);
}

void Objects::attach(SoupServer* server) {
  // Registers the bare pointer without a destroy function, so this object must stay in place until
  // the server stops serving.
  soup_server_add_handler(server, kPrefix, &Objects::onRequest, this, nullptr);
}

void Objects::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                        gpointer self) {
  std::string_view method = methodOf(msg);
  // HEAD takes the same path as GET, so it reports the same status and headers.
  if (method != "GET" && method != "HEAD") {
    replyBytes(msg, 405, "text/plain; charset=utf-8", "Method not allowed\n");
    return;
  }
  auto segments = pathSegments(msg, kPrefix);
  if (!segments || segments->empty()) {
    replyMissing(msg);
    return;
  }
  std::string key;
  // Segments are already decoded, so an encoded slash and a plain one lead to the same key, and
  // doubled slashes have vanished.
  for (const auto& segment : *segments) key += (key.empty() ? "" : "/") + segment;
  static_cast<Objects*>(self)->serve(msg, key);
}

void Objects::serve(SoupServerMessage* msg, const std::string& key) {
  if (key == "desktop/p/latest.json") {
    Json feed = {{"version", options_.releaseVersion},
                 {"linux_url", release_.value("linux_url", "")},
                 {"notes", release_.value("notes", "")}};
    replyJson(msg, 200, feed);
    soup_message_headers_replace(soup_server_message_get_response_headers(msg), "Cache-Control",
                                 "no-cache");
    return;
  }
  const Picture* picture = nullptr;
  // Emoji and avatar names are passed without their prefix of 7 or 8 characters; event pictures
  // keep the whole key because the store is asked for it in that form.
  if (key.starts_with("emojis/")) {
    picture = emoji(key.substr(7));
  } else if (key.starts_with("event-images/")) {
    picture = eventPicture(key);
  } else if (key.starts_with("avatars/")) {
    picture = avatar(key.substr(8));
  }
  if (picture) {
    replyPicture(msg, *picture);
  } else {
    replyMissing(msg);
  }
}

// Noto's own file names: "emoji_u" and the code points, for notifications as
// "<name>.png" and for in-app badges as "<name>_alone.webp".
const Picture* Objects::emoji(const std::string& name) {
  // Static, so the expression is compiled once. For "emoji_u1f468_200d_alone.webp" the groups are
  // "1f468_200d" and "_alone.webp".
  static const std::regex pattern(
      "emoji_u([0-9a-fA-F]{2,6}(?:[_-][0-9a-fA-F]{2,6})*)(\\.png|_alone\\.webp)");
  std::smatch match;
  if (!std::regex_match(name, match, pattern)) return nullptr;
  std::string cacheKey = "emojis/" + name;
  if (auto it = cache_.find(cacheKey); it != cache_.end()) return &it->second;
  // Remembers failures as well, so a name that cannot be drawn costs one attempt, not a new text
  // layout for each request.
  if (missingEmoji_.count(name)) return nullptr;
  std::string text = codePoints(match[1]);
  auto format = match[2] == ".png" ? PictureFormat::png : PictureFormat::webp;
  auto picture = text.empty() ? std::nullopt : drawEmoji(text, kEmojiSize, format);
  if (!picture) {
    missingEmoji_.insert(name);
    return nullptr;
  }
  // A std::map does not move its entries on insertion, so returned pointers stay valid while the
  // cache grows.
  return &cache_.emplace(cacheKey, std::move(*picture)).first->second;
}

// Renditions are named "<picture id>-<width>x<height>.<jpg|webp>"; a key the data
// does not hold, or one without a size, is not in the store.
const Picture* Objects::eventPicture(const std::string& key) {
  // The last hyphen before the size splits the name, so ids may contain hyphens:
  // "event-images/ab-cd-320x180.webp" gives "ab-cd", 320 and 180.
  static const std::regex pattern(".*/([^/]+)-([0-9]{1,5})x([0-9]{1,5})\\.(jpg|webp|png)");
  std::smatch match;
  if (!std::regex_match(key, match, pattern) || !store_.holdsPicture(key)) return nullptr;
  if (auto it = cache_.find(key); it != cache_.end()) return &it->second;
  // Cannot throw: the pattern guarantees one to five digits, which fit an int.
  int width = std::stoi(match[2]);
  int height = std::stoi(match[3]);
  if (width < 1 || height < 1 || width > kLargestPicture || height > kLargestPicture) {
    return nullptr;
  }
  auto format = match[4] == "jpg"    ? PictureFormat::jpeg
                : match[4] == "webp" ? PictureFormat::webp
                                     : PictureFormat::png;
  std::string label = match[1].str() + "  " + std::to_string(width) + "×" + std::to_string(height);
  // The seed is the picture id, so the thumbnail and the full picture look alike.
  return &cache_.emplace(key, drawPhoto(match[1], label, width, height, format)).first->second;
}

const Picture* Objects::avatar(const std::string& name) {
  static const std::regex pattern("([a-z0-9-]+)\\.png");
  std::smatch match;
  // Names are limited to lower-case ASCII letters, digits and hyphens; any such name gets an
  // avatar, without a look into the store.
  if (!std::regex_match(name, match, pattern)) return nullptr;
  std::string cacheKey = "avatars/" + name;
  if (auto it = cache_.find(cacheKey); it != cache_.end()) return &it->second;
  return &cache_.emplace(cacheKey, drawAvatar(match[1], 128)).first->second;
}

}  // namespace devserver
