// Reading the service's JSON into records. The service's members may be
// missing or null (the record falls back to another key or a default), but a
// member of the wrong JSON type fails the whole record: guessing at a value
// the service did not mean would show the user something false.
//
// JSON is kept as nlohmann::ordered_json so that maps the user sees (event
// and end-user metadata) keep the order the service sent them in, and so that
// 2 and 2.0 stay distinct (only the former is an integer).
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

using Json = nlohmann::ordered_json;

// A JSON value of the wrong type where a record expected another.
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How deep a service answer may nest arrays and objects. Deeper is a
// malformed answer: encoding or formatting a value recurses once per level, so
// an answer thousands of levels deep would overflow the stack later on.
inline constexpr std::size_t kMaxJsonNesting = 128;

// True when `text` nests arrays and objects at most `limit` deep (brackets
// inside strings do not count). A linear scan, far cheaper than the parse.
bool nestingWithin(std::string_view text, std::size_t limit = kMaxJsonNesting);

// How many members of one object a service answer keeps; later ones are
// dropped as they are read. An ordered object checks every new key against
// those before it, so an answer of 100,000 keys would take minutes to read,
// and nothing the client shows needs more.
inline constexpr std::size_t kMaxJsonMembers = 1000;

namespace detail {

// Every NUL of `text` (a "\u0000" in the answer) becomes U+FFFD: the text
// goes on to C interfaces, which would end it there.
void replaceNuls(std::string& text);

// A parse callback that drops the members of an object past kMaxJsonMembers
// and replaces the NULs of string values.
template <typename J>
typename J::parser_callback_t boundedMembers() {
  // Members read so far by the object open at each depth.
  auto counts = std::make_shared<std::vector<std::size_t>>();
  return [counts](int depth, typename J::parse_event_t event, J& parsed) {
    const auto level = static_cast<std::size_t>(depth);
    if (event == J::parse_event_t::object_start) {
      // The object's own members are reported one level deeper.
      if (counts->size() < level + 2) counts->resize(level + 2);
      (*counts)[level + 1] = 0;
    } else if (event == J::parse_event_t::key && level < counts->size()) {
      return ++(*counts)[level] <= kMaxJsonMembers;
    } else if (event == J::parse_event_t::value && parsed.is_string()) {
      replaceNuls(parsed.template get_ref<typename J::string_t&>());
    }
    return true;
  };
}

}  // namespace detail

// Parses a service answer: fails with JsonTypeError when it nests deeper than
// kMaxJsonNesting, and with the parser's error when it is not JSON. Every
// object keeps its first kMaxJsonMembers members; a NUL in a string value
// becomes U+FFFD.
template <typename J = Json>
J parseServiceJson(std::string_view text) {
  if (!nestingWithin(text)) {
    throw JsonTypeError("Malformed answer: nested deeper than " + std::to_string(kMaxJsonNesting) +
                        " levels");
  }
  return J::parse(text, detail::boundedMembers<J>());
}

// The same without exceptions: none for text that is not JSON or nests too
// deep.
template <typename J = Json>
std::optional<J> tryParseServiceJson(std::string_view text) {
  if (!nestingWithin(text)) return std::nullopt;
  J value = J::parse(text, detail::boundedMembers<J>(), /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

namespace fields {

// Fails unless `value` is a JSON object; `what` names the record.
void requireObject(const Json& value, std::string_view what);

// The member `key`, or null when it is missing or JSON null.
const Json* present(const Json& object, const char* key);

// Optional string member: missing or null gives none, a non-string fails.
std::optional<std::string> optionalString(const Json& object, const char* key);

// What a field read from several keys asks of the keys it does not take.
enum class OtherKeys {
  // Only the first non-null key is read: a fallback beside it may hold
  // anything (a metric's numeric "metric_id" beside its "id").
  unread,
  // Every listed key must have the field's type when present, the ones not
  // taken too (events, streams and realtime messages).
  typeChecked,
};

// The first non-null of `keys`, which must be a string.
std::optional<std::string> firstString(const Json& object, std::initializer_list<const char*> keys,
                                       OtherKeys others);

// A string member of the signed-in user's record, which is held as the
// service sent it: the session cannot fail over one member, so a member that
// is missing or not a string (or a record that is not an object) gives none.
std::optional<std::string> textOrNone(const nlohmann::json& record, const char* key);

// Optional integer member: a JSON number without a fraction that fits 64
// bits. 2.0 is not an integer here.
std::optional<std::int64_t> optionalInt(const Json& object, const char* key);
std::optional<std::int64_t> firstInt(const Json& object, std::initializer_list<const char*> keys,
                                     OtherKeys others);

std::optional<bool> optionalBool(const Json& object, const char* key);

// Optional list member: each element must be a JSON object.
std::vector<Json> objectList(const Json& object, const char* key);

// Optional list member of records, each built by Record::fromJson.
template <typename Record>
std::vector<Record> recordList(const Json& object, const char* key) {
  std::vector<Record> records;
  for (const auto& item : objectList(object, key)) records.push_back(Record::fromJson(item));
  return records;
}

// Fails when `key` is present with another type; for members a record
// does not keep but whose type it still vouches for.
void checkString(const Json& object, const char* key);
void checkInt(const Json& object, const char* key);

// A value's plain text: strings unchanged, numbers as numberText, anything
// else as compact JSON.
std::string plainText(const Json& value);

// A JSON number as people read it: an integer without a fraction ("2"),
// any other number in the fewest digits that read back to it, written out
// with a decimal point and never in exponent form ("2.0", "0.00001",
// "10000000000000000.0").
std::string numberText(const Json& number);

// A decimal integer with an optional sign, surrounding blanks allowed; none
// for anything else, including values beyond 64 bits.
std::optional<std::int64_t> parseDecimalInt(std::string_view text);

}  // namespace fields

}  // namespace sorvane
