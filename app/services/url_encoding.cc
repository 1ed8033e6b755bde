#include "services/url_encoding.h"

namespace sorvane {

namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void appendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

std::string escape(std::string_view value, bool spaceAsPlus) {
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else if (c == ' ' && spaceAsPlus) {
      out += '+';
    } else {
      appendEscaped(out, c);
    }
  }
  return out;
}

// What RFC 3986 allows in a query besides unreserved characters and escapes.
bool allowedInQuery(unsigned char c) {
  return unreserved(c) ||
         std::string_view("!$&'()*+,;=:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string escapeForQuery(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A "%" already starting an escape is kept: it is part of the id as sent.
    const bool unsafe =
        c == '%' ? !(i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2]))
                 : !allowedInQuery(c);
    if (unsafe) {
      appendEscaped(out, c);
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string encodePathSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") {
    throw std::invalid_argument("\"" + std::string(segment) +
                                "\" cannot be sent as a path segment");
  }
  return escape(segment, false);
}

std::string encodeQueryComponent(std::string_view value) { return escape(value, false); }

std::string encodeFormComponent(std::string_view value) { return escape(value, true); }

}  // namespace sorvane
