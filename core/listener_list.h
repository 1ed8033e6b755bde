// The listeners of whatever reports changes or events (the observables, the
// facilities), each held by the RAII Subscription its add() returned. A
// subscription may outlive the list (resetting it then does nothing), and
// notification walks a snapshot, so a listener may unsubscribe itself or
// others while being told; one removed during a notification, or whose list
// went, is not called afterwards.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "core/subscription.h"

namespace sorvane {

template <typename Listener>
class ListenerList {
 public:
  ListenerList() = default;
  ListenerList(const ListenerList&) = delete;
  ListenerList& operator=(const ListenerList&) = delete;
  ~ListenerList() {
    for (const auto& entry : *entries_) entry->removed = true;
  }

  [[nodiscard]] Subscription add(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    entries_->push_back(entry);
    return Subscription(
        [weakEntries = std::weak_ptr<Entries>(entries_), weakEntry = std::weak_ptr<Entry>(entry)] {
          auto entry = weakEntry.lock();
          if (!entry) return;
          entry->removed = true;
          if (auto entries = weakEntries.lock()) std::erase(*entries, entry);
        });
  }

  // Calls `tell` with each listener in the order they were added.
  template <typename Tell>
  void notify(Tell&& tell) const {
    const Entries snapshot = *entries_;
    for (const auto& entry : snapshot) {
      if (!entry->removed) tell(entry->listener);
    }
  }

  [[nodiscard]] bool empty() const { return entries_->empty(); }

 private:
  struct Entry {
    Listener listener;
    bool removed = false;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
};

}  // namespace sorvane
