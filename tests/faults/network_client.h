// The whole client (its root, shell and screens, as start-up builds them)
// in a window, against a service inside the test process that the test can
// make misbehave: answer with failures, hang, cut a body short, go down and
// come back, and a realtime socket it can drop or flood. Every delay of the
// client runs on a clock the test moves.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm/button.h>
#include <gtkmm/window.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/timer_source.h"
#include "platform.h"
#include "screens/main_screen.h"
#include "services/auth_service.h"
#include "services/realtime_service.h"
#include "shell/sorvane_app.h"
#include "support/keyring.h"
#include "support/main_loop.h"
#include "support/manual_timer_source.h"
#include "support/recording_url_launcher.h"
#include "support/test_http_server.h"
#include "support/test_socket_server.h"
#include "support/widget_tree.h"
#include "widgets/sv_emoji_image.h"

namespace sorvane::testing {

// Ada in Acme, with projects P1 and P2.
inline const nlohmann::json kFaultUser = {
    {"email", "ada@example.com"},
    {"organizations",
     {{{"id", "A"},
       {"name", "Acme"},
       {"projects", {{{"id", "P1"}, {"name", "Web"}}, {{"id", "P2"}, {"name", "App"}}}}}}}};

inline nlohmann::json faultEvent(const std::string& id, const std::string& stream = "orders") {
  return {{"id", id},
          {"title", "Order " + id},
          {"stream", stream},
          {"ts", "2024-05-01T10:00:00Z"},
          {"content", "Paid"}};
}

// What a well-behaved service answers.
inline Reply goodAnswer(const RecordedRequest& request) {
  const std::string api = "/api/v1/app/";
  const std::string& target = request.target;
  const auto under = [&](const std::string& start) { return target.starts_with(api + start); };
  if (under("auth/me")) return {200, nlohmann::json{{"user", kFaultUser}}.dump()};
  if (under("auth/logout")) return {200, "{}"};
  if (under("devices")) return {201, R"({"id":"device-1"})"};
  if (target.starts_with("/realtime/ticket")) return {200, R"({"ticket":"t-1"})"};
  if (under("dashboard?")) return {200, R"({"online_users":"3","guide_hidden":true})"};
  if (under("widgets?")) {
    return {200, R"({"widgets":[{"id":"w1","type":"metric","position":0,"width":1,
                                  "metric_id":"m1"}]})"};
  }
  if (under("metrics?")) return {200, R"({"metrics":[{"id":"m1","title":"Revenue","value":12}]})"};
  if (under("streams?")) return {200, R"({"streams":[{"name":"checkout","event_count":2}]})"};
  if (under("events?")) {
    return {200,
            nlohmann::json{{"events", {faultEvent("e1"), faultEvent("e2")}}, {"has_more", false}}
                .dump()};
  }
  if (under("users?")) {
    return {200, R"({"users":[{"id":"u1","uuid":"uuid-u1","display_as":"User u1"}]})"};
  }
  if (under("notifications/opt-outs")) return {200, R"({"opted_out_project_ids":["P2"]})"};
  return {404, R"({"error":"not found"})"};
}

class NetworkClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    usePrivateKeyring();
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.secureStore = keyring();
    p.urlLauncher = launcher_;
    setPlatform(p);
    for (const char* key : {"selected_org_id", "selected_project_id", "auth_token", "cached_user",
                            "notification_device_id"}) {
      runUntilComplete(keyring()->remove(key));
    }
    server_.setHandler([this](const RecordedRequest& request) {
      if (fault_) {
        if (std::optional<Reply> reply = fault_(request)) return *reply;
      }
      return goodAnswer(request);
    });
  }

  void TearDown() override {
    stop();
    server_.releaseHeld(Reply{503, "{}"});
    drainMainLoop();
  }

  // What a sign-in leaves in the store, for a client that starts signed in.
  static void storeSession() {
    runUntilComplete(keyring()->write("auth_token", "tok"));
    runUntilComplete(keyring()->write("cached_user", kFaultUser.dump()));
  }
  static std::optional<std::string> stored(const char* key) {
    return runUntilComplete(keyring()->read(key));
  }

  // Starts the client in a window, as start-up does, and waits until it is
  // laid out.
  void start() {
    app_ = std::make_unique<SorvaneApp>(SorvaneApp::ServiceAddresses{
        server_.apiBaseUrl(), server_.baseUrl() + "/realtime/ticket", socket_.url()});
    app_->context().realtime->setLocalNotifier(
        [this](std::string title, std::optional<std::string>, std::optional<std::string>,
               std::string) { notifications_.push_back(std::move(title)); });
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(1200, 800);
    window_->add(app_->widget());
    window_->show_all();
    ASSERT_TRUE(iterateUntil(
        [&] { return app_->widget().get_mapped() && app_->widget().get_allocated_width() > 1; }));
  }

  void stop() {
    if (window_) window_->remove();
    app_.reset();
    window_.reset();
    drainMainLoop();
  }

  // The main screen, once the shell shows it.
  MainScreen* mainScreen() { return findWidget<MainScreen>(app_->widget(), isAny); }
  ::testing::AssertionResult waitForMainScreen() {
    return iterateUntil([&] { return mainScreen() != nullptr; });
  }
  // The section's screen of type T, once the main screen shows it.
  template <typename T>
  T* section() {
    MainScreen* main = mainScreen();
    if (main == nullptr || main->content() == nullptr) return nullptr;
    return dynamic_cast<T*>(main->content());
  }
  template <typename T>
  T& open(MainScreen::Section which) {
    EXPECT_TRUE(waitForMainScreen());
    mainScreen()->navItem(which).clicked();
    T* shown = section<T>();
    EXPECT_NE(shown, nullptr);
    return *shown;
  }

  RealtimeService& realtime() { return *app_->context().realtime; }
  AuthService& auth() { return *app_->context().auth; }

  // Requests so far whose target starts with `start` under the API.
  [[nodiscard]] std::size_t requestsTo(const std::string& start) const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) {
      if (request.target.starts_with(start)) ++count;
    }
    return count;
  }

  static bool isAny(Gtk::Widget&) { return true; }

  // One clock for the whole program, set back for each test: a request an
  // earlier test's client left in flight can still be answered, and its time
  // limit must find the clock it was started on.
  static ManualTimerSource& freshClock() {
    static auto* clock = new ManualTimerSource();
    clock->reset();
    return *clock;
  }
  ManualTimerSource& clock_ = freshClock();
  ScopedTimerSource installed_{clock_};
  TestHttpServer server_;
  TestSocketServer socket_;
  detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};
  std::shared_ptr<RecordingUrlLauncher> launcher_ = std::make_shared<RecordingUrlLauncher>();
  // Consulted first for every request: a reply to misbehave with, or none to
  // answer well.
  std::function<std::optional<Reply>(const RecordedRequest&)> fault_;
  // The titles of the desktop notifications raised.
  std::vector<std::string> notifications_;
  std::unique_ptr<SorvaneApp> app_;
  std::unique_ptr<Gtk::Window> window_;
};

// How many file descriptors this process holds.
inline std::size_t openFileDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++count;
  return count;
}

}  // namespace sorvane::testing
