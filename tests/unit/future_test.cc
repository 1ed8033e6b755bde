/*
 * Checks the coroutine Future and what is built on it: timers, GIO calls, worker threads and the
 * debug output for failures nobody handles. Many tests hold a Completer, let coroutines or
 * callbacks wait on its Future, then complete it and look at the outcome straight away, because
 * waiters run inside the completing call. Time is driven by a manual clock where exact deadlines
 * matter. Tests that need GLib to deliver something run the main loop through the support helpers,
 * and so have to keep their locals alive until the result is back.
 */
#include "core/future.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async.h"
#include "core/cancelled.h"
#include "core/debug.h"
#include "core/worker.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"

namespace sorvane {
namespace {

using namespace std::chrono_literals;

// co_await binds tighter than +, so this waits for a and then adds b.
Future<int> addLater(Future<int> a, int b) { co_return co_await a + b; }

// Logs "name=value" on success and "name!message" on failure, so one list shows both outcome and
// order. The name is taken by value because the coroutine may outlive the caller's argument; the
// log is a bare pointer and has to outlive the wait.
Future<void> record(Future<int> source, std::vector<std::string>* log, std::string name) {
  try {
    const int value = co_await source;
    log->push_back(name + "=" + std::to_string(value));
  } catch (const std::exception& e) {
    log->push_back(name + "!" + e.what());
  }
}

Future<int> failing() {
  throw std::runtime_error("boom");
  // Never reached, but its presence makes the function a coroutine, so the exception is stored in
  // the Future instead of being thrown at the caller.
  co_return 0;
}

TEST(Future, RunsEagerlyAndCompletesSynchronouslyWhenNothingSuspends) {
  auto done = addLater(Future<int>::ready(2), 3);
  ASSERT_TRUE(done.isReady());
  EXPECT_EQ(done.get(), 5);
}

TEST(Future, SeveralAwaitersShareOneResultInOrder) {
  Completer<int> source;
  std::vector<std::string> log;
  auto first = record(source.future(), &log, "a");
  auto second = record(source.future(), &log, "b");
  EXPECT_TRUE(log.empty());
  source.complete(7);
  EXPECT_EQ(log, (std::vector<std::string>{"a=7", "b=7"}));
  EXPECT_TRUE(first.isReady() && second.isReady());
}

// Counts the copies made of it, as a large answer would cost them.
struct Counted {
  // Copies share one counter, so it can be read from outside after the value has been handed on.
  // Moves leave the count alone.
  std::shared_ptr<int> copies = std::make_shared<int>(0);
  Counted() = default;
  Counted(const Counted& other) : copies(other.copies) { ++*copies; }
  Counted(Counted&&) noexcept = default;
  Counted& operator=(const Counted& other) {
    copies = other.copies;
    ++*copies;
    return *this;
  }
  Counted& operator=(Counted&&) noexcept = default;
};

// Both ways of waiting pass through the same coroutine, so a difference in the copy count comes
// from taken() alone.
Future<Counted> handOn(Future<Counted> source, bool take) {
  if (take) co_return co_await source.taken();
  co_return co_await source;
}

TEST(Future, ATakenResultIsMovedAndAnAwaitedOneCopiedForItsSharers) {
  for (const bool take : {false, true}) {
    Completer<Counted> source;
    auto handed = handOn(source.future(), take);
    Counted value;
    // Fetched before the move below, which leaves the value's own pointer empty.
    const std::shared_ptr<int> copies = value.copies;
    source.complete(std::move(value));
    ASSERT_TRUE(handed.isReady());
    EXPECT_EQ(*copies, take ? 0 : 1) << "taken: " << take;
    // The Future has already failed, so the awaiter can be resumed by hand without suspending;
    // taking a result rethrows the stored failure as well.
    EXPECT_THROW(failing().taken().await_resume(), std::runtime_error);
  }
}

TEST(Future, FailuresTravelThroughCoAwait) {
  Completer<int> source;
  std::vector<std::string> log;
  auto waiter = record(source.future(), &log, "a");
  source.fail(std::runtime_error("down"));
  EXPECT_EQ(log, (std::vector<std::string>{"a!down"}));

  auto thrown = failing();
  ASSERT_TRUE(thrown.hasFailed());
  EXPECT_THROW(thrown.get(), std::runtime_error);
}

// Later outcomes are dropped without an error, whether they are values or failures, so racing
// completions need no guard at the call site.
TEST(Future, CompletingTwiceKeepsTheFirstOutcome) {
  Completer<int> source;
  source.complete(1);
  source.complete(2);
  source.fail(std::runtime_error("late"));
  EXPECT_EQ(source.future().get(), 1);
}

TEST(Future, WhenAllKeepsOrderAndReportsTheFirstFailureAfterAllFinish) {
  Completer<int> a, b;
  auto all = whenAll(std::vector<Future<int>>{a.future(), b.future()});
  // The second input finishes first, yet the result below is {1, 2}: the order follows the inputs,
  // not their completion.
  b.complete(2);
  EXPECT_FALSE(all.isReady());
  a.complete(1);
  ASSERT_TRUE(all.isReady());
  EXPECT_EQ(all.get(), (std::vector<int>{1, 2}));

  Completer<void> c, d;
  auto failed = whenAll(std::vector<Future<void>>{c.future(), d.future()});
  c.fail(std::runtime_error("first"));
  EXPECT_FALSE(failed.isReady()) << "must wait for every input";
  d.fail(std::runtime_error("second"));
  try {
    failed.get();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "first");
  }
}

TEST(Future, ThenRunsAtOnceOrOnCompletion) {
  int calls = 0;
  // On a finished Future the callback runs before then() returns, giving 1; the later one adds its
  // result of 10, which makes 11.
  Future<int>::ready(1).then([&](const Future<int>&) { ++calls; });
  EXPECT_EQ(calls, 1);
  Completer<int> later;
  later.future().then([&](const Future<int>& f) { calls += f.get(); });
  later.complete(10);
  EXPECT_EQ(calls, 11);
}

TEST(Delay, FiresOnTheInjectedClockInOrder) {
  testing::ManualTimerSource clock;
  // Declared after the clock and therefore destroyed before it, so the installed source does not
  // outlive the object it refers to.
  ScopedTimerSource installed(clock);
  auto late = delay(300ms);
  auto early = delay(100ms);
  clock.advance(99ms);
  EXPECT_FALSE(early.isReady());
  clock.advance(1ms);
  EXPECT_TRUE(early.isReady());
  EXPECT_FALSE(late.isReady());
  // Brings the total to 99 + 1 + 200 = 300 ms, the exact deadline of the longer wait.
  clock.advance(200ms);
  EXPECT_TRUE(late.isReady());
}

TEST(Delay, CancellationEndsTheWaitWithCancelled) {
  testing::ManualTimerSource clock;
  ScopedTimerSource installed(clock);
  GCancellable* cancellable = g_cancellable_new();
  auto waiting = delay(1000ms, cancellable);
  g_cancellable_cancel(cancellable);
  // Cancelling does not finish the wait inside the call; the main loop has to turn first.
  ASSERT_TRUE(testing::iterateUntil([&] { return waiting.isReady(); }));
  ASSERT_TRUE(waiting.hasFailed());
  EXPECT_THROW(waiting.get(), Cancelled);
  EXPECT_EQ(clock.pending(), 0u) << "the timer must be released";
  // Already cancelled: fails without starting a timer.
  EXPECT_TRUE(delay(10ms, cancellable).hasFailed());
  g_object_unref(cancellable);
}

TEST(Delay, ACancelledWaitNeverCompletesEvenWhenItsTimerIsAlreadyDue) {
  // Cancelled, then the clock passes the deadline before the main loop has
  // had a turn to finish the cancellation.
  testing::ManualTimerSource clock;
  ScopedTimerSource installed(clock);
  GCancellable* cancellable = g_cancellable_new();
  auto waiting = delay(100ms, cancellable);
  g_cancellable_cancel(cancellable);
  // The due timer finishes the wait here without a main loop turn, and the outcome is still
  // Cancelled, so callers cannot mistake a cancelled wait for an elapsed one.
  clock.advance(100ms);
  ASSERT_TRUE(waiting.isReady());
  EXPECT_THROW(waiting.get(), Cancelled);
  g_object_unref(cancellable);
}

TEST(Delay, RunsOnTheRealMainLoop) {
  auto waited = delay(5ms);
  EXPECT_FALSE(waited.isReady());
  EXPECT_NO_THROW(testing::runUntilComplete(waited));
}

// The first run would be due at 400 ms, but the restart at 300 ms moves it to 700 ms. Nothing has
// fired at 600 ms, and one run has at 700 ms. The third start is still pending when the timer
// leaves its scope, so the last advance must not raise the count.
TEST(Timer, RestartingReplacesThePendingRunAndDestructionCancels) {
  testing::ManualTimerSource clock;
  ScopedTimerSource installed(clock);
  int fired = 0;
  {
    Timer timer;
    timer.start(400ms, [&] { ++fired; });
    clock.advance(300ms);
    timer.start(400ms, [&] { ++fired; });
    clock.advance(300ms);
    EXPECT_EQ(fired, 0);
    clock.advance(100ms);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.pending());
    timer.start(400ms, [&] { ++fired; });
  }
  clock.advance(1000ms);
  EXPECT_EQ(fired, 1);
}

