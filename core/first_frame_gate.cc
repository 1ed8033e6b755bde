#include "core/first_frame_gate.h"

#include <list>
#include <memory>
#include <utility>

namespace sorvane {

namespace {

struct Gate {
  bool held = false;
  // Entries stay put while others are added or dropped.
  std::list<std::shared_ptr<std::function<void()>>> waiting;
};

Gate& gate() {
  static auto* instance = new Gate();
  return *instance;
}

}  // namespace

Subscription afterFirstFrame(std::function<void()> work) {
  if (!gate().held) {
    work();
    return {};
  }
  auto entry = std::make_shared<std::function<void()>>(std::move(work));
  gate().waiting.push_back(entry);
  return Subscription([weak = std::weak_ptr(entry)] {
    if (auto dropped = weak.lock()) gate().waiting.remove(dropped);
  });
}

Future<void> firstFrameGateOpen() {
  if (!gate().held) return Future<void>::ready();
  Completer<void> opened;
  gate().waiting.push_back(
      std::make_shared<std::function<void()>>([opened] { opened.complete(); }));
  return opened.future();
}

void holdFirstFrameGate() { gate().held = true; }

void openFirstFrameGate() {
  if (!gate().held) return;
  gate().held = false;
  // Work may drop or add entries as it runs; what it adds runs at once.
  while (!gate().waiting.empty()) {
    const auto entry = gate().waiting.front();
    gate().waiting.pop_front();
    (*entry)();
  }
}

}  // namespace sorvane
