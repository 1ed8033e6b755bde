// Small helpers over SoupServerMessage shared by every handler of the dev service.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

using Json = nlohmann::ordered_json;
using Query = std::map<std::string, std::string>;

// Answers with a JSON body; the service's errors are always {"error": text}.
void replyJson(SoupServerMessage* msg, int status, const Json& body);
void replyError(SoupServerMessage* msg, int status, std::string_view message);
void replyBytes(SoupServerMessage* msg, int status, const char* contentType,
                const std::string& bytes);

// Path segments after `prefix`, each percent-decoded on its own so that an
// encoded "/" stays inside its segment. nullopt when a segment does not decode
// to UTF-8.
std::optional<std::vector<std::string>> pathSegments(SoupServerMessage* msg,
                                                     std::string_view prefix);

// Query values decoded as form data ("+" is a space), invalid UTF-8 replaced.
// Keys without "=" map to "".
Query queryOf(SoupServerMessage* msg);
const std::string* findParam(const Query& query, const std::string& key);

// The token of an "Authorization: Bearer …" header, if the header has that form.
std::optional<std::string> bearerToken(SoupServerMessage* msg);

std::string requestBody(SoupServerMessage* msg);
std::string_view methodOf(SoupServerMessage* msg);

std::string percentEncode(std::string_view text);
std::string htmlEscape(std::string_view text);

// 32 random bytes from the system generator as lower-case hex.
std::string randomToken();

}  // namespace devserver