TEST(AsyncCall, ResumesWithTheResultOfAGioOperation) {
  GFile* file = g_file_new_for_path("/proc/self/status");
  // The adapter supplies the callback and its data, and the lambda just starts the operation. The
  // finish call below needs the same file, so the reference is kept until after it.
  auto result = asyncCall([file](GAsyncReadyCallback callback, gpointer data) {
    g_file_query_info_async(file, G_FILE_ATTRIBUTE_STANDARD_TYPE, G_FILE_QUERY_INFO_NONE,
                            G_PRIORITY_DEFAULT, nullptr, callback, data);
  });
  GRef<GAsyncResult> done = testing::runUntilComplete(result);
  GError* error = nullptr;
  GFileInfo* info = g_file_query_info_finish(file, done.get(), &error);
  EXPECT_NO_THROW(throwIfError(error));
  ASSERT_NE(info, nullptr);
  g_object_unref(info);
  g_object_unref(file);
}

// The exception reaches the caller directly rather than through a Future, since no operation was
// started that could call back.
TEST(AsyncCall, AStartThatThrowsLeavesNothingBehind) {
  auto started = [](GAsyncReadyCallback, gpointer) { throw std::runtime_error("no start"); };
  EXPECT_THROW((void)asyncCall(started), std::runtime_error);
}

