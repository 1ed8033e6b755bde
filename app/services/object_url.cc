#include "services/object_url.h"

#include <stdexcept>

#include "services/url_encoding.h"

namespace sorvane {

std::optional<std::string> objectUrl(std::string_view base, std::string_view key) {
  // A leading "/" would make an absolute path of the key; NUL ends a C string
  // early.
  if (key.empty() || key.front() == '/' || key.find('\0') != std::string_view::npos) {
    return std::nullopt;
  }
  std::string url(base);
  std::size_t start = 0;
  while (true) {
    const std::size_t end = key.find('/', start);
    try {
      url += '/';
      url += encodePathSegment(key.substr(start, end - start));
    } catch (const std::invalid_argument&) {
      // An empty, "." or ".." segment.
      return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return url;
}

}  // namespace sorvane
