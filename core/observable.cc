/*
 * Holds listeners as shared entries that subscriptions reference only weakly, so a forgotten
 * subscription never keeps the list or a callback alive.
 */
#include "core/observable.h"

#include <algorithm>

namespace sorvane {

Subscription Observable::addListener(std::function<void()> listener) {
  auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
  entries_->push_back(entry);
  std::weak_ptr<Entries> weakEntries = entries_;
  std::weak_ptr<Entry> weakEntry = entry;
  return Subscription([weakEntries, weakEntry] {
    auto entries = weakEntries.lock();
    auto entry = weakEntry.lock();
    if (!entries || !entry) return;
    // Marks the entry for a notification already walking its snapshot, which the erase below
    // cannot reach.
    entry->removed = true;
    std::erase(*entries, entry);
  });
}

void Observable::notifyListeners() {
  const Entries snapshot = *entries_;
  for (const auto& entry : snapshot) {
    if (!entry->removed) entry->callback();
  }
}

}  // namespace sorvane
