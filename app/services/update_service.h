// The update checker: reads the release feed in the public object store at
// start and every six hours, and hands a release newer than the running
// client to a callback that offers it. A release the user postponed is left
// alone by those checks; only an explicit check offers it again.
//
//   UpdateService::start(showOffer);                  // once, by the shell
//   co_await UpdateService::checkNow(upToDate, showOffer);  // the tray
//
// Nothing is kept between checks but the postponed version, in the secure
// store. Checks may overlap; each calls its own callback.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/future.h"
#include "services/update_feed.h"

namespace sorvane {

class UpdateService {
 public:
  UpdateService() = delete;

  using OnUpdate = std::function<void(const DesktopRelease&)>;

  static constexpr std::chrono::seconds kCheckInterval{21600};
  static constexpr char kPostponedKey[] = "postponed_update_version";

  // Checks now without waiting, then again every kCheckInterval on the timer
  // source, replacing any earlier periodic check.
  static void start(const OnUpdate& onUpdate);
  // Ends the periodic check, whose callback may belong to a view that is
  // going away.
  static void stop();

  // One check that offers a postponed release too. Calls `onUpdate` with the
  // release when there is one, else `onUpToDate`: a check that failed (no
  // network, a bad feed) reads as up to date.
  static Future<void> checkNow(std::function<void()> onUpToDate, OnUpdate onUpdate);

  // Keeps the periodic check from offering `version` again. Fails when the
  // store could not be written.
  static Future<void> postpone(std::string version);

  // One check: true exactly when `onUpdate` was called. Every failure on the
  // way (network, status, feed, store) ends it with false.
  static Future<bool> _checkForUpdate(OnUpdate onUpdate, bool ignorePostponed = false);

  // Where the feed is read: objectsBaseUrl + "/desktop/p/latest.json" unless
  // a test pointed it at its own server; an empty `url` restores that.
  static void setFeedUrl(std::string url);
  static std::string feedUrl();
};

}  // namespace sorvane
