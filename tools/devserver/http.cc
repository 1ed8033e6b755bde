/*
 * Wraps the C interfaces of libsoup and GLib for the request handlers, turning messages into owned
 * C++ values and C++ values into replies. An error reply goes through the JSON reply and that
 * through the byte reply, so status and body are set in one place. Path segments and query values
 * follow different rules: a bad segment fails the whole path, while a bad query value is repaired.
 * No state is kept between calls.
 */
#include "http.h"

#include <glib.h>

#include <cstdio>

namespace devserver {

void replyBytes(SoupServerMessage* msg, int status, const char* contentType,
                const std::string& bytes) {
  soup_server_message_set_status(msg, status, nullptr);
  // The bytes are copied because the caller's string may be a temporary, as the dumped JSON in
  // replyJson is, while libsoup sends the body later.
  soup_server_message_set_response(msg, contentType, SOUP_MEMORY_COPY, bytes.data(), bytes.size());
}

void replyJson(SoupServerMessage* msg, int status, const Json& body) {
  // dump() throws on strings that are not UTF-8, so text taken from a request has to be validated
  // or repaired before it gets here.
  replyBytes(msg, status, "application/json", body.dump());
}

void replyError(SoupServerMessage* msg, int status, std::string_view message) {
  replyJson(msg, status, Json{{"error", message}});
}

std::optional<std::vector<std::string>> pathSegments(SoupServerMessage* msg,
                                                     std::string_view prefix) {
  // The server runs with raw paths, so "%2F" is still encoded here.
  std::string_view path = g_uri_get_path(soup_server_message_get_uri(msg));
  if (path.substr(0, prefix.size()) != prefix) return std::nullopt;
  path.remove_prefix(prefix.size());
  std::vector<std::string> segments;
  while (!path.empty()) {
    // Skipping one slash at a time drops empty segments: after the prefix, "/a//b%2Fc/" gives "a"
    // and "b/c".
    if (path.front() == '/') {
      path.remove_prefix(1);
      continue;
    }
    size_t end = path.find('/');
    std::string raw(path.substr(0, end));
    // Returns null for a malformed escape such as "%zz" and also for "%00", so no segment carries
    // an embedded NUL.
    char* decoded = g_uri_unescape_string(raw.c_str(), nullptr);
    // Names go back out in JSON, which holds UTF-8 only.
    bool valid = decoded && g_utf8_validate(decoded, -1, nullptr);
    if (valid) segments.emplace_back(decoded);
    g_free(decoded);
    if (!valid) return std::nullopt;
    path.remove_prefix(end == std::string_view::npos ? path.size() : end);
  }
  return segments;
}

namespace {

std::string formDecode(std::string_view raw) {
  std::string plus(raw);
  // Must come before the percent-decoding, or an encoded plus would turn into a space too:
  // "a+b%2Bc" becomes "a b+c".
  for (char& c : plus) {
    if (c == '+') c = ' ';
  }
  char* decoded = g_uri_unescape_string(plus.c_str(), nullptr);
  // Text with a broken escape, such as "100%", is kept undecoded instead of being dropped.
  char* valid = g_utf8_make_valid(decoded ? decoded : plus.c_str(), -1);
  std::string out(valid);
  g_free(valid);
  g_free(decoded);
  return out;
}

}  // namespace

Query queryOf(SoupServerMessage* msg) {
  Query query;
  const char* raw = g_uri_get_query(soup_server_message_get_uri(msg));
  if (!raw) return query;
  std::string_view rest(raw);
  while (!rest.empty()) {
    size_t end = rest.find('&');
    std::string_view pair = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    if (eq == std::string_view::npos) {
      query[formDecode(pair)] = "";
    } else {
      // Splits at the first "=", so "q=a=b" maps "q" to "a=b". A repeated key overwrites the
      // earlier value.
      query[formDecode(pair.substr(0, eq))] = formDecode(pair.substr(eq + 1));
    }
  }
  return query;
}

const std::string* findParam(const Query& query, const std::string& key) {
  auto it = query.find(key);
  // Null means the key is absent, which differs from present but empty. The pointer is into the
  // map and lasts only as long as the entry.
  return it == query.end() ? nullptr : &it->second;
}

std::optional<std::string> bearerToken(SoupServerMessage* msg) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(msg), "Authorization");
  if (!value) return std::nullopt;
  std::string_view text(value);
  constexpr std::string_view scheme = "Bearer ";
  if (text.substr(0, scheme.size()) != scheme) return std::nullopt;
  text.remove_prefix(scheme.size());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

std::string requestBody(SoupServerMessage* msg) {
  SoupMessageBody* body = soup_server_message_get_request_body(msg);
  GBytes* bytes = soup_message_body_flatten(body);
  gsize size = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // GLib may return null data for an empty body, and a std::string must not be built from a null
  // pointer.
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

std::string_view methodOf(SoupServerMessage* msg) { return soup_server_message_get_method(msg); }

std::string percentEncode(std::string_view text) {
  // The GLib call reads up to a NUL, which a string_view need not have, hence the copy.
  std::string source(text);
  // With no characters exempted, "/" is encoded as well: "a/b" becomes "a%2Fb", which pathSegments
  // reads back as one segment.
  char* encoded = g_uri_escape_string(source.c_str(), nullptr, FALSE);
  std::string out(encoded);
  g_free(encoded);
  return out;
}

std::string htmlEscape(std::string_view text) {
  std::string source(text);
  char* escaped = g_markup_escape_text(source.c_str(), static_cast<gssize>(source.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

std::string randomToken() {
  unsigned char bytes[32];
  FILE* urandom = std::fopen("/dev/urandom", "rb");
  bool ok = urandom && std::fread(bytes, 1, sizeof bytes, urandom) == sizeof bytes;
  if (urandom) std::fclose(urandom);
  // g_error aborts the process, so no token is ever built from a buffer that was not filled.
  if (!ok) g_error("cannot read /dev/urandom");
  std::string out;
  // Two digits and the terminating NUL; 32 bytes give a token of 64 characters.
  char hex[3];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "%02x", b);
    out += hex;
  }
  return out;
}

}  // namespace devserver
