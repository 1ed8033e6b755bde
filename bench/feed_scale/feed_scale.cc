// Feed scale benchmark: 200 pages of 100 events, fetched one by one through
// EventService::getEvents from an in-process service and appended to a
// RecyclingList of event cards in a real window, as the events feed does.
//
// The yardstick (this machine is shared and noisy) runs interleaved in the
// same window: a second list that always holds 100 rows before each page is
// appended to it, so that its figures are "a page appended at 100 rows"
// throughout. Records are also kept alone (a bare copy of every page), so
// the heap the list itself adds per 1,000 events can be told apart from the
// records'.
//
// Per page: the time of the append call (fetch excluded), the time until the
// next frame has been painted, and the work of that frame (from its layout
// phase to the end of its paint). Then a few events are inserted above the
// view, as a realtime reload of a scrolled feed does, beside the same at 100
// rows in the yardstick. Then the whole list is scrolled through,
// driven by the frame clock (a fixed step per frame), in segments that
// alternate with scrolling the yardstick list.
//
// Usage: feed_scale [STEP_PAGES]   (inside a desktop session; see run)
#include <gdk/gdk.h>
#include <gdkmm/frameclock.h>
#include <gdkmm/general.h>
#include <gdkmm/pixbuf.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/future.h"
#include "models/event_model.h"
#include "screens/events/event_card.h"
#include "services/event_service.h"
#include "services/session.h"
#include "support/test_http_server.h"
#include "ui/recycling_list.h"
#include "utils/markdown_preview.h"
#include "widgets/sv_emoji_image.h"

namespace {

using sorvane::EventModel;
using sorvane::Future;
using sorvane::Json;
using sorvane::RecyclingList;

constexpr int kPages = 200;
constexpr int kPageSize = sorvane::EventService::kPageSize;
constexpr int kYardstickRows = 100;
constexpr int kScrollSegment = 100;  // frames per segment
constexpr int kWaitLimitMs = 60000;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "feed_scale: %s\n", what.c_str());
  std::exit(1);
}

double nowMs() {
  return std::chrono::duration<double, std::milli>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

template <typename Predicate>
void iterateUntil(Predicate done, const char* what) {
  bool expired = false;
  const guint timer = g_timeout_add(
      kWaitLimitMs,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &expired);
  while (!done() && !expired) g_main_context_iteration(nullptr, TRUE);
  if (expired) fail(std::string("timed out waiting for ") + what);
  g_source_remove(timer);
}

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

long heapBytes() { return static_cast<long>(mallinfo2().uordblks); }

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(std::ceil(p * static_cast<double>(values.size())));
  return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

class BenchSession : public sorvane::Session {
 public:
  Future<std::optional<std::string>> getToken() override {
    return Future<std::optional<std::string>>::ready(std::string("bench-token"));
  }
  Future<void> logout() override { return Future<void>::ready(); }
};

// 20,000 events made from the dev service's seeded ones, newest first, each
// page the service's answer as sent.
std::vector<std::string> makePages() {
  std::ifstream file(SORVANE_SOURCE_DIR "/tools/devserver/data/events.json");
  if (!file) fail("cannot read the dev service's events");
  const Json data = Json::parse(file);
  std::vector<Json> seeds;
  for (const auto& [project, events] : data.at("projects").items()) {
    for (const auto& event : events) seeds.push_back(event);
  }
  if (seeds.empty()) fail("no seeded events");
  std::vector<std::string> pages;
  GDateTime* anchor = g_date_time_new_from_iso8601("2025-06-02T09:30:00Z", nullptr);
  for (int page = 0; page < kPages; ++page) {
    Json events = Json::array();
    for (int i = 0; i < kPageSize; ++i) {
      const int n = page * kPageSize + i;
      Json event = seeds[static_cast<std::size_t>(n) % seeds.size()];
      event["id"] = "evt_" + std::to_string(1000000 + n);
      GDateTime* at = g_date_time_add_seconds(anchor, -97.0 * n);
      gchar* ts = g_date_time_format_iso8601(at);
      event["ts"] = ts;
      g_free(ts);
      g_date_time_unref(at);
      events.push_back(std::move(event));
    }
    pages.push_back(Json{{"events", std::move(events)}, {"has_more", page + 1 < kPages}}.dump());
  }
  g_date_time_unref(anchor);
  return pages;
}

// The feed's delegate over `records`; the one place that knows the card.
RecyclingList::Delegate eventCardRows(const std::deque<EventModel>& records) {
  return {
      .createRow = [] { return Gtk::make_managed<sorvane::EventCard>(); },
      .bindRow =
          [&records](Gtk::Widget& row, std::size_t index) {
            static_cast<sorvane::EventCard&>(row).bind(records[index], false);
          },
      .rowHeight = [&records](std::size_t index,
                              int) { return sorvane::EventCard::heightFor(records[index]); },
      .accessibleText =
          [&records](std::size_t index) {
            return sorvane::EventCard::accessibleText(records[index]);
          },
      .activate = [](std::size_t) {},
  };
}

// Frame clock timestamps of the window: when each frame's layout began and
// its paint ended.
class FrameWatch {
 public:
  explicit FrameWatch(Gtk::Window& window) {
    clock_ = window.get_frame_clock()->gobj();
    layout_ = g_signal_connect(clock_, "layout", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                 auto* watch = static_cast<FrameWatch*>(self);
                                 if (!watch->inFrame_) watch->layoutAt_ = nowMs();
                                 watch->inFrame_ = true;
                               }),
                               this);
    paint_ = g_signal_connect(clock_, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer self) {
                                auto* watch = static_cast<FrameWatch*>(self);
                                watch->paintedAt_ = nowMs();
                                if (!watch->inFrame_) watch->layoutAt_ = watch->paintedAt_;
                                watch->inFrame_ = false;
                                ++watch->frames_;
                              }),
                              this);
  }
  ~FrameWatch() {
    g_signal_handler_disconnect(clock_, layout_);
    g_signal_handler_disconnect(clock_, paint_);
  }
  FrameWatch(const FrameWatch&) = delete;
  FrameWatch& operator=(const FrameWatch&) = delete;

  [[nodiscard]] long frames() const { return frames_; }
  [[nodiscard]] double paintedAt() const { return paintedAt_; }
  // Layout to end of paint of the last frame.
  [[nodiscard]] double lastWork() const { return paintedAt_ - layoutAt_; }

 private:
  GdkFrameClock* clock_;
  gulong layout_ = 0;
  gulong paint_ = 0;
  bool inFrame_ = false;
  double layoutAt_ = 0;
  double paintedAt_ = 0;
  long frames_ = 0;
};