TEST(OnWorker, TheWorkRunsBesideTheMainLoopAndItsOutcomeComesBackThere) {
  GThread* mainThread = g_thread_self();
  std::atomic<bool> beside{false};
  std::atomic<bool> mainLoopRan{false};
  // The work waits for the main loop to run an idle callback, which it can
  // see only while it runs beside it; the bound keeps a failure from hanging.
  auto done = onWorker<std::string>([&] {
    beside = g_thread_self() != mainThread;
    // At most 30000 sleeps of 1 ms, about 30 seconds, before the work gives up and answers
    // "alone".
    for (int i = 0; i < 30000 && !mainLoopRan; ++i) g_usleep(1000);
    return std::string(mainLoopRan ? "beside" : "alone");
  });
  EXPECT_FALSE(done.isReady());
  // Runs once the main loop is iterated by the wait below. GLib takes a plain function pointer, so
  // the lambda captures nothing and receives the flag as its data.
  g_idle_add(
      [](gpointer flag) -> gboolean {
        static_cast<std::atomic<bool>*>(flag)->store(true);
        return G_SOURCE_REMOVE;
      },
      &mainLoopRan);
  EXPECT_EQ(testing::runUntilComplete(done), "beside");
  EXPECT_TRUE(beside);

  // An exception thrown on the worker thread is carried back and rethrown here with its type and
  // message intact.
  auto failed = onWorker<int>([]() -> int { throw std::runtime_error("boom"); });
  const std::exception_ptr error = testing::runUntilFailed(failed);
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "boom");
  }
}

