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

// What may stand for itself in an identifier in a query: what RFC 3986
// allows there, less what separates members or values ("&", "=", and ";",
// which some servers split on too) or means a space ("+").
bool literalInQueryId(unsigned char c) {
  return unreserved(c) ||
         std::string_view("!$'()*,:@/?").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string encodeQueryId(std::string_view id) {
  std::string out;
  out.reserve(id.size());
  for (const char ch : id) {
    const auto c = static_cast<unsigned char>(ch);
    if (literalInQueryId(c)) {
      out += ch;
    } else {
      appendEscaped(out, c);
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