struct AppendSample {
  double callMs = 0;     // appendRows and the records' insert
  double latencyMs = 0;  // from the append until the next frame is painted
  double frameMs = 0;    // that frame's layout and paint
};

struct Checkpoint {
  int events = 0;
  long rssKiB = 0;
  long heapKiB = 0;
  std::size_t rowWidgets = 0;
};

// A 128-pixel square WebP, the size of the object store's emoji pictures.
std::string webpPicture() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 128);
  gdk_pixbuf_fill(pixbuf, 0xF5B800FF);
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "webp", nullptr, nullptr)) {
    fail("cannot encode a WebP picture");
  }
  std::string bytes(buffer, size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return bytes;
}

class Bench {
 public:
  Bench()
      : pages_(makePages()),
        feed_(eventCardRows(feedRecords_)),
        yardstick_(eventCardRows(yardRecords_)),
        events_(std::make_shared<BenchSession>(), server_.apiBaseUrl()),
        columns_(Gtk::ORIENTATION_HORIZONTAL, 0) {
    server_.setHandler([this](const sorvane::testing::RecordedRequest& request) {
      // The cards' emoji pictures, as the object store serves them.
      if (request.target.starts_with("/objects/emojis/")) {
        return sorvane::testing::Reply{200, emojiPicture_, "image/webp"};
      }
      const auto at = request.target.find("page=");
      const int page = at == std::string::npos ? 1 : std::atoi(request.target.c_str() + at + 5);
      if (page < 1 || page > kPages) return sorvane::testing::Reply{404, "{}"};
      return sorvane::testing::Reply{200, pages_[static_cast<std::size_t>(page - 1)]};
    });
    for (RecyclingList* list : {&feed_, &yardstick_}) {
      list->setSpacing(12);
      list->setPadding({16, 24, 16, 24});
      list->set_size_request(500, -1);
      columns_.pack_start(*list, Gtk::PACK_EXPAND_WIDGET);
    }
    columns_.set_homogeneous(true);
    window_.set_default_size(1000, 800);
    window_.add(columns_);
    window_.show_all();
    iterateUntil([&] { return window_.get_mapped(); }, "the window");
    watch_ = std::make_unique<FrameWatch>(window_);
    nextFrame();
  }

