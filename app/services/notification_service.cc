#include "services/notification_service.h"

#include <libnotify/notify.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <utility>

#include "build_config.h"
#include "config.h"
#include "core/in_flight.h"
#include "services/http_client.h"
#include "utils/cache_files.h"
#include "utils/picture_decode.h"

namespace sorvane {

namespace {

constexpr char kDefaultEmoji[] = "1f514";
constexpr std::chrono::seconds kEmojiFreshness{24 * 60 * 60};
// Notifications the server has not closed yet keep their object, so that
// their activation still reaches us. A server that never closes them (some
// keep a history) must not make that grow without bound.
constexpr std::size_t kMaxOpenNotifications = 500;

using Handler = NotificationService::ActivationHandler;

struct ServiceState {
  bool initialised = false;
  Handler onActivate;
  std::string objectsBase;
  InFlight<std::string, std::optional<std::string>> emojiInFlight;
};

ServiceState& state() {
  static auto* instance = new ServiceState();
  return *instance;
}

struct ShowRequest {
  int id = 0;
  std::string title;
  std::string body;
  std::optional<std::string> icon;
  std::optional<std::string> payload;
  Completer<void> done;
};

struct Activation {
  std::string payload;
  std::optional<std::string> token;
};

// Whether the server announces that it reads markup in a notification's
// body. Asks the server: on the notifier thread only.
bool serverReadsBodyMarkup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* cap = caps; cap != nullptr; cap = cap->next) {
    if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
  }
  g_list_free_full(caps, g_free);
  return markup;
}

std::string markupEscaped(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

// The one thread that talks to libnotify. Everything of libnotify's, its
// D-Bus proxy and its signals included, lives on this thread's context; the
// main loop only hands requests over and hears activations back.
class NotifierThread {
 public:
  static NotifierThread& instance() {
    // Never destroyed: the thread runs until the process ends.
    static auto* thread = new NotifierThread();
    return *thread;
  }

  // Completes on the main loop once the server has answered (or failed to),
  // or once the request has been dropped for newer ones.
  Future<void> show(ShowRequest request) {
    auto* pending = new ShowRequest(std::move(request));
    Future<void> done = pending->done.future();
    ShowRequest* dropped = nullptr;
    bool wake = false;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      waiting_.push_back(pending);
      if (waiting_.size() > NotificationService::kMaxWaiting) {
        dropped = waiting_.front();
        waiting_.pop_front();
      }
      wake = !draining_;
      draining_ = true;
    }
    if (dropped != nullptr) finish(dropped);
    if (wake) {
      g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, &NotifierThread::drainOnThread, this,
                                 nullptr);
    }
    return done;
  }

 private:
  NotifierThread() : home_(g_main_context_ref_thread_default()), context_(g_main_context_new()) {
    g_thread_unref(g_thread_new("sorvane-notify", &NotifierThread::run, this));
  }

  static gpointer run(gpointer data) {
    auto* self = static_cast<NotifierThread*>(data);
    g_main_context_push_thread_default(self->context_);
    notify_init("Sorvane");
    GMainLoop* loop = g_main_loop_new(self->context_, FALSE);
    g_main_loop_run(loop);
    return nullptr;
  }

  // On the notifier thread: raises the waiting notifications one by one,
  // oldest first, until none is left.
  static gboolean drainOnThread(gpointer data) {
    auto* self = static_cast<NotifierThread*>(data);
    // Once per burst rather than once per notification: the server may
    // have been replaced since the last one.
    self->bodyMarkup_ = serverReadsBodyMarkup();
    for (;;) {
      ShowRequest* request = nullptr;
      {
        const std::lock_guard<std::mutex> lock(self->mutex_);
        if (self->waiting_.empty()) {
          self->draining_ = false;
          return G_SOURCE_REMOVE;
        }
        request = self->waiting_.front();
        self->waiting_.pop_front();
      }
      self->raise(*request);
      self->finish(request);
    }
  }

  // Completes and frees `request` on the main loop, from either thread;
  // never within the caller, whose own show() may still be running.
  void finish(ShowRequest* request) {
    GSource* completion = g_idle_source_new();
    g_source_set_priority(completion, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        completion,
        [](gpointer finished) -> gboolean {
          auto* done = static_cast<ShowRequest*>(finished);
          done->done.complete();
          delete done;
          return G_SOURCE_REMOVE;
        },
        request, nullptr);
    g_source_attach(completion, home_);
    g_source_unref(completion);
  }

  void raise(const ShowRequest& request) {
    // The body is plain text: a server that reads markup in it would
    // otherwise follow links and load pictures that the event names.
    const std::string body = bodyMarkup_ ? markupEscaped(request.body) : request.body;
    NotifyNotification* notification = notify_notification_new(
        request.title.c_str(), body.c_str(), request.icon ? request.icon->c_str() : nullptr);
    g_object_set(notification, "id", request.id, nullptr);
    // The desktop applies its per-application settings by this name.
    notify_notification_set_hint_string(notification, "desktop-entry", kApplicationId);
    notify_notification_set_timeout(notification, NOTIFY_EXPIRES_DEFAULT);
    auto* payload = request.payload ? new std::string(*request.payload) : nullptr;
    notify_notification_add_action(notification, "default", "Open", &NotifierThread::onAction,
                                   payload,
                                   [](gpointer text) { delete static_cast<std::string*>(text); });
    if (!notify_notification_show(notification, nullptr)) {
      g_object_unref(notification);
      return;
    }
    g_signal_connect(notification, "closed", G_CALLBACK(&NotifierThread::onClosed), this);
    open_.push_back(notification);
    if (open_.size() > kMaxOpenNotifications) {
      g_object_unref(open_.front());
      open_.pop_front();
    }
  }

  static void onClosed(NotifyNotification* notification, gpointer data) {
    auto& open = static_cast<NotifierThread*>(data)->open_;
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (*it != notification) continue;
      open.erase(it);
      // Not from within its own signal emission.
      GSource* release = g_idle_source_new();
      g_source_set_callback(
          release,
          [](gpointer object) -> gboolean {
            g_object_unref(object);
            return G_SOURCE_REMOVE;
          },
          notification, nullptr);
      g_source_attach(release, static_cast<NotifierThread*>(data)->context_);
      g_source_unref(release);
      return;
    }
  }

  static void onAction(NotifyNotification* notification, char* /*action*/, gpointer data) {
    if (data == nullptr) return;
    auto* activation = new Activation{*static_cast<std::string*>(data), std::nullopt};
    // Valid only while this callback runs.
    if (const char* token = notify_notification_get_activation_token(notification)) {
      activation->token = token;
    }
    g_main_context_invoke_full(
        instance().home_, G_PRIORITY_DEFAULT,
        [](gpointer delivered) -> gboolean {
          auto* activated = static_cast<Activation*>(delivered);
          if (const Handler& handler = state().onActivate) {
            handler(std::move(activated->payload), std::move(activated->token));
          }
          delete activated;
          return G_SOURCE_REMOVE;
        },
        activation, nullptr);
  }

  GMainContext* home_;
  GMainContext* context_;
  // Shared by both threads, under mutex_: the requests not yet handed to
  // the server, and whether the notifier thread is already taking them.
  std::mutex mutex_;
  std::deque<ShowRequest*> waiting_;
  bool draining_ = false;
  // Touched on the notifier thread only.
  std::deque<NotifyNotification*> open_;
  bool bodyMarkup_ = false;
};

