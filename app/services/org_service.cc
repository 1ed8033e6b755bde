/*
 * Reads and changes notification opt-outs over HTTP. The class only builds addresses; two free
 * coroutines send the requests, one for reads and one for changes, and each asks the session for a
 * token first. They take the session, address and cancellable by value, so a request under way
 * does not depend on the service object that started it.
 */
#include "services/org_service.h"

#include "config.h"
#include "services/api_exception.h"
#include "services/url_encoding.h"

namespace sorvane {

namespace {

// The only header these requests carry.
HeaderList authorization(const std::string& token) {
  return {{std::string("Authorization"), "Bearer " + token}};
}

// Without a token no request is sent. Nothing is caught here, so an exception from the token, the
// request or the parsing fails the Future instead of giving empty opt-outs.
Future<OptOutData> readOptOuts(std::shared_ptr<Session> session, std::string url,
                               GRef<GCancellable> cancellable) {
  auto read = session->getToken();
  const auto token = co_await read;
  if (!token) co_return OptOutData();
  auto pending = httpClient().get(std::move(url), authorization(*token), cancellable.get());
  const HttpResponse response = co_await pending.taken();
  // The caller gets the same empty result as when signed out, so it cannot tell a refused read
  // from having no opt-outs.
  if (response.status != 200) co_return OptOutData();
  co_return OptOutData::fromJson(parseServiceJson(response.text()));
}

// Shared by all four changes, which differ only in method and address. Being signed out counts as
// completion, not as an error.
Future<void> change(std::shared_ptr<Session> session, std::string method, std::string url,
                    GRef<GCancellable> cancellable) {
  auto read = session->getToken();
  const auto token = co_await read;
  if (!token) co_return;
  HttpRequest request{std::move(method), std::move(url), authorization(*token), std::nullopt};
  auto pending = httpClient().request(std::move(request), cancellable.get());
  const HttpResponse response = co_await pending.taken();
  OrgService::_throwOnError(response);
}

}  // namespace

OrgService::OrgService(std::shared_ptr<Session> session, std::string baseUrl)
    : session_(std::move(session)), baseUrl_(std::move(baseUrl)) {}

// Static because the constructor's default argument calls it, before there is an object.
std::string OrgService::defaultBaseUrl() { return std::string(apiBaseUrl); }

// The encoder throws std::invalid_argument for an empty, "." or ".." identifier, so such a value
// never alters the path.
std::string OrgService::projectUrl(const std::string& projectId) const {
  return baseUrl_ + "/notifications/opt-outs/projects/" + encodePathSegment(projectId);
}

// Project "p1" and stream "s1" give the base followed by
// "/notifications/opt-outs/projects/p1/streams/s1".
std::string OrgService::streamUrl(const std::string& projectId, const std::string& stream) const {
  return projectUrl(projectId) + "/streams/" + encodePathSegment(stream);
}

// Not a coroutine, unlike the changes: anything thrown while the address is built reaches the
// caller directly, not through the Future.
Future<OptOutData> OrgService::fetchOptOuts(std::string orgId, GCancellable* cancellable) const {
  std::string url = baseUrl_ + "/notifications/opt-outs";
  if (!orgId.empty()) url += "?org_id=" + encodeQueryComponent(orgId);
  return readOptOuts(session_, std::move(url), GRef<GCancellable>::share(cancellable));
}

// The changes are coroutines so that an unusable identifier fails their
// Future; they use `this` only before their first co_await.

Future<void> OrgService::optOutProject(std::string projectId, GCancellable* cancellable) const {
  auto pending =
      change(session_, "POST", projectUrl(projectId), GRef<GCancellable>::share(cancellable));
  co_await pending;
}

// DELETE on the address that optOutProject posts to takes the opt-out back.
Future<void> OrgService::optInProject(std::string projectId, GCancellable* cancellable) const {
  auto pending =
      change(session_, "DELETE", projectUrl(projectId), GRef<GCancellable>::share(cancellable));
  co_await pending;
}

Future<void> OrgService::optOutStream(std::string projectId, std::string stream,
                                      GCancellable* cancellable) const {
  auto pending = change(session_, "POST", streamUrl(projectId, stream),
                        GRef<GCancellable>::share(cancellable));
  co_await pending;
}

Future<void> OrgService::optInStream(std::string projectId, std::string stream,
                                     GCancellable* cancellable) const {
  auto pending = change(session_, "DELETE", streamUrl(projectId, stream),
                        GRef<GCancellable>::share(cancellable));
  co_await pending;
}

// A status of 399 passes and 400 throws, so a redirect that reaches this point counts as success.
void OrgService::_throwOnError(const HttpResponse& response) {
  if (response.status < 400) return;
  throw ApiException("API error " + std::to_string(response.status) + ": " + response.text());
}

}  // namespace sorvane