  void run() {
    std::vector<AppendSample> feedSamples;
    std::vector<AppendSample> yardSamples;
    std::vector<Checkpoint> checkpoints;
    long bareHeap = 0;
    long feedHeap = 0;
    const long startRss = residentKiB();
    for (int page = 1; page <= kPages; ++page) {
      sorvane::EventsPage fetched = fetch(page);
      // The records alone.
      long before = heapBytes();
      bareRecords_.insert(bareRecords_.end(), fetched.events.begin(), fetched.events.end());
      bareHeap += heapBytes() - before;

      // Alternate which list goes first, so neither always follows the other.
      const auto yard = [&] { yardSamples.push_back(appendToYardstick(fetched.events)); };
      if (page % 2 == 0) yard();
      before = heapBytes();
      feedSamples.push_back(appendTo(feed_, feedRecords_, fetched.events));
      feedHeap += heapBytes() - before;
      if (page % 2 == 1) yard();

      const int events = page * kPageSize;
      if (events == 100 || events == 1000 || events == 10000 || events == 20000) {
        checkpoints.push_back({events, residentKiB(), heapBytes() / 1024, feed_.rowWidgetCount()});
      }
    }
    report(feedSamples, yardSamples, checkpoints, startRss, bareHeap, feedHeap);
  }

  // A realtime reload while the user is scrolled down: a few new events
  // inserted above the view, at 20,000 rows in the feed and at 100 in the
  // yardstick, in alternating order. The records' own insert is
  // timed apart from the list's.
  void insertAbove() {
    constexpr int kRounds = 40;
    constexpr std::size_t kNew = 5;
    std::vector<double> feedRecords, feedCall, feedFrame, yardRecords, yardCall, yardFrame;
    const std::vector<EventModel> newest(bareRecords_.begin(),
                                         bareRecords_.begin() + static_cast<std::ptrdiff_t>(kNew));
    // Put back afterwards, so that the scrolling measures the same lists.
    const std::deque<EventModel> yardBefore = yardRecords_;
    feed_.get_vadjustment()->set_value(feed_.get_vadjustment()->get_upper() / 2);
    nextFrame();
    const auto insert = [&](RecyclingList& list, std::deque<EventModel>& records,
                            std::vector<double>& recordsMs, std::vector<double>& callMs,
                            std::vector<double>& frameMs) {
      const long frames = watch_->frames();
      const double start = nowMs();
      records.insert(records.begin(), newest.begin(), newest.end());
      const double inserted = nowMs();
      list.insertRows(0, kNew);
      recordsMs.push_back(inserted - start);
      callMs.push_back(nowMs() - inserted);
      window_.queue_draw();
      iterateUntil([&] { return watch_->frames() > frames; }, "the frame after an insert");
      frameMs.push_back(watch_->lastWork());
    };
    const auto yard = [&] {
      yardRecords_.resize(kYardstickRows);
      yardstick_.reset(kYardstickRows, false);
      yardstick_.get_vadjustment()->set_value(yardstick_.get_vadjustment()->get_upper() / 2);
      nextFrame();
      insert(yardstick_, yardRecords_, yardRecords, yardCall, yardFrame);
    };
    for (int round = 0; round < kRounds; ++round) {
      if (round % 2 == 0) yard();
      insert(feed_, feedRecords_, feedRecords, feedCall, feedFrame);
      if (round % 2 == 1) yard();
    }
    std::printf("\nInserting %zu events above the view, %d times (medians)\n", kNew, kRounds);
    std::printf("%-34s %10s %10s %10s\n", "", "feed", "yardstick", "ratio");
    std::printf("%-34s %10.3f %10.3f %10.2f\n", "records' insert ms", median(feedRecords),
                median(yardRecords), median(feedRecords) / median(yardRecords));
    std::printf("%-34s %10.3f %10.3f %10.2f\n", "list insertRows call ms", median(feedCall),
                median(yardCall), median(feedCall) / median(yardCall));
    std::printf("%-34s %10.2f %10.2f %10.2f\n", "frame work ms", median(feedFrame),
                median(yardFrame), median(feedFrame) / median(yardFrame));
    std::printf("rows: feed %zu, yardstick %zu; row widgets: feed %zu, yardstick %zu\n",
                feed_.rowCount(), yardstick_.rowCount(), feed_.rowWidgetCount(),
                yardstick_.rowWidgetCount());
    feedRecords_.erase(feedRecords_.begin(),
                       feedRecords_.begin() + static_cast<std::ptrdiff_t>(kNew * kRounds));
    feed_.reset(feedRecords_.size(), false);
    yardRecords_ = yardBefore;
    yardstick_.reset(yardRecords_.size(), false);
    nextFrame();
  }

