// At most one run of an asynchronous operation per key: whoever asks while a
// run is under way shares its result instead of starting another (one
// download of a picture however many views want it).
//
// A run's entry goes before anyone waiting hears its result, and only if it
// is still that run's, so a waiter may start the next run of the same key.
// The map must outlive its runs; keep it for the life of the process.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/future.h"

namespace sorvane {

template <typename Key, typename T>
class InFlight {
 public:
  // The run for `key` under way, or a new one from `start()`.
  template <typename Start>
  Future<T> shared(const Key& key, Start&& start) {
    if (auto found = entries_.find(key); found != entries_.end()) return found->second.result;
    const std::uint64_t id = ++lastId_;
    Completer<T> done;
    entries_.insert_or_assign(key, Entry{id, done.future()});
    start().then([this, key, id, done](const Future<T>& finished) {
      if (auto entry = entries_.find(key); entry != entries_.end() && entry->second.id == id) {
        entries_.erase(entry);
      }
      if (auto error = finished.error()) {
        done.fail(error);
      } else {
        done.complete(finished.get());
      }
    });
    return done.future();
  }

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t id;
    Future<T> result;
  };
  std::map<Key, Entry> entries_;
  std::uint64_t lastId_ = 0;
};

}  // namespace sorvane