TEST(Future, GetBeforeCompletionIsAClearLogicError) {
  Completer<int> pending;
  try {
    (void)pending.future().get();
    FAIL() << "get() on an unfinished Future must throw";
  } catch (const std::logic_error& e) {
    EXPECT_NE(std::string(e.what()).find("before the Future completed"), std::string::npos);
  }
}

// Three waiters are registered and the first one throws. The other two still run, complete()
// itself does not throw, and the message becomes one debug line.
TEST(Future, AThrowingCallbackCostsTheOtherWaitersNothing) {
  std::vector<std::string> lines;
  ScopedDebugSink sink([&](const std::string& line) { lines.push_back(line); });
  Completer<int> source;
  std::vector<std::string> log;
  source.future().then([](const Future<int>&) { throw std::runtime_error("callback broke"); });
  auto awaiting = record(source.future(), &log, "a");
  int laterCalls = 0;
  source.future().then([&](const Future<int>&) { ++laterCalls; });
  source.complete(4);
  EXPECT_EQ(log, (std::vector<std::string>{"a=4"}));
  EXPECT_EQ(laterCalls, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("callback broke"), std::string::npos);

  // Completed from a coroutine's final step, where nothing may escape.
  Completer<int> inner;
  auto outer = addLater(inner.future(), 1);
  // This callback runs while the outer coroutine is finishing. Its exception is reported as the
  // second debug line, and the result of 1 + 1 = 2 stays readable.
  outer.then([](const Future<int>&) { throw std::runtime_error("from final step"); });
  inner.complete(1);
  EXPECT_EQ(outer.get(), 2);
  EXPECT_EQ(lines.size(), 2u);
}

// Two failures are detached, but one line is expected: the cancellation stays silent. The reported
// line keeps its heading and loses both the ticket in the URL and the bearer token.
TEST(Future, UnobservedFailuresReachTheDebugOutputWithoutCredentials) {
  std::vector<std::string> lines;
  {
    ScopedDebugSink sink([&](const std::string& line) { lines.push_back(line); });
    detach(Future<void>::failed(std::make_exception_ptr(
        std::runtime_error("GET https://h/x?ticket=abc123 sent Authorization: Bearer s3cr3t"))));
    // A cancelled operation is a view that went away: nothing to report.
    detach(Future<void>::failed(std::make_exception_ptr(Cancelled())));
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find("abc123"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("s3cr3t"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("Unhandled failure"), std::string::npos);
}

// The mask covers the value and leaves the text around it readable. A value ends at a comma, a
// space, "&", "#" or its closing quote, depending on where it stands; the escaped quote in the
// JSON case does not end it. "tokens" as an ordinary word stays untouched.
TEST(Debug, CredentialsAreMaskedWhereverTheyAppear) {
  const std::pair<const char*, const char*> cases[] = {
      {"Authorization: Bearer abc.def", "Authorization: [redacted]"},
      {"header authorization=xyz, next", "header authorization=[redacted], next"},
      {"sent bearer tok-1 to the server", "sent bearer [redacted] to the server"},
      {"wss://h/socket?ticket=t%20k&x=1", "wss://h/socket?ticket=[redacted]&x=1"},
      {"https://h/p?a=1&token=zz#f", "https://h/p?a=1&token=[redacted]#f"},
      {R"({"user":{},"token":"se\"cret"})", R"({"user":{},"token":"[redacted]"})"},
      {R"({"password": "hunter2"})", R"({"password": "[redacted]"})"},
      {"API error 500: internal", "API error 500: internal"},
      {"tokens are fine as words", "tokens are fine as words"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(redactSecrets(text), expected) << text;
}

}  // namespace
}  // namespace sorvane
