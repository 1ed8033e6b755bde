/*
 * Turns a method and a path into one HTTP exchange and its JSON answer. get(), post() and
 * delete_() build the address and hand exchange() a copy of the session pointer, so the service
 * object itself is not needed afterwards. exchange() then reads the token, sends the request,
 * deals with a 401, checks the status against its SuccessRule and decodes the body; a failure at
 * one of these steps fails the Future.
 */
#include "services/api_service.h"

#include <utility>

#include "config.h"
#include "core/worker.h"
#include "services/api_exception.h"

namespace sorvane {

namespace {

enum class SuccessRule {
  // GET: exactly 200, with a JSON object.
  kOnlyOk,
  // POST and DELETE: below 400, an empty body standing for an empty object.
  kBelow400,
};

Json decodeObject(const std::string& text) {
  Json body = parseServiceJson(text);
  fields::requireObject(body, "the response");
  return body;
}

Future<Json> exchange(std::shared_ptr<Session> session, HttpRequest request,
                      GRef<GCancellable> cancellable, SuccessRule rule) {
  auto headers = ApiService::_headers(session);
  request.headers = co_await headers;
  auto pending = httpClient().request(std::move(request), cancellable.get());
  const HttpResponse response = co_await pending.taken();
  // This runs before the status check, so a 401 ends as UnauthorizedException and not as an
  // ApiException; for other statuses it returns at once.
  auto unauthorized = ApiService::_handleUnauthorized(session, response.status);
  co_await unauthorized;
  // A 204 passes for POST and DELETE, but fails a GET with "API error 204: " and the body.
  const bool success =
      rule == SuccessRule::kOnlyOk ? response.status == 200 : response.status < 400;
  if (!success) {
    throw ApiException("API error " + std::to_string(response.status) + ": " + response.text());
  }
  // Empty text is not JSON, so this has to come before decoding.
  if (rule == SuccessRule::kBelow400 && response.bytes.empty()) co_return Json::object();
  std::string text = response.text();
  // The limit applies to the text, not to the received bytes: 262144 bytes are still decoded here,
  // 262145 go to the worker.
  if (text.size() <= ApiService::kDecodeHereBytes) co_return decodeObject(text);
  auto decoded = onWorker<Json>([text = std::move(text)] { return decodeObject(text); });
  co_return co_await decoded.taken();
}

}  // namespace

ApiService::ApiService(std::shared_ptr<Session> session, std::string baseUrl)
    : session_(std::move(session)), baseUrl_(std::move(baseUrl)) {}

std::string ApiService::defaultBaseUrl() { return std::string(apiBaseUrl); }

Future<Json> ApiService::get(std::string path, GCancellable* cancellable) const {
  return exchange(session_, {"GET", baseUrl_ + "/" + path, {}, std::nullopt},
                  GRef<GCancellable>::share(cancellable), SuccessRule::kOnlyOk);
}

Future<Json> ApiService::post(std::string path, GCancellable* cancellable) const {
  return exchange(session_, {"POST", baseUrl_ + "/" + path, {}, std::nullopt},
                  GRef<GCancellable>::share(cancellable), SuccessRule::kBelow400);
}

Future<Json> ApiService::delete_(std::string path, GCancellable* cancellable) const {
  return exchange(session_, {"DELETE", baseUrl_ + "/" + path, {}, std::nullopt},
                  GRef<GCancellable>::share(cancellable), SuccessRule::kBelow400);
}

Future<HeaderList> ApiService::_headers(std::shared_ptr<Session> session) {
  HeaderList headers{{"Content-Type", "application/json"}};
  auto read = session->getToken();
  if (auto token = co_await read) headers.emplace_back("Authorization", "Bearer " + *token);
  co_return headers;
}

Future<void> ApiService::_handleUnauthorized(std::shared_ptr<Session> session, int status) {
  if (status != 401) co_return;
  try {
    // AuthService's logout() sends its own requests through httpClient() directly, so a 401 to one
    // of them does not lead back here.
    auto loggedOut = session->logout();
    co_await loggedOut;
  } catch (...) {
    // The service has rejected the session whatever became of the local
    // sign-out; the caller must still learn that the request was refused.
  }
  throw UnauthorizedException();
}

}  // namespace sorvane