  void scroll(double stepPages) {
    // Segments alternate: the 20,000-row feed from top to bottom, the
    // 200-row yardstick back and forth over its length.
    std::vector<double> feedWork;
    std::vector<double> yardWork;
    std::vector<double> feedInterval;
    std::vector<double> yardInterval;
    feed_.get_vadjustment()->set_value(0);
    yardstick_.get_vadjustment()->set_value(0);
    nextFrame();
    const double start = nowMs();
    bool yardDown = true;
    while (true) {
      const bool more = scrollSegment(feed_, stepPages, feedWork, feedInterval, nullptr);
      scrollSegment(yardstick_, stepPages, yardWork, yardInterval, &yardDown);
      if (!more) break;
    }
    const double took = nowMs() - start;
    std::printf(
        "\nScrolling through the whole feed at %.2f pages per frame (%zu frames, %.1f s "
        "with the yardstick's)\n",
        stepPages, feedWork.size(), took / 1000);
    std::printf("%-34s %10s %10s %10s %12s\n", "", "median ms", "p95 ms", "max ms", "interval ms");
    std::printf("%-34s %10.2f %10.2f %10.2f %12.2f\n", "feed frame (20,000 rows)", median(feedWork),
                percentile(feedWork, 0.95), percentile(feedWork, 1.0), median(feedInterval));
    std::printf("%-34s %10.2f %10.2f %10.2f %12.2f\n", "yardstick frame (200 rows)",
                median(yardWork), percentile(yardWork, 0.95), percentile(yardWork, 1.0),
                median(yardInterval));
    std::printf("%-34s %10.2f %10.2f\n", "ratio feed / yardstick",
                median(feedWork) / median(yardWork),
                percentile(feedWork, 0.95) / percentile(yardWork, 0.95));
    std::printf("row widgets after scrolling: feed %zu, yardstick %zu\n", feed_.rowWidgetCount(),
                yardstick_.rowWidgetCount());
  }

 private:
  sorvane::EventsPage fetch(int page) {
    Future<sorvane::EventsPage> pending = events_.getEvents("", page);
    iterateUntil([&] { return pending.isReady(); }, "a page");
    sorvane::EventsPage fetched = pending.get();
    if (fetched.events.size() != static_cast<std::size_t>(kPageSize)) fail("a short page");
    return fetched;
  }

  // Waits until a frame has been painted after now.
  void nextFrame() {
    const long frames = watch_->frames();
    window_.queue_draw();
    iterateUntil([&] { return watch_->frames() > frames; }, "a frame");
  }

  AppendSample appendTo(RecyclingList& list, std::deque<EventModel>& records,
                        const std::vector<EventModel>& page) {
    AppendSample sample;
    const long frames = watch_->frames();
    const double start = nowMs();
    records.insert(records.end(), page.begin(), page.end());
    list.appendRows(page.size());
    sample.callMs = nowMs() - start;
    // Something on screen changes with every append (the scroll bar's
    // range), but the overlay scroll bar may be hidden: ask for the frame.
    window_.queue_draw();
    iterateUntil([&] { return watch_->frames() > frames; }, "the frame after an append");
    sample.latencyMs = watch_->paintedAt() - start;
    sample.frameMs = watch_->lastWork();
    return sample;
  }

  AppendSample appendToYardstick(const std::vector<EventModel>& page) {
    if (yardRecords_.empty()) {
      yardRecords_.assign(page.begin(), page.end());
      yardstick_.appendRows(page.size());
    } else {
      yardRecords_.resize(kYardstickRows);
      yardstick_.reset(kYardstickRows, true);
    }
    nextFrame();
    return appendTo(yardstick_, yardRecords_, page);
  }

  bool scrollSegment(RecyclingList& list, double stepPages, std::vector<double>& work,
                     std::vector<double>& interval, bool* bounceDown) {
    const auto adjustment = list.get_vadjustment();
    const double step = adjustment->get_page_size() * stepPages;
    int frames = 0;
    bool more = true;
    double lastPaint = watch_->paintedAt();
    double tickAt = 0;
    long paintedFrames = watch_->frames();
    const guint tick = list.add_tick_callback([&](const Glib::RefPtr<Gdk::FrameClock>&) {
      const double end = adjustment->get_upper() - adjustment->get_page_size();
      double next = adjustment->get_value() + (bounceDown == nullptr || *bounceDown ? step : -step);
      if (bounceDown != nullptr && (next > end || next < 0)) {
        *bounceDown = !*bounceDown;
        next = std::clamp(next, 0.0, end);
      }
      if (bounceDown == nullptr && adjustment->get_value() >= end) {
        more = false;
        return false;
      }
      tickAt = nowMs();
      adjustment->set_value(std::min(next, end));
      return true;
    });
    while (more && frames < kScrollSegment) {
      iterateUntil([&] { return watch_->frames() > paintedFrames || !more; }, "a scroll frame");
      if (watch_->frames() > paintedFrames && tickAt > 0) {
        work.push_back(watch_->paintedAt() - tickAt);
        interval.push_back(watch_->paintedAt() - lastPaint);
        ++frames;
      }
      paintedFrames = watch_->frames();
      lastPaint = watch_->paintedAt();
      tickAt = 0;
    }
    list.remove_tick_callback(tick);
    return more;
  }

