#include "services/user_records.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "core/cancelled.h"
#include "core/gref.h"
#include "core/in_flight.h"

namespace sorvane {

namespace {

// One request on the wire and how many owners still wait for it.
struct Run {
  GRef<GCancellable> cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
  std::size_t waiters = 0;
};

struct Records {
  InFlight<std::string, UserDetail> inFlight;
  std::map<std::string, std::shared_ptr<Run>> runs;
};

// Lives for the whole process, like the requests it tracks.
Records& records() {
  static auto* instance = new Records();
  return *instance;
}

Future<UserDetail> request(UserService service, std::string key, std::string query, std::string id,
                           std::shared_ptr<Run> run) {
  auto pending = service.getUser(std::move(key), std::move(query), run->cancellable.get());
  try {
    UserDetail fetched = co_await pending;
    if (auto found = records().runs.find(id);
        found != records().runs.end() && found->second == run) {
      records().runs.erase(found);
    }
    co_return fetched;
  } catch (...) {
    if (auto found = records().runs.find(id);
        found != records().runs.end() && found->second == run) {
      records().runs.erase(found);
    }
    throw;
  }
}

// One owner's wait for a run.
struct Waiter {
  Completer<UserDetail> done;
  std::shared_ptr<Run> run;
  GRef<GCancellable> cancellable;
  gulong handler = 0;

  // The owner is gone or has its result: the run has one waiter fewer.
  void leave() {
    if (run && --run->waiters == 0) g_cancellable_cancel(run->cancellable.get());
    run.reset();
  }
  void disconnect() {
    if (handler != 0) g_cancellable_disconnect(cancellable.get(), handler);
    handler = 0;
  }
};

}  // namespace

Future<UserDetail> UserRecords::fetch(const UserService& service, const std::string& key,
                                      const std::string& query, GCancellable* cancellable) {
  if (cancellable != nullptr && g_cancellable_is_cancelled(cancellable) != FALSE) {
    return Future<UserDetail>::failed(std::make_exception_ptr(Cancelled()));
  }
  Records& all = records();
  // One session's answer is never handed to another's owner.
  std::string id = std::to_string(reinterpret_cast<std::uintptr_t>(service.session().get())) +
                   "\n" + service.baseUrl() + "\n" + key + "\n" + query;
  Future<UserDetail> shared = all.inFlight.shared(id, [&] {
    auto run = std::make_shared<Run>();
    all.runs.insert_or_assign(id, run);
    return request(service, key, query, id, run);
  });
  auto waiter = std::make_shared<Waiter>();
  Future<UserDetail> result = waiter->done.future();
  if (shared.isReady()) {
    // Answered at once: nothing to wait for or to cancel.
    shared.then([waiter](const Future<UserDetail>& finished) {
      if (auto error = finished.error()) {
        waiter->done.fail(error);
      } else {
        waiter->done.complete(finished.get());
      }
    });
    return result;
  }
  waiter->run = all.runs.at(id);
  ++waiter->run->waiters;
  if (cancellable != nullptr) {
    waiter->cancellable = GRef<GCancellable>::share(cancellable);
    // The handler runs inside g_cancellable_cancel, where disconnecting would
    // deadlock; the owner is let go on the next main-loop turn instead.
    waiter->handler = g_cancellable_connect(
        cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
          g_idle_add_full(
              G_PRIORITY_DEFAULT,
              [](gpointer idleData) -> gboolean {
                auto* weak = static_cast<std::weak_ptr<Waiter>*>(idleData);
                if (auto w = weak->lock(); w && !w->done.completed()) {
                  w->disconnect();
                  w->leave();
                  w->done.fail(Cancelled());
                }
                return G_SOURCE_REMOVE;
              },
              new std::weak_ptr<Waiter>(*static_cast<std::weak_ptr<Waiter>*>(data)),
              [](gpointer idleData) { delete static_cast<std::weak_ptr<Waiter>*>(idleData); });
        }),
        new std::weak_ptr<Waiter>(waiter),
        [](gpointer data) { delete static_cast<std::weak_ptr<Waiter>*>(data); });
  }
  shared.then([waiter](const Future<UserDetail>& finished) {
    if (waiter->done.completed()) return;
    waiter->disconnect();
    waiter->run.reset();
    if (auto error = finished.error()) {
      waiter->done.fail(error);
    } else {
      waiter->done.complete(finished.get());
    }
  });
  return result;
}

std::size_t UserRecords::inFlight() { return records().inFlight.size(); }

}  // namespace sorvane
