/*
 * Checks that NewestWins keeps at most one turn current: begin() replaces the turn before it, and
 * end() or the owner's destruction finishes the last one. A finished turn shows it in two ways,
 * through current() and through its cancellable, and the last test pins down the order in which
 * the two change.
 */
#include "core/newest_wins.h"

#include <gtest/gtest.h>

namespace sorvane {
namespace {

bool cancelled(const NewestWins::Turn& turn) {
  return g_cancellable_is_cancelled(turn.cancellable()) != 0;
}

TEST(NewestWins, ANewTurnCancelsTheOldOnesRequestsAndKillsItsToken) {
  NewestWins newest;
  const NewestWins::Turn first = newest.begin();
  EXPECT_TRUE(first.current());
  EXPECT_FALSE(cancelled(first));

  const NewestWins::Turn second = newest.begin();
  EXPECT_FALSE(first.current());
  EXPECT_TRUE(cancelled(first));
  EXPECT_TRUE(second.current());
  EXPECT_FALSE(cancelled(second));
  EXPECT_TRUE(newest.current().current());
  EXPECT_EQ(newest.current().cancellable(), second.cancellable());
}

TEST(NewestWins, EndingOrDestroyingTheOwnerEndsTheCurrentTurn) {
  // Declared outside the block so that the turns outlive the owner and can be asked afterwards.
  NewestWins::Turn ended;
  NewestWins::Turn destroyed;
  {
    NewestWins newest;
    // Before the first begin() the owner hands out a turn that is already over.
    EXPECT_FALSE(newest.current().current());
    ended = newest.begin();
    newest.end();
    EXPECT_FALSE(ended.current());
    EXPECT_TRUE(cancelled(ended));
    EXPECT_FALSE(newest.current().current());
    destroyed = newest.begin();
  }
  // The turn keeps its cancellable alive for requests still holding it.
  EXPECT_FALSE(destroyed.current());
  EXPECT_TRUE(cancelled(destroyed));
}

struct CancelProbe {
  NewestWins::Turn turn;
  // Starts as true, so the test also fails if the handler never runs.
  bool currentWhenCancelled = true;
};

TEST(NewestWins, WorkFinishedByTheCancellationSeesItsTurnOver) {
  NewestWins newest;
  CancelProbe probe{.turn = newest.begin()};
  const gulong handler =
      g_cancellable_connect(probe.turn.cancellable(), G_CALLBACK(+[](GCancellable*, gpointer data) {
                              auto* seen = static_cast<CancelProbe*>(data);
                              seen->currentWhenCancelled = seen->turn.current();
                            }),
                            &probe, nullptr);
  // Cancelling runs the handler synchronously inside begin(). The old turn must therefore be
  // marked as over before its cancellable fires, or the handler would still see it as current.
  newest.begin();
  EXPECT_FALSE(probe.currentWhenCancelled);
  g_cancellable_disconnect(probe.turn.cancellable(), handler);
}

}  // namespace
}  // namespace sorvane