  void report(const std::vector<AppendSample>& feed, const std::vector<AppendSample>& yard,
              const std::vector<Checkpoint>& checkpoints, long startRss, long bareHeap,
              long feedHeap) {
    std::printf(
        "Appending %d pages of %d events (fetch excluded); medians of 5 pages ending at "
        "each count\n",
        kPages, kPageSize);
    std::printf("%-9s %24s %24s %24s\n", "", "append call ms", "until painted ms", "frame work ms");
    std::printf("%-9s %8s %7s %7s %8s %7s %7s %8s %7s %7s\n", "events", "feed", "yard", "ratio",
                "feed", "yard", "ratio", "feed", "yard", "ratio");
    for (const int events : {600, 1000, 10000, 20000}) {
      // Pages 2–6 stand for "at 100": the first page makes the widgets.
      const int last = events / kPageSize;
      std::vector<double> fc, yc, fl, yl, ff, yf;
      for (int page = last - 4; page <= last; ++page) {
        const auto& f = feed[static_cast<std::size_t>(page - 1)];
        const auto& y = yard[static_cast<std::size_t>(page - 1)];
        fc.push_back(f.callMs), yc.push_back(y.callMs);
        fl.push_back(f.latencyMs), yl.push_back(y.latencyMs);
        ff.push_back(f.frameMs), yf.push_back(y.frameMs);
      }
      std::printf("%-9d %8.3f %7.3f %7.2f %8.2f %7.2f %7.2f %8.2f %7.2f %7.2f\n", events,
                  median(fc), median(yc), median(fc) / median(yc), median(fl), median(yl),
                  median(fl) / median(yl), median(ff), median(yf), median(ff) / median(yf));
    }
    std::printf("first page (makes the row widgets): call %.2f ms, painted after %.2f ms\n",
                feed.front().callMs, feed.front().latencyMs);

    std::printf("\n%-9s %10s %10s %12s\n", "events", "RSS KiB", "heap KiB", "row widgets");
    for (const auto& c : checkpoints) {
      std::printf("%-9d %10ld %10ld %12zu\n", c.events, c.rssKiB, c.heapKiB, c.rowWidgets);
    }
    std::printf("RSS grew by %ld KiB over the run (records alone, feed records and lists)\n",
                residentKiB() - startRss);
    const double perThousand = 1000.0 / (kPages * kPageSize) / 1024.0;
    std::printf(
        "heap per 1,000 events: records alone %.1f KiB; feed (records and list) %.1f KiB; "
        "beyond the records %.1f KiB\n",
        static_cast<double>(bareHeap) * perThousand, static_cast<double>(feedHeap) * perThousand,
        static_cast<double>(feedHeap - bareHeap) * perThousand);
  }

  std::vector<std::string> pages_;
  std::string emojiPicture_ = webpPicture();
  sorvane::testing::TestHttpServer server_;
  sorvane::detail::ScopedEmojiObjectsBase emojis_{server_.baseUrl() + "/objects"};
  std::vector<EventModel> bareRecords_;
  // Deques, as the feed keeps its events.
  std::deque<EventModel> feedRecords_;
  std::deque<EventModel> yardRecords_;
  RecyclingList feed_;
  RecyclingList yardstick_;
  sorvane::EventService events_;
  Gtk::Window window_;
  Gtk::Box columns_;
  std::unique_ptr<FrameWatch> watch_;
};

}  // namespace

int main(int argc, char** argv) {
  const double stepPages = argc > 1 ? std::max(0.05, std::atof(argv[1])) : 1.0;
  if (!gtk_init_check(&argc, &argv)) fail("no display");
  Gtk::Main::init_gtkmm_internals();
  {
    Bench bench;
    bench.run();
    bench.insertAbove();
    bench.scroll(stepPages);
    std::fflush(stdout);
    // The lists are inside the window; let the window go first.
  }
  return 0;
}
