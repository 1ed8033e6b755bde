/*
 * Keeps the session in the secure store and in user_, and moves both between signed out and signed
 * in. init(), login(), logout() and the device calls wrap private coroutines in keepAlive(), as
 * those go on using members after a wait. Signing in saves the token before listeners hear of the
 * user, because later requests read it from the store; signing out uses the token for its last
 * requests and then removes it. Restoring shows a cached record first and lets the service confirm
 * or end the session. Registering the device needs the stored token, so it follows a sign-in or a
 * confirmed session.
 */
#include "services/auth_service.h"

#include <glib.h>
#include <sys/random.h>

#include <array>
#include <cstdio>
#include <stdexcept>

#include "config.h"
#include "models/record_fields.h"
#include "services/api_exception.h"
#include "services/http_client.h"

namespace sorvane {

namespace {

const std::string kTokenKey = "auth_token";
const std::string kCachedUserKey = "cached_user";
// Signing out leaves this key in place, so the next registration sends the same identifier; the id
// under the key below is removed.
const std::string kDeviceUuidKey = "device_uuid";
const std::string kDeviceIdKey = "notification_device_id";

HeaderList bearer(const std::string& token) { return {{"Authorization", "Bearer " + token}}; }

// None for text that is not JSON or nests too deep to be a real answer.
std::optional<nlohmann::json> parseJson(const std::string& text) {
  return tryParseServiceJson<nlohmann::json>(text);
}

// The message of a refused sign-in, from whatever the service answered.
std::string loginFailureMessage(int status, const std::string& body) {
  // {"error":"Bad password"} gives that text and {"error":{"code":3}} gives the inner object as
  // JSON. A 401 with JSON but no error gives "Login failed (401)", and a 502 with an HTML page
  // gives "Server error (502)".
  const auto json = parseJson(body);
  if (!json) return "Server error (" + std::to_string(status) + ")";
  if (json->is_object()) {
    auto error = json->find("error");
    if (error != json->end() && !error->is_null()) {
      return error->is_string() ? error->get<std::string>() : error->dump();
    }
  }
  return "Login failed (" + std::to_string(status) + ")";
}

}  // namespace

AuthService::AuthService(std::shared_ptr<facilities::SecureStore> store, std::string baseUrl)
    : store_(std::move(store)),
      baseUrl_(baseUrl.empty() ? std::string(apiBaseUrl) : std::move(baseUrl)) {}

Future<std::optional<std::string>> AuthService::getToken() { return store_->read(kTokenKey); }

Future<void> AuthService::storeOrRemove(std::string key, std::optional<std::string> value) {
  // Removing on none keeps an earlier session's token from outliving a sign-in that brought no
  // token.
  if (value) {
    co_await store_->write(std::move(key), std::move(*value));
  } else {
    co_await store_->remove(std::move(key));
  }
}

// shared_from_this() needs a std::shared_ptr to own this object already and throws
// std::bad_weak_ptr otherwise.
Future<void> AuthService::init() { return keepAlive(shared_from_this(), restore()); }

Future<void> AuthService::login(std::string email, std::string password) {
  return keepAlive(shared_from_this(), signIn(std::move(email), std::move(password)));
}

Future<void> AuthService::logout() { return keepAlive(shared_from_this(), signOut()); }

Future<void> AuthService::registerDevice() {
  return keepAlive(shared_from_this(), registerThisDevice());
}

Future<void> AuthService::unregisterDevice() {
  return keepAlive(shared_from_this(), unregisterThisDevice());
}

void AuthService::setUser(std::optional<nlohmann::json> user) {
  user_ = std::move(user);
  // Counts replacements, even by an equal record. Listeners are not told here: callers notify once
  // the rest of their state is set.
  ++userRevision_;
}

Future<void> AuthService::restore() {
  const std::optional<std::string> token = co_await getToken();
  if (!token) {
    isLoading_ = false;
    notifyListeners();
    co_return;
  }
  if (auto cached = co_await store_->read(kCachedUserKey)) {
    if (auto record = parseJson(*cached); record && record->is_object()) setUser(*record);
  }
  if (user_) {
    // The main screen shows at once, offline too; the service confirms later.
    isLoading_ = false;
    notifyListeners();
    // Not waited for, so init() completes while the check runs; a 401 then clears the user and
    // listeners are told again.
    detach(keepAlive(shared_from_this(), _revalidateSession(*token)));
    co_return;
  }
  // With no record to show, isLoading_ stays true until the service has answered or failed.
  co_await _revalidateSession(*token);
  isLoading_ = false;
  notifyListeners();
}

Future<void> AuthService::_revalidateSession(std::string token) {
  const bool ok = co_await _fetchMe(std::move(token));
  // Listeners are told even on failure, since a 401 has cleared the user.
  notifyListeners();
  if (ok) detach(registerDevice());
}

Future<bool> AuthService::_fetchMe(std::string token) {
  try {
    const HttpResponse response = co_await httpClient().get(baseUrl_ + "/auth/me", bearer(token));
    // An answer for a session that has since ended or been replaced is stale.
    if (co_await getToken() != token) co_return false;
    if (response.status == 200) {
      const auto body = parseJson(response.text());
      if (!body || !body->is_object() || !body->contains("user") || !(*body)["user"].is_object()) {
        co_return false;
      }
      setUser((*body)["user"]);
      co_await store_->write(kCachedUserKey, user_->dump());
      co_return true;
    }
    // Only a 401 ends the session; a 500 or a lost connection keeps the cached user. The token
    // goes first, as restore() takes a missing token for signed out, whatever record remains.
    if (response.status == 401) {
      co_await store_->remove(kTokenKey);
      co_await store_->remove(kCachedUserKey);
      setUser(std::nullopt);
    }
    co_return false;
  } catch (const std::exception&) {
    co_return false;
  }
}

Future<void> AuthService::signIn(std::string email, std::string password) {
  nlohmann::ordered_json body;
  body["email"] = email;
  body["password"] = password;
  // (GCC 12 cannot keep a braced header list alive across co_await.)
  HeaderList headers{{"Content-Type", "application/json"}};
  const HttpResponse response =
      co_await httpClient().post(baseUrl_ + "/auth/login", std::move(headers), body.dump());
  if (response.status != 200)
    throw ApiException(loginFailureMessage(response.status, response.text()));

  nlohmann::json answer;
  try {
    answer = parseServiceJson<nlohmann::json>(response.text());
  } catch (const JsonTypeError& e) {
    throw ApiException(e.what());
  } catch (const nlohmann::json::exception&) {
    throw ApiException("Server error (" + std::to_string(response.status) + ")");
  }
  if (!answer.is_object() || !answer.contains("user") || !answer["user"].is_object()) {
    throw ApiException("Server error (" + std::to_string(response.status) + ")");
  }
  // A token of another type is no token: signing in without one would only
  // be undone by the next request.
  std::optional<std::string> token;
  if (auto it = answer.find("token"); it != answer.end() && !it->is_null()) {
    if (!it->is_string()) throw ApiException("The sign-in answer's token is not text");
    token = it->get<std::string>();
  }
  const nlohmann::json user = answer["user"];
  co_await storeOrRemove(kTokenKey, token);
  co_await store_->write(kCachedUserKey, user.dump());
  setUser(user);
  notifyListeners();
  co_await registerDevice();
}

// Signing out locally always completes: neither the service nor a store out
// of reach may leave a session behind.
Future<void> AuthService::signOut() {
  try {
    // This must come first: deleting the registration needs both the token and the device id,
    // which are removed below.
    co_await unregisterDevice();
  } catch (const std::exception&) {
    // Its removal of the registration id is tried again below.
  }
  std::optional<std::string> token;
  try {
    token = co_await getToken();
  } catch (const std::exception&) {
  }
  if (token) {
    try {
      co_await httpClient().post(baseUrl_ + "/auth/logout", bearer(*token));
    } catch (const std::exception&) {
    }
  }
  const std::array<std::string, 3> keys{kDeviceIdKey, kTokenKey, kCachedUserKey};
  for (const std::string& key : keys) {
    // Each key has its own try, so one failed removal does not keep the others from being tried.
    try {
      co_await store_->remove(key);
    } catch (const std::exception&) {
    }
  }
  setUser(std::nullopt);
  notifyListeners();
}

Future<void> AuthService::registerThisDevice() {
  const auto token = co_await getToken();
  if (!token) co_return;
  const std::string deviceUuid = co_await _getOrCreateDeviceUuid();
  nlohmann::ordered_json body;
  body["platform"] = "desktop_linux";
  // This "token" is the device's UUID; the session token travels in the Authorization header.
  body["token"] = deviceUuid;
  body["device_name"] = g_get_host_name();
  HeaderList headers = {{"Content-Type", "application/json"}};
  headers.emplace_back("Authorization", "Bearer " + *token);
  const HttpResponse response =
      co_await httpClient().post(baseUrl_ + "/devices", std::move(headers), body.dump());
  if (response.status != 201) co_return;
  const auto answer = parseServiceJson<nlohmann::json>(response.text());
  if (answer.is_object()) {
    if (auto id = answer.find("id"); id != answer.end() && id->is_string()) {
      co_await store_->write(kDeviceIdKey, id->get<std::string>());
    }
  }
}

Future<void> AuthService::unregisterThisDevice() {
  const auto token = co_await getToken();
  const auto deviceId = co_await store_->read(kDeviceIdKey);
  if (token && deviceId) {
    try {
      // With no characters exempted, a slash is escaped too: "a/b" becomes "a%2Fb" and stays one
      // path segment.
      gchar* escaped = g_uri_escape_string(deviceId->c_str(), nullptr, FALSE);
      const std::string url = baseUrl_ + "/devices/" + escaped;
      g_free(escaped);
      co_await httpClient().delete_(url, bearer(*token));
    } catch (const std::exception&) {
    }
  }
  // Reached even when the request failed or was not made, so the local id does not depend on the
  // service.
  co_await store_->remove(kDeviceIdKey);
}

Future<std::string> AuthService::_getOrCreateDeviceUuid() {
  if (auto stored = co_await store_->read(kDeviceUuidKey)) co_return *stored;
  std::string uuid = _generateUuid();
  // Stored before it is returned: if the write fails, so does the registration, and no UUID is
  // sent that a later start would not know.
  co_await store_->write(kDeviceUuidKey, uuid);
  co_return uuid;
}

std::string AuthService::_generateUuid() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom() may give fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled`.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No secure random source");
    }
    filled += static_cast<std::size_t>(got);
  }
  // Sets the version digit to 4 and, in byte 8, the variant bits to binary 10: 0xAB becomes 0x4B
  // here, and 0xFF becomes 0xBF there.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  char hex[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    out += hex;
  }
  return out;
}

}  // namespace sorvane
