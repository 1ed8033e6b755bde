/*
 * Fetches the release feed, drops a release that is not newer or was postponed, and passes what is
 * left to a callback. start(), the timer and checkNow() all go through _checkForUpdate(), whose
 * boolean tells whether an offer was made. The state they share in memory is one process-wide
 * timer and an override of the feed address.
 */
#include "services/update_service.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config.h"
#include "core/debug.h"
#include "core/timer_source.h"
#include "platform.h"
#include "services/force_update_state.h"
#include "services/http_client.h"

namespace sorvane {

namespace {

// The periodic check; it lives as long as the process.
Timer& periodicTimer() {
  // Never deleted, so no destructor runs for it at process exit, when other statics may already be
  // gone.
  static auto* timer = new Timer();
  return *timer;
}

std::string& feedUrlOverride() {
  static auto* url = new std::string();
  return *url;
}

void schedulePeriodicCheck(const UpdateService::OnUpdate& onUpdate) {
  // Armed again from its own callback without waiting for the check to finish, so intervals run
  // from firing to firing however long a check takes.
  periodicTimer().start(UpdateService::kCheckInterval, [onUpdate] {
    detach(UpdateService::_checkForUpdate(onUpdate));
    schedulePeriodicCheck(onUpdate);
  });
}

}  // namespace

void UpdateService::start(const OnUpdate& onUpdate) {
  detach(_checkForUpdate(onUpdate));
  periodicTimer().cancel();
  schedulePeriodicCheck(onUpdate);
}

void UpdateService::stop() { periodicTimer().cancel(); }

Future<void> UpdateService::checkNow(std::function<void()> onUpToDate, OnUpdate onUpdate) {
  const bool offered = co_await _checkForUpdate(std::move(onUpdate), true);
  if (!offered && onUpToDate) onUpToDate();
}

Future<void> UpdateService::postpone(std::string version) {
  auto store = platform().secureStore;
  if (!store) throw std::runtime_error("No secure store to keep the postponed version in");
  co_await store->write(kPostponedKey, std::move(version));
}

Future<bool> UpdateService::_checkForUpdate(OnUpdate onUpdate, bool ignorePostponed) {
  std::optional<DesktopRelease> release;
  try {
    const HttpResponse response = co_await httpClient().get(feedUrl());
    if (response.status != 200) co_return false;
    release = DesktopRelease::fromFeed(parseServiceJson(response.text()));
    if (!release) co_return false;
    // The version alone: the feed names no build numbers.
    if (!_isNewer(release->version, appVersion)) co_return false;
    if (!ignorePostponed) {
      std::optional<std::string> postponed;
      if (auto store = platform().secureStore) postponed = co_await store->read(kPostponedKey);
      // Only an exact match is held back: with 1.4.0 postponed, 1.4.1 is still offered. Without a
      // store or a stored value, `postponed` is empty and equals no version.
      if (postponed == release->version) co_return false;
    }
  } catch (const std::exception& e) {
    debugPrint(std::string("Update check failed: ") + e.what());
    co_return false;
  }
  if (!onUpdate) co_return false;
  // Outside the guard: what the offer itself throws is the caller's to see.
  onUpdate(*release);
  co_return true;
}

void UpdateService::setFeedUrl(std::string url) { feedUrlOverride() = std::move(url); }

std::string UpdateService::feedUrl() {
  if (!feedUrlOverride().empty()) return feedUrlOverride();
  return std::string(objectsBaseUrl) + "/desktop/p/latest.json";
}

}  // namespace sorvane
