// Only the newest request of an owner lands.
//
// A view that reloads (a new page, another selection, a retry) begins a turn;
// beginning one cancels the previous turn's requests on the wire and kills its
// token, so an overtaken answer is neither waited for nor shown. A coroutine
// copies its turn before its first co_await, passes the turn's cancellable to
// its requests and checks the turn after every one. Destroying the owner ends
// the current turn the same way.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "core/gref.h"
#include "core/liveness.h"

namespace sorvane {

class NewestWins {
 public:
  // What one turn's work holds: alive while its owner lives and no newer turn
  // has begun. Copies share the turn.
  class Turn {
   public:
    Turn() = default;
    [[nodiscard]] bool current() const { return token_.alive(); }
    explicit operator bool() const { return current(); }
    [[nodiscard]] GCancellable* cancellable() const { return cancellable_.get(); }
    [[nodiscard]] const LivenessToken& token() const { return token_; }

   private:
    friend class NewestWins;
    Turn(LivenessToken token, GRef<GCancellable> cancellable)
        : token_(std::move(token)), cancellable_(std::move(cancellable)) {}
    LivenessToken token_;
    GRef<GCancellable> cancellable_;
  };

  NewestWins() = default;
  ~NewestWins() { end(); }
  NewestWins(const NewestWins&) = delete;
  NewestWins& operator=(const NewestWins&) = delete;

  // Ends the current turn and begins the next.
  Turn begin() {
    end();
    turn_ = std::make_shared<const int>(0);
    cancellable_ = GRef<GCancellable>::adopt(g_cancellable_new());
    return {LivenessToken(turn_), cancellable_};
  }

  // Ends the current turn without beginning another. The token dies before
  // the cancellation: work that completes inside the cancel must already see
  // its turn over.
  void end() {
    turn_.reset();
    if (cancellable_) g_cancellable_cancel(cancellable_.get());
    cancellable_.reset();
  }

  // The current turn, for work that joins it without overtaking it; a dead
  // turn when none has begun or the last one ended.
  [[nodiscard]] Turn current() const {
    return turn_ ? Turn(LivenessToken(turn_), cancellable_) : Turn();
  }

 private:
  std::shared_ptr<const int> turn_;
  GRef<GCancellable> cancellable_;
};

}  // namespace sorvane
