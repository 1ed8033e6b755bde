// Shared by the record fuzzers: the input as JSON the way the services parse
// a response, and the one failure a record may raise for input it rejects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "models/record_fields.h"

namespace sorvane::fuzz {

// None when the input is not JSON at all (the HTTP layer fails those before
// any record sees them).
inline std::optional<Json> parseInput(const std::uint8_t* data, std::size_t size) {
  Json json = Json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr,
                          /*allow_exceptions=*/false);
  if (json.is_discarded()) return std::nullopt;
  return json;
}

// Builds a record, accepting only JsonTypeError as a refusal: anything else
// escaping (a library type error, a crash) is a fault the fuzzer reports.
template <typename Build>
void buildRecord(const Json& json, Build build) {
  try {
    build(json);
  } catch (const JsonTypeError&) {
  }
}

}  // namespace sorvane::fuzz
