/*
 * Holds the checks and conversions that records are read with. nestingWithin runs before an answer
 * is parsed and replaceNuls while it is. In the fields namespace, optionalString, optionalInt,
 * optionalBool and objectList reach members through present, so missing and null look alike to
 * them, and report another type through wrongType. firstString and firstInt repeat those reads
 * over several keys, while textOrNone stands apart and gives none for a wrong type. Nothing here
 * keeps state between calls.
 */
#include "models/record_fields.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace sorvane {

bool nestingWithin(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;  // the escaped character cannot end the string
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Stops at the first bracket too deep: "[[1]]" with a limit of 1 fails at the second "[".
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The test for a depth above zero keeps a stray closing bracket from wrapping the unsigned
      // count. Both bracket kinds share one count; whether they pair up is left to the parser.
      --depth;
    }
  }
  return true;
}

namespace detail {

void replaceNuls(std::string& text) {
  if (text.find('\0') == std::string::npos) return;
  std::string repaired;
  // U+FFFD takes three bytes in UTF-8 where the NUL took one, so the spare 8 bytes cover four
  // replacements before the buffer must grow.
  repaired.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\0') {
      repaired += "\uFFFD";
    } else {
      repaired += c;
    }
  }
  text = std::move(repaired);
}

}  // namespace detail

}  // namespace sorvane

namespace sorvane::fields {

namespace {

[[noreturn]] void wrongType(const char* key, const char* expected) {
  throw JsonTypeError(std::string("Type error: \"") + key + "\" must be " + expected);
}

// The parser stores non-negative integers as unsigned, so those need a range check:
// 9223372036854775807 passes, while 9223372036854775808 is refused instead of turning negative
// when read as signed.
bool isInteger(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return true;
  return value.is_number_unsigned() &&
         value.get<std::uint64_t>() <=
             static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

}  // namespace

void requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw JsonTypeError("Type error: " + std::string(what) + " must be a JSON object");
  }
}

// The pointer leads into `object` and is good only while that stays alive and unchanged. A value
// that is not an object has no members to find and gives null, so without requireObject a list
// would read as an empty record.
const Json* present(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) wrongType(key, "a string");
  return value->get<std::string>();
}

std::optional<std::string> textOrNone(const nlohmann::json& record, const char* key) {
  if (!record.is_object()) return std::nullopt;
  const auto member = record.find(key);
  if (member == record.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

std::optional<std::string> firstString(const Json& object, std::initializer_list<const char*> keys,
                                       OtherKeys others) {
  std::optional<std::string> first;
  for (const char* key : keys) {
    // With "id" holding "a", `unread` stops here before the next key. `typeChecked` reads on so
    // that a wrong type can throw, yet "a" is kept. An empty string also counts as found.
    if (first && others == OtherKeys::unread) break;
    auto value = optionalString(object, key);
    if (!first) first = std::move(value);
  }
  return first;
}

std::optional<std::int64_t> optionalInt(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!isInteger(*value)) wrongType(key, "an integer");
  return value->get<std::int64_t>();
}

std::optional<std::int64_t> firstInt(const Json& object, std::initializer_list<const char*> keys,
                                     OtherKeys others) {
  std::optional<std::int64_t> first;
  for (const char* key : keys) {
    if (first && others == OtherKeys::unread) break;
    auto value = optionalInt(object, key);
    if (!first) first = value;
  }
  return first;
}

std::optional<bool> optionalBool(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) wrongType(key, "a bool");
  return value->get<bool>();
}

std::vector<Json> objectList(const Json& object, const char* key) {
  const Json* value = present(object, key);
  if (value == nullptr) return {};
  if (!value->is_array()) wrongType(key, "a list");
  std::vector<Json> items;
  items.reserve(value->size());
  for (const auto& item : *value) {
    if (!item.is_object()) wrongType(key, "a list of objects");
    // Items are copied, so the list may outlive `object`.
    items.push_back(item);
  }
  return items;
}

void checkString(const Json& object, const char* key) { (void)optionalString(object, key); }

void checkInt(const Json& object, const char* key) { (void)optionalInt(object, key); }

std::string plainText(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number()) return numberText(value);
  // The replace handler writes U+FFFD for invalid UTF-8, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string numberText(const Json& number) {
  if (!number.is_number_float()) return number.dump();
  const double value = number.get<double>();
  // JSON has no infinities or NaN; the dump writes them as null.
  if (!std::isfinite(value)) return number.dump();
  // The fewest significant digits that read back to the value, as
  // "d.ddde±x"; fixed notation would spell out a large number's exact
  // binary value (1.5e300 as 15000000000000000787…) instead.
  std::array<char, 32> buffer{};
  // The longest result has 24 characters (sign, 17 digits, point and "e-308"), so it fits the
  // buffer.
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                          std::chars_format::scientific);
  if (error != std::errc()) return number.dump();
  const std::string_view scientific(buffer.data(), end);
  const std::size_t e = scientific.find('e');
  std::string_view mantissa = scientific.substr(0, e);
  const int exponent = std::stoi(std::string(scientific.substr(e + 1)));
  std::string text;
  if (mantissa.front() == '-') {
    text = "-";
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (const char c : mantissa) {
    if (c != '.') digits += c;
  }
  // Up to 309 digits before the point, or 323 zeros after it.
  const int pointAt = exponent + 1;
  // The digits stay the same and only the point moves. 0.00125 is "1.25e-03": digits "125", point
  // at -2, so two zeros go between "0." and the digits. 1250 is "1.25e+03": point at 4, so one
  // zero pads it to "1250.0". 12.5 has its point at 2, inside the digits. Zero is "0e+00" and
  // comes out as "0.0".
  if (pointAt <= 0) {
    text += "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
  } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
    text += digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0') + ".0";
  } else {
    text += digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
            digits.substr(static_cast<std::size_t>(pointAt));
  }
  return text;
}

std::optional<std::int64_t> parseDecimalInt(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const auto begin = text.find_first_not_of(kBlanks);
  if (begin == std::string_view::npos) return std::nullopt;
  text = text.substr(begin, text.find_last_not_of(kBlanks) - begin + 1);
  // from_chars takes no "+"; a single leading plus is still a decimal sign.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') {
    // "+-5" keeps its plus and is refused below; stripped, it would read as -5.
    text.remove_prefix(1);
  }
  std::int64_t result = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), result);
  // from_chars stops without an error at the first character that does not fit, so "12abc" is
  // caught by the end check; a value beyond 64 bits is caught by the error code.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return result;
}

}  // namespace sorvane::fields
