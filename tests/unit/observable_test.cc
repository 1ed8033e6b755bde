/*
 * Checks the two ways in which callbacks are kept from reaching an owner or listener that is gone.
 * Observable hands out a Subscription that removes its listener when it is destroyed or reset,
 * even during a notification. RequestScope pairs a LivenessToken with a GCancellable, and ending
 * the scope kills the token before it cancels.
 */
#include "core/observable.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/liveness.h"

namespace sorvane {
namespace {

// Gives the tests a public way to trigger a notification.
class Counter : public Observable {
 public:
  void bump() { notifyListeners(); }
};

TEST(Observable, SubscriptionsRemoveThemselves) {
  Counter counter;
  int calls = 0;
  {
    auto subscription = counter.addListener([&] { ++calls; });
    counter.bump();
  }
  counter.bump();
  EXPECT_EQ(calls, 1);
}

TEST(Observable, ListenersMayUnsubscribeOthersWhileNotified) {
  Counter counter;
  std::string order;
  // Declared before the first listener so that its lambda can capture it; it is filled in below,
  // before bump() runs.
  Subscription second;
  auto first = counter.addListener([&] {
    order += "a";
    second.reset();  // removed during the walk: must not be called
  });
  second = counter.addListener([&] { order += "b"; });
  counter.bump();
  EXPECT_EQ(order, "a");
}

TEST(Observable, SubscriptionMayOutliveTheObservable) {
  Subscription subscription;
  {
    Counter counter;
    subscription = counter.addListener([] {});
  }
  subscription.reset();  // no crash
  EXPECT_FALSE(subscription.active());
}

TEST(ObservableValue, NotifiesOnlyOnChange) {
  ObservableValue<std::optional<std::string>> value;
  int calls = 0;
  auto subscription = value.addListener([&] { ++calls; });
  // The value starts out empty, so this changes nothing. Of the four calls only the first "1.2.0"
  // and the return to empty are changes, hence two notifications.
  value.set(std::nullopt);
  value.set("1.2.0");
  value.set("1.2.0");
  value.set(std::nullopt);
  EXPECT_EQ(calls, 2);
}

TEST(RequestScope, TokenDiesAndCancellableFiresWithTheScope) {
  LivenessToken token;
  GCancellable* cancellable = nullptr;
  {
    RequestScope scope;
    token = scope.token();
    // The extra reference keeps the cancellable readable after the scope has gone; it is released
    // at the end of the test.
    cancellable = G_CANCELLABLE(g_object_ref(scope.cancellable()));
    EXPECT_TRUE(token.alive());
  }
  EXPECT_FALSE(token.alive());
  EXPECT_TRUE(g_cancellable_is_cancelled(cancellable));
  g_object_unref(cancellable);
}

struct CancelProbe {
  LivenessToken token;
  // Starts as true, so a handler that never ran would fail the test.
  bool aliveWhenCancelled = true;
};

TEST(RequestScope, WorkFinishedByTheCancellationSeesItsOwnerGone) {
  CancelProbe probe;
  gulong handler = 0;
  GCancellable* cancellable = nullptr;
  {
    RequestScope scope;
    probe.token = scope.token();
    cancellable = G_CANCELLABLE(g_object_ref(scope.cancellable()));
    // An operation that completes synchronously on cancellation, as libsoup's
    // can, checks its owner's token right there.
    handler = g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                      auto* seen = static_cast<CancelProbe*>(data);
                                      seen->aliveWhenCancelled = seen->token.alive();
                                    }),
                                    &probe, nullptr);
  }
  EXPECT_FALSE(probe.aliveWhenCancelled);
  // Disconnecting needs a live object, so it comes before the last reference is dropped.
  g_cancellable_disconnect(cancellable, handler);
  g_object_unref(cancellable);
}

}  // namespace
}  // namespace sorvane