bool isEmojiCode(const std::string& code) {
  if (code.empty()) return false;
  for (const char c : code) {
    if (!g_ascii_isalnum(c) && c != '-' && c != '_') return false;
  }
  return true;
}

Future<std::optional<std::string>> downloadEmoji(std::string code, std::string path) {
  try {
    const std::string url = state().objectsBase + "/emojis/emoji_u" + code + ".png";
    HttpResponse response = co_await httpClient().get(url);
    if (response.status != 200) co_return std::nullopt;
    // The notification server decodes the icon as it is: a picture claiming
    // a huge size is never handed over.
    std::optional<std::string> icon =
        co_await admitPictureInBackground(std::move(response.bytes), kIconPictureLimits);
    if (!icon) co_return std::nullopt;
    if (!co_await writeCacheFileInBackground(path, std::move(*icon))) {
      co_return std::nullopt;
    }
    co_return path;
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

Future<void> NotificationService::init(ActivationHandler onActivate,
                                       std::optional<std::string> objectsBase) {
  ServiceState& s = state();
  s.onActivate = std::move(onActivate);
  s.objectsBase = objectsBase ? std::move(*objectsBase) : std::string(objectsBaseUrl);
  NotifierThread::instance();
  s.initialised = true;
  co_return;
}

Future<void> NotificationService::show(std::string title, std::optional<std::string> body,
                                       std::optional<std::string> emoji,
                                       std::optional<std::string> payload) {
  if (!state().initialised) co_return;
  const std::optional<std::string> icon =
      co_await _resolveEmojiImage(emoji.value_or(kDefaultEmoji));
  ShowRequest request;
  request.id = notificationId(g_get_real_time() / 1000);
  request.title = std::move(title);
  request.body = body.value_or("");
  request.icon = icon;
  request.payload = std::move(payload);
  co_await NotifierThread::instance().show(std::move(request));
}

Future<void> NotificationService::showNotice(std::string title, std::string body) {
  if (!state().initialised) co_return;
  ShowRequest request;
  request.id = notificationId(g_get_real_time() / 1000);
  request.title = std::move(title);
  request.body = std::move(body);
  // The icon the desktop entry names.
  request.icon = std::string(kApplicationId);
  co_await NotifierThread::instance().show(std::move(request));
}

Future<std::optional<std::string>> NotificationService::_resolveEmojiImage(std::string code) {
  // The code becomes part of a file name and an address.
  if (!isEmojiCode(code)) co_return std::nullopt;
  const std::optional<std::string> directory = privateCacheDirectory();
  if (!directory) co_return std::nullopt;
  std::string path = *directory + "/sorvane_emoji_" + code + ".png";
  if (cacheFileFresh(path, kEmojiFreshness)) co_return path;
  co_return co_await state().emojiInFlight.shared(
      code, [&] { return downloadEmoji(code, std::move(path)); });
}

int NotificationService::notificationId(std::int64_t epochMilliseconds) {
  return static_cast<int>(epochMilliseconds & 0x7fffffff);
}

}  // namespace sorvane
