// The dashboard's web-drawn widgets in real WebKitGTK: the script bridge, the
// pages with awkward data, chart failures, process sharing and recovery, and
// the full-screen map's script calls.
#include <dirent.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/adjustment.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../integration/services/service_test_support.h"
#include "engine/facility_registry.h"
#include "l10n/app_localizations.h"
#include "models/chart_page_data.h"
#include "platform.h"
#include "services/chart_service.h"
#include "support/input_events.h"
#include "support/main_loop.h"
#include "support/recording_url_launcher.h"
#include "support/test_http_server.h"
#include "support/widget_tree.h"
#include "ui/navigator.h"
#include "ui/view_context.h"
#include "widgets/chart_webview_widget.h"
#include "widgets/dashboard_webview_widget.h"
#include "widgets/passthrough_scroll_webview.h"
#include "widgets/sv_webview.h"
#include "widgets/webview_utils.h"
#include "widgets/world_map_fullscreen.h"

namespace sorvane {
namespace {

using testing::iterateUntil;
using testing::Reply;
using testing::runUntilComplete;
using testing::TestHttpServer;

// Text that breaks naive embedding in a script call.
const std::string kAwkward = "O'Brien \\ back\u2028line";

// The web processes below this one (through the sandbox's launcher).
std::set<int> webProcesses() {
  std::set<int> found;
  // Starting from this process alone keeps web processes of other programs on the machine out of
  // the result, since a process counts only once its parent is in this set.
  std::set<int> ancestors{getpid()};
  // Children are listed after parents often enough; go round until stable.
  for (bool grew = true; grew;) {
    // Each pass over /proc adds the processes whose parent is already known. A pass that adds none
    // ends the loop, and since the set only grows, a child listed before its parent is picked up
    // one pass later.
    grew = false;
    DIR* proc = opendir("/proc");
    while (dirent* entry = readdir(proc)) {
      const int pid = atoi(entry->d_name);
      // atoi gives 0 for entries that are not processes, such as "self" or "meminfo", so they drop
      // out here together with the processes already taken.
      if (pid <= 0 || ancestors.contains(pid)) continue;
      // A process can end between the listing and this read. The text is then empty, no bracket is
      // found below and the entry is skipped.
      std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
      std::string text((std::istreambuf_iterator<char>(stat)), {});
      // The process name stands in brackets and may itself hold spaces or brackets, so the fields
      // are counted from the last closing one.
      const auto close = text.rfind(')');
      if (close == std::string::npos) continue;
      // After the bracket and a space come the state and the parent's id: "42 (WebKitWebProces) S
      // 17 ..." gives state S and parent 17.
      std::istringstream rest(text.substr(close + 2));
      char state = 0;
      int parent = 0;
      rest >> state >> parent;
      if (!ancestors.contains(parent)) continue;
      ancestors.insert(pid);
      grew = true;
      // The kernel keeps 15 characters of a process name, so WebKitWebProcess is listed without
      // its last letter. Matching the full name would find nothing.
      if (text.find("(WebKitWebProces") != std::string::npos) found.insert(pid);
    }
    closedir(proc);
  }
  return found;
}

// Gives each test a shown window with a navigator, an empty page box inside it, a local HTTP
// server and a dashboard scroll position. Widgets made in a test body go out of scope before these
// members do, so they may hold pointers to the context and the adjustment.
class WebWidgetsTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite: the web view facility is registered a single time, and each
  // test's SetUp takes the factory from the same registry.
  static void SetUpTestSuite() {
    registry = new engine::FacilityRegistry(nullptr);
    facilities::registerWebView(*registry->registrarFor(facilities::kWebViewName));
  }

  // Runs before each test body, so the platform, the texts and the window are in place before the
  // first widget is built from the context.
  void SetUp() override {
    launcher = std::make_shared<testing::RecordingUrlLauncher>();
    Platform p;
    p.assetsPath = SORVANE_TEST_ASSETS_DIR;
    p.webViews = registry->get<facilities::WebViewFactory>(facilities::kWebViewName);
    p.urlLauncher = launcher;
    setPlatform(std::move(p));
    // French on purpose: the full-screen map test expects the locale "fr" in the script call,
    // which an English default would not show.
    localizations = lookupAppLocalizations(Locale::parse("fr_FR.UTF-8"));
    // The context gets a bare pointer; the fixture keeps the ownership, so localizations must
    // outlive whatever uses the context.
    context.localizations = localizations.get();
    context.navigator = &navigator;
    window.set_default_size(600, 400);
    window.add(navigator.widget());
    navigator.setPage(page);
    window.show_all();
  }

  // Each call makes a new service with its own session, pointed at this test's server. What a
  // chart receives is decided by the server's replyWith, which has to be called before the chart
  // is built if the reply matters from the start.
  std::shared_ptr<ChartService> chartService() {
    return std::make_shared<ChartService>(std::make_shared<testing::TestSession>(),
                                          server.apiBaseUrl());
  }

  // Shows `widget` as the window's page, laid out at the window's size.
  void show(Gtk::Widget& widget) {
    // Expand and fill give a single widget the whole page. Widgets shown together share the
    // height, so tests that measure a drawing show one at a time.
    page.pack_start(widget, true, true);
    widget.show();
  }

  // Reads the text alternative the page writes beside its drawing. The result is still JSON,
  // quotes included, so callers parse it before comparing.
  static std::string altText(SvWebViewController& controller) {
    return runUntilComplete(
        controller.evaluateJavaScript("document.getElementById('sv-alt').textContent"));
  }

  static inline engine::FacilityRegistry* registry = nullptr;
  std::shared_ptr<testing::RecordingUrlLauncher> launcher;
  std::unique_ptr<AppLocalizations> localizations;
  TestHttpServer server;
  Navigator navigator;
  ViewContext context;
  Gtk::Window window;
  Gtk::Box page{Gtk::ORIENTATION_VERTICAL};
  // Runs from 0 to 1000 with a page of 200, so the value can reach 800 at most. The scroll tests
  // use 0 and 800 as the two ends.
  Glib::RefPtr<Gtk::Adjustment> adjustment = Gtk::Adjustment::create(0, 0, 1000, 10, 100, 200);
};

// The escaped text is meant to stand between single quotes in a script. Reading that literal must
// give the JSON back unchanged, which is why both the backslash and the single quote need a
// backslash of their own.
TEST(EscapeJsonForJs, EscapesWhatEndsAQuotedScriptString) {
  const struct {
    std::string json;
    std::string escaped;
  } cases[] = {
      {R"({"name":"it's"})", R"({"name":"it\'s"})"},
      // The backslash is doubled first, so the page still reads \" as before.
      {R"({"q":"say \"hi\""})", R"({"q":"say \\"hi\\""})"},
      {R"(["a\\'b"])", R"(["a\\\\\'b"])"},
      {"[\"a\u2028b\u2029c\"]", R"(["a\u2028b\u2029c"])"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(escapeJsonForJs(c.json), c.escaped) << c.json;
}

// Whole numbers gain ".0", others use the fewest digits that read back as the same double, and a
// number written with an exponent gets no fraction added. The map's script calls are compared as
// text further down and rely on this form.
TEST(FormatScriptNumber, WritesTheShortestFormKeepingAFraction) {
  const struct {
    double value;
    const char* text;
  } cases[] = {{2.0, "2.0"},   {2.0 / 3.0, "0.6666666666666666"},
               {1.5, "1.5"},   {-12.0, "-12.0"},
               {1.25, "1.25"}, {0.0, "0.0"},
               {1e21, "1e+21"}};
  for (const auto& c : cases) EXPECT_EQ(formatScriptNumber(c.value), c.text) << c.value;
}

TEST_F(WebWidgetsTest, TheScrollChannelMovesTheDashboardOnlyWhereItCan) {
  auto controller = runUntilComplete(SvWebViewController::create());
  // The channel is set up before the page loads, so SvScroll is there for the first script that
  // posts to it.
  setupWebViewScrollPassthrough(*controller, adjustment);
  runUntilComplete(controller->loadHtmlString("<p>page</p>"));
  const struct {
    double from;
    const char* message;
    double to;
  } cases[] = {
      {0, "-120", 0},      // already at the top
      {800, "120", 800},   // already at the bottom (1000 - page 200)
      {400, "-120", 280},  // in between: by exactly the delta
      {50, "-120", 0},     // clamped at the top
      {400, "not a number", 400},
      {400, "", 400},
  };
  // The cases share one controller and one adjustment; setting the value at the start of each
  // keeps them independent. From 50, a delta of -120 would give -70 and stops at 0.
  for (const auto& c : cases) {
    adjustment->set_value(c.from);
    runUntilComplete(
        controller->runJavaScript(std::string("SvScroll.postMessage('") + c.message + "')"));
    // A round trip: the message was handled before the answer comes.
    runUntilComplete(controller->evaluateJavaScript("1"));
    // Where the value should stay as it was, this holds at once, so it proves something only
    // because the round trip above has already let the message take effect.
    ASSERT_TRUE(iterateUntil([&] { return adjustment->get_value() == c.to; }))
        << c.from << " by " << c.message << " gave " << adjustment->get_value();
  }
}

TEST_F(WebWidgetsTest, TheWheelOverACardScrollsTheDashboardAndAtItsEndsReachesTheCard) {
  // A card that takes every wheel event it gets, as a web view does.
  auto* card = Gtk::manage(new Gtk::EventBox());
  card->set_size_request(200, 100);
  card->add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
  int cardWheels = 0;
  // Returning true ends the event at the card, so a wheel that reaches it is counted here and goes
  // no further.
  card->signal_scroll_event().connect([&](GdkEventScroll*) {
    ++cardWheels;
    return true;
  });
  // The region wraps the card and sits in front of it for wheel events: it moves the adjustment
  // while there is room and lets the event through at either end.
  PassthroughScrollRegion region(*card, adjustment);
  show(region);
  // The events below are aimed at the card's own GDK window, which exists only once the card is
  // realized.
  ASSERT_TRUE(testing::waitForPaintedFrame(window));
  auto wheel = [&](double dy) {
    GdkEvent* event = gdk_event_new(GDK_SCROLL);
    // gdk_event_free drops a reference to the event's window, so the event must own one. Without
    // the extra reference the card's window would be released too early.
    event->scroll.window = GDK_WINDOW(g_object_ref(card->get_window()->gobj()));
    event->scroll.send_event = TRUE;
    event->scroll.direction = GDK_SCROLL_SMOOTH;
    event->scroll.delta_y = dy;
    event->scroll.x = 10;
    event->scroll.y = 10;
    // A real event names the pointer it came from, and GTK looks it up while delivering, so the
    // made-up one is given the seat's pointer.
    gdk_event_set_device(event, gdk_seat_get_pointer(testing::defaultSeat()));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  // Taken from the region's own rule instead of a fixed number, so the test checks that one wheel
  // step is applied once, whatever its size is.
  const double step = PassthroughScrollRegion::wheelDelta(adjustment, 1.0);
  adjustment->set_value(400);
  wheel(1.0);
  EXPECT_DOUBLE_EQ(adjustment->get_value(), 400 + step);
  EXPECT_EQ(cardWheels, 0);
  adjustment->set_value(0);
  wheel(-1.0);  // at the top: the card's
  EXPECT_EQ(adjustment->get_value(), 0);
  EXPECT_EQ(cardWheels, 1);
  adjustment->set_value(800);
  wheel(1.0);  // at the bottom: the card's
  EXPECT_EQ(adjustment->get_value(), 800);
  EXPECT_EQ(cardWheels, 2);
}

TEST_F(WebWidgetsTest, TheWheelBlockerRegistersOnceAndHandsTheDeltaOver) {
  auto controller = runUntilComplete(SvWebViewController::create());
  std::vector<std::string> deltas;
  // A plain recorder takes the place of the dashboard's handler, so the test sees the raw text the
  // page sends.
  controller->addJavaScriptChannel(kScrollChannel,
                                   [&](const std::string& text) { deltas.push_back(text); });
  runUntilComplete(controller->loadHtmlString("<p style='height:5000px'>tall</p>"));
  // Injected twice on purpose: a second listener would report the same wheel event again and
  // deltas would hold two entries.
  runUntilComplete(injectWebViewScrollBlocker(controller));
  runUntilComplete(injectWebViewScrollBlocker(controller));
  // The event bubbles so that a listener above the body sees it too, and it is cancelable so that
  // a listener may stop the page's own scrolling.
  runUntilComplete(controller->runJavaScript(
      "document.body.dispatchEvent(new WheelEvent('wheel', {deltaY: 53, bubbles: true, "
      "cancelable: true}))"));
  runUntilComplete(controller->evaluateJavaScript("1"));
  ASSERT_TRUE(iterateUntil([&] { return !deltas.empty(); }));
  // The wait above ends with the first message. One more round trip gives a second, unwanted one
  // time to arrive before the exact comparison.
  runUntilComplete(controller->evaluateJavaScript("1"));
  EXPECT_EQ(deltas, std::vector<std::string>{"53"});
  // The value comes back as JSON, hence the inner quotes. Both the root and the body must be
  // hidden, because either could otherwise scroll the tall page.
  EXPECT_EQ(runUntilComplete(controller->evaluateJavaScript(
                "getComputedStyle(document.documentElement).overflow + ' ' + "
                "getComputedStyle(document.body).overflow")),
            R"("hidden hidden")");
}

TEST_F(WebWidgetsTest, AnyMapTapMessageTapsOnce) {
  auto controller = runUntilComplete(SvWebViewController::create());
  int taps = 0;
  // The callback takes no argument: what the page posts is ignored, and even an empty message
  // counts as a tap.
  setupWorldMapTapChannel(*controller, [&] { ++taps; });
  runUntilComplete(controller->loadHtmlString("<p>map</p>"));
  runUntilComplete(controller->runJavaScript("SvMapTap.postMessage('')"));
  ASSERT_TRUE(iterateUntil([&] { return taps == 1; }));
  runUntilComplete(controller->runJavaScript("SvMapTap.postMessage('region FR')"));
  ASSERT_TRUE(iterateUntil([&] { return taps == 2; }));
  // Removal goes through the web view and is awaited, so the check that follows sees the finished
  // state.
  runUntilComplete(teardownWorldMapTapChannel(*controller));
  EXPECT_FALSE(controller->hasJavaScriptChannel(kMapTapChannel));
}

TEST_F(WebWidgetsTest, BuiltInPagesDrawAwkwardTextAndRedrawOnNewData) {
  const Json rows = Json::parse(R"([
      {"date": "2024-05-27", "count": 3, "country_code": "FR", "users": 12, "online": 2}])");
  // Only the copy carries the awkward country name, added to a row that has what all three kinds
  // of page need: a date and count, a country code and user numbers.
  Json awkward = rows;
  awkward[0]["country"] = kAwkward;
  auto group = std::make_shared<WebProcessGroup>();
  std::vector<std::unique_ptr<DashboardWebViewWidget>> widgets;
  for (auto kind : {DashboardWebViewKind::events7d, DashboardWebViewKind::topCountries,
                    DashboardWebViewKind::worldMap}) {
    widgets.push_back(std::make_unique<DashboardWebViewWidget>(
        context, kind, Json{{"rows", awkward}}, adjustment, nullptr, group));
    show(*widgets.back());
  }
  // The widgets load side by side, so each is waited for on its own. A count above 1 would mean
  // the same data was drawn twice during start-up.
  for (auto& widget : widgets) {
    ASSERT_TRUE(iterateUntil([&] { return widget->renderCount() == 1; }));
    const std::string alt = Json::parse(altText(*widget->controller())).get<std::string>();
    // The world map names countries itself and the 7-day chart days; the
    // top countries show the text.
    const std::string shown = widget->kind() == DashboardWebViewKind::worldMap   ? "12"
                              : widget->kind() == DashboardWebViewKind::events7d ? "27"
                                                                                 : kAwkward;
    EXPECT_NE(alt.find(shown), std::string::npos) << alt;
  }
  // A rebuild with the same rows still redraws.
  widgets[1]->setData(Json{{"rows", Json::parse(R"([{"country": "Ghana", "users": 7}])")}});
  // The count rises within setData itself, with no turn of the main loop between. The text is read
  // by a later script, which the page answers after the draw.
  EXPECT_EQ(widgets[1]->renderCount(), 2);
  EXPECT_EQ(Json::parse(altText(*widgets[1]->controller())).get<std::string>(), "Ghana: 7");
  // Three pages, one web process; a card without onMapTap has no tap channel.
  EXPECT_EQ(group->size(), 3U);
  EXPECT_FALSE(widgets[2]->controller()->hasJavaScriptChannel(kMapTapChannel));
}

// What the page drew: the labels it was given and the drawn size of each
// bar or point of the first series, and the room it has to plot in.
struct Drawn {
  std::vector<std::string> labels;
  // An element without a height, such as an arc of a round chart, is recorded as 0, so the heights
  // mean something for bar charts only.
  std::vector<double> heights;
  std::size_t series = 0;
  // The legend's entries, when it has one, and the first one's text.
  std::size_t legendEntries = 0;
  std::string firstEntry;
  double areaWidth = 0;
  double areaHeight = 0;
  // The whole chart, with axes and legend, in the same units as the area above; tests compare the
  // two to see how much room the plot keeps.
  double width = 0;
  double height = 0;
};

// Asks Chart.js itself what it laid out, after the page has drawn. The script packs the answer
// with JSON.stringify so that one string carries all the fields.
Drawn drawn(SvWebViewController& controller) {
  // The script's value comes back as JSON: a string holding the JSON text.
  const std::string text = runUntilComplete(controller.evaluateJavaScript(R"((function () {
      var c = Chart.getChart('sv-chart');
      var bars = c.getDatasetMeta(0).data.map(function (b) { return b.height || 0; });
      var legend = (c.legend && c.legend.legendItems) || [];
      return JSON.stringify({labels: c.data.labels, heights: bars, series: c.data.datasets.length,
                             entries: legend.length, first: legend.length ? String(legend[0].text || '') : '',
                             aw: c.chartArea.width, ah: c.chartArea.height,
                             w: c.width, h: c.height});
    })())"));
  const Json outer = Json::parse(text);
  // If the page answers with something else, such as null after a script error, the test is marked
  // failed and gets an empty result instead of an exception from the string conversion.
  if (!outer.is_string()) {
    ADD_FAILURE() << "the page answered " << text;
    return {};
  }
  const Json json = Json::parse(outer.get<std::string>());
  // Filled by position, so the order here must follow the order of the fields in Drawn. The last
  // four are all doubles and would swap without a compile error.
  return {json["labels"].get<std::vector<std::string>>(),
          json["heights"].get<std::vector<double>>(),
          json["series"].get<std::size_t>(),
          json["entries"].get<std::size_t>(),
          json["first"].get<std::string>(),
          json["aw"].get<double>(),
          json["ah"].get<double>(),
          json["w"].get<double>(),
          json["h"].get<double>()};
}

// Only the first and the last row of the literal have a usable date. The others are no date, a day
// or month the calendar lacks, a wrong type or a missing field.
TEST_F(WebWidgetsTest, ASevenDayChartDrawsItsValidDaysAndLeavesOutTheRest) {
  Json rows = Json::parse(R"([
      {"date": "2024-05-27", "count": 3},
      {"date": "not a date", "count": 50},
      {"date": "2024-02-30", "count": 50},
      {"date": "2024-13-01", "count": 50},
      null, "2024-05-28", {"date": 12345, "count": 50}, {"count": 50},
      {"date": "2024-05-29T08:00:00Z", "count": 4}])");
  // The unusable rows all carry 50, far above the valid 3 and 4, so one that slipped through would
  // shrink the real bars or show up in the text.
  rows.push_back({{"date", std::string(3000, 'x')}, {"count", 50}});
  for (int i = 0; i < 2000; ++i) rows.push_back({{"date", "?"}, {"count", 50}});
  window.resize(360, 220);
  DashboardWebViewWidget chart(context, DashboardWebViewKind::events7d, Json{{"rows", rows}},
                               adjustment);
  show(chart);
  ASSERT_TRUE(iterateUntil([&] { return chart.renderCount() == 1; }));
  const Drawn bars = drawn(*chart.controller());
  ASSERT_EQ(bars.labels.size(), 2U);
  EXPECT_NE(bars.labels[0].find("27"), std::string::npos) << bars.labels[0];
  EXPECT_NE(bars.labels[1].find("29"), std::string::npos) << bars.labels[1];
  ASSERT_EQ(bars.heights.size(), 2U);
  // Both drawn, to scale: the 4 is the chart's highest bar.
  EXPECT_GT(bars.heights[0], 0);
  // 3 / 4 = 0.75 holds only if the value axis starts at zero and no larger count has been drawn.
  EXPECT_NEAR(bars.heights[0] / bars.heights[1], 0.75, 0.01);
  EXPECT_GT(bars.heights[1], bars.areaHeight / 2);
  const std::string alt = Json::parse(altText(*chart.controller())).get<std::string>();
  EXPECT_EQ(alt.find("50"), std::string::npos) << alt;
}

// A small card given labels and legends of thousands of characters and
// thousands of points and series still has most of its room for the plot.
TEST_F(WebWidgetsTest, HostileLabelsAndLegendsLeaveTheChartRoomToPlot) {
  window.resize(360, 220);
  // Each type gets its own widget and its own reply, since the round chart builds its legend from
  // labels and the other two from series.
  for (const char* type : {"line", "bar", "doughnut"}) {
    Json data = {{"type", type}, {"labels", Json::array()}, {"datasets", Json::array()}};
    for (int i = 0; i < 1000; ++i)
      data["labels"].push_back(std::to_string(i) + std::string(500, 'l'));
    for (int s = 0; s < 40; ++s) {
      Json set = {{"label", std::to_string(s) + std::string(500, 's')}, {"data", Json::array()}};
      // Values run from 1 to 7 and are never 0, so each point has something to draw.
      for (int i = 0; i < 1000; ++i) set["data"].push_back(i % 7 + 1);
      data["datasets"].push_back(set);
    }
    // Set before the chart is built, because the chart asks for its data as soon as it exists.
    server.replyWith(Reply{.body = data.dump()});
    auto chart = std::make_unique<ChartWebViewWidget>(context, "c", "", chartService(), adjustment);
    show(*chart);
    // Stops on an error as well, so a failed load is reported with its message on the next line
    // and not as a mere timeout.
    ASSERT_TRUE(iterateUntil([&] { return chart->renderCount() == 1 || chart->error(); })) << type;
    ASSERT_FALSE(chart->error().has_value()) << *chart->error();
    const Drawn plot = drawn(*chart->controller());
    EXPECT_EQ(plot.labels.size(), ChartPageBounds::kMaxPoints) << type;
    EXPECT_EQ(plot.series, ChartPageBounds::kMaxSeries) << type;
    // Counted in characters, not bytes: a shortened label may end in a character that takes
    // several bytes in UTF-8.
    EXPECT_EQ(g_utf8_strlen(plot.labels[0].c_str(), -1), ChartPageBounds::kMaxLabelChars) << type;
    // The legend names each slice of a round chart, else each series, in
    // short.
    const bool round = std::string(type) == "doughnut";
    EXPECT_EQ(plot.legendEntries, round ? ChartPageBounds::kMaxPoints : ChartPageBounds::kMaxSeries)
        << type;
    // The leading digit is the index and the letter tells the source: "0l" starts the first label,
    // "0s" the first series name.
    EXPECT_EQ(plot.firstEntry.substr(0, 2), round ? "0l" : "0s") << type;
    EXPECT_LT(g_utf8_strlen(plot.firstEntry.c_str(), -1), ChartPageBounds::kMaxLabelChars) << type;
    EXPECT_GE(plot.areaHeight, plot.height / 2) << type;
    if (round) {
      // Hundreds of slices still show their colours, not only their borders.
      const std::string ring =
          runUntilComplete(chart->controller()->evaluateJavaScript(R"((function () {
          var c = Chart.getChart('sv-chart');
          var arc = c.getDatasetMeta(0).data[0];
          var ratio = c.canvas.width / c.width;
          var x = Math.round((arc.x + (arc.innerRadius + arc.outerRadius) / 2) * ratio);
          var y = Math.round(arc.y * ratio);
          var pixel = c.ctx.getImageData(x, y, 1, 1).data;
          return pixel[0] + pixel[1] + pixel[2] < 3 * 240;
        })())"));
      EXPECT_EQ(ring, "true");
    }
    EXPECT_GE(plot.areaWidth, plot.width / 2) << type;
    // Taken out before the next type is shown, so each chart is measured with the whole page to
    // itself.
    page.remove(*chart);
  }

  Json countries = Json::array();
  // Long names on the category axis are the risk here: unless shortened, they would take the width
  // that the bars need.
  for (int i = 0; i < 8; ++i)
    countries.push_back({{"country", std::string(3000, 'c')}, {"users", i + 1}});
  DashboardWebViewWidget top(context, DashboardWebViewKind::topCountries, Json{{"rows", countries}},
                             adjustment);
  show(top);
  ASSERT_TRUE(iterateUntil([&] { return top.renderCount() == 1; }));
  const Drawn bars = drawn(*top.controller());
  EXPECT_EQ(bars.labels.size(), 8U);
  EXPECT_GE(bars.areaWidth, bars.width / 2);
}

TEST_F(WebWidgetsTest, TheViewsOfOneGroupShareOneWebProcess) {
  // Web processes of earlier tests may still be running, so the result is the difference between
  // two listings and not a plain count.
  const auto before = webProcesses();
  auto group = std::make_shared<WebProcessGroup>();
  std::vector<std::unique_ptr<DashboardWebViewWidget>> widgets;
  for (int i = 0; i < 4; ++i) {
    widgets.push_back(std::make_unique<DashboardWebViewWidget>(
        context, DashboardWebViewKind::events7d, Json{{"rows", Json::array()}}, adjustment, nullptr,
        group));
    show(*widgets.back());
  }
  // Waits for all four pages before counting, as a process that starts late would otherwise be
  // missed.
  for (auto& widget : widgets) ASSERT_TRUE(iterateUntil([&] { return widget->pageReady(); }));
  std::set<int> added;
  for (int pid : webProcesses()) {
    if (!before.contains(pid)) added.insert(pid);
  }
  EXPECT_EQ(added.size(), 1U);
}

// A web font that cannot load still holds up the page's load: the dashboard
// map, which is not given the embedded font, must not ask for it.
TEST_F(WebWidgetsTest, TheDashboardMapAsksForNoFontItIsNotGiven) {
  DashboardWebViewWidget map(context, DashboardWebViewKind::worldMap,
                             Json{{"rows", Json::array({{{"country_code", "FR"}, {"users", 3}}})}},
                             adjustment);
  show(map);
  ASSERT_TRUE(iterateUntil([&] { return map.renderCount() == 1; }));
  // Lists the state of each font face the page declares. One that was never asked for reads
  // "unloaded", which contains neither of the two words checked below.
  const std::string fonts = runUntilComplete(map.controller()->evaluateJavaScript(
      "(function () { var s = []; document.fonts.forEach(function (f) {"
      " s.push(f.family + ' ' + f.status); }); return s.join(', '); })()"));
  EXPECT_EQ(fonts.find("error"), std::string::npos) << fonts;
  EXPECT_EQ(fonts.find("loading"), std::string::npos) << fonts;
}

// The views never composite: drawing a page must not bring EGL (with a
// software GL and LLVM behind it, without a GPU) into this process.
TEST_F(WebWidgetsTest, APageDrawsWithoutStartingEglInTheClient) {
  DashboardWebViewWidget chart(context, DashboardWebViewKind::events7d,
                               Json{{"rows", Json::array()}}, adjustment);
  show(chart);
  ASSERT_TRUE(iterateUntil([&] { return chart.renderCount() == 1; }));
  runUntilComplete(chart.controller()->evaluateJavaScript("0"));
  // Lists the files mapped into this process, including libraries loaded at run time. Only Mesa's
  // own EGL library is looked for, so a linked libEGL by itself does not fail the test.
  std::ifstream maps("/proc/self/maps");
  const std::string mapped((std::istreambuf_iterator<char>(maps)),
                           std::istreambuf_iterator<char>());
  EXPECT_EQ(mapped.find("libEGL_mesa"), std::string::npos);
}

TEST_F(WebWidgetsTest, AChartRendersOnceWhicheverArrivesLastAndShowsFailures) {
  // The data waits until the page is ready: drawn when it arrives.
  server.replyWith(Reply{.hang = true});
  ChartWebViewWidget held(context, "cht/1", "org_id=o", chartService(), adjustment);
  show(held);
  ASSERT_TRUE(iterateUntil([&] { return held.pageReady() && server.heldCount() == 1; }));
  // The slash in the id is sent as %2F, so it stays within one path segment and does not change
  // the route.
  EXPECT_EQ(server.lastRequest().target, "/api/v1/app/charts/cht%2F1/data?org_id=o");
  // A ready page without data must not draw, or the later arrival would make it two renders.
  EXPECT_EQ(held.renderCount(), 0);
  Json data = {{"type", "bar"},
               {"name", "Revenue"},
               {"labels", {kAwkward, "B"}},
               {"datasets", {{{"label", "New"}, {"data", {3, 4}}}}}};
  server.releaseHeld(Reply{.body = data.dump()});
  ASSERT_TRUE(iterateUntil([&] { return held.renderCount() == 1; }));
  EXPECT_FALSE(held.loading());
  const std::string alt = Json::parse(altText(*held.controller())).get<std::string>();
  EXPECT_NE(alt.find(kAwkward), std::string::npos) << alt;

  // The data comes at once, the page later (or not): still one render. Two
  // charts read the chart page's assets once between them.
  const std::size_t reads = webPageAssetReads();
  data["type"] = "funnel";
  server.replyWith(Reply{.body = data.dump()});
  ChartWebViewWidget funnel(context, "c2", "", chartService(), adjustment);
  show(funnel);
  ASSERT_TRUE(iterateUntil([&] { return funnel.renderCount() == 1 && funnel.pageReady(); }));
  EXPECT_EQ(webPageAssetReads(), reads);
  // The type goes from the reply to Chart.js unchanged, and the chart exists only if the page
  // knows how to draw a funnel.
  EXPECT_EQ(runUntilComplete(
                funnel.controller()->evaluateJavaScript("Chart.getChart('sv-chart').config.type")),
            R"("funnel")");

  // A refused request must end the loading state and show the status and body, while nothing is
  // drawn.
  server.replyWith(Reply{.status = 500, .body = "boom"});
  ChartWebViewWidget failed(context, "c3", "", chartService(), adjustment);
  show(failed);
  ASSERT_TRUE(iterateUntil([&] { return failed.error().has_value(); }));
  EXPECT_EQ(*failed.error(), "API error 500: boom");
  EXPECT_FALSE(failed.loading());
  EXPECT_EQ(failed.renderCount(), 0);
}

TEST_F(WebWidgetsTest, PagesStartOnlyOnceTheirCardHasBeenShown) {
  // The data is fetched at once; the web view (and with the first one,
  // WebKit) waits for a painted frame with the card in it.
  server.replyWith(Reply{.hang = true});
  ChartWebViewWidget chart(context, "c1", "", chartService(), adjustment);
  // This local hides the fixture's page box inside the test body; show() is a member function and
  // still adds to the box.
  DashboardWebViewWidget page(context, DashboardWebViewKind::events7d,
                              Json{{"rows", Json::array()}}, adjustment);
  ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
  // Runs what is pending, so a web view that was going to start without being shown would have
  // done so before the checks.
  testing::drainMainLoop();
  EXPECT_EQ(chart.controller(), nullptr);
  EXPECT_EQ(page.controller(), nullptr);
  show(chart);
  show(page);
  ASSERT_TRUE(iterateUntil([&] { return chart.pageReady() && page.pageReady(); }));
  // A reply with no labels and no series is still valid data and counts as one render.
  server.releaseHeld(Reply{.body = R"({"type": "bar", "labels": [], "datasets": []})"});
  ASSERT_TRUE(iterateUntil([&] { return chart.renderCount() == 1; }));
}

TEST_F(WebWidgetsTest, AnEndedWebProcessIsRecoveredOnceThenAChartShowsWhy) {
  auto group = std::make_shared<WebProcessGroup>();
  DashboardWebViewWidget map(
      context, DashboardWebViewKind::worldMap,
      Json{{"rows", Json::parse(R"([{"country_code":"FR","users":5}])")}}, adjustment, [] {},
      group);
  show(map);
  server.replyWith(Reply{.body = R"({"type":"line","labels":["a"],"datasets":[]})"});
  ChartWebViewWidget chart(context, "c", "", chartService(), adjustment, group);
  show(chart);
  ASSERT_TRUE(iterateUntil([&] { return map.renderCount() == 1 && chart.renderCount() == 1; }));
  EXPECT_TRUE(map.controller()->hasJavaScriptChannel(kMapTapChannel));

  // Both share the process: killing it takes both down, and both come back.
  map.controller()->view().terminateWebProcess();
  // Each card reloads its page and draws its data again, so both counts go from 1 to 2 without new
  // data being set.
  ASSERT_TRUE(iterateUntil([&] { return map.renderCount() == 2 && chart.renderCount() == 2; }));
  EXPECT_NE(Json::parse(altText(*map.controller())).get<std::string>().find("5"),
            std::string::npos);
  EXPECT_FALSE(chart.error().has_value());

  // The chart has used its one recovery, so this second end is final and its reason becomes the
  // error text.
  chart.controller()->view().terminateWebProcess();
  ASSERT_TRUE(iterateUntil([&] { return chart.error().has_value(); }));
  EXPECT_EQ(*chart.error(), "The web process was ended");
  EXPECT_FALSE(chart.loading());
}

TEST_F(WebWidgetsTest, AChartWhoseWebProcessEndsDuringItsFirstLoadIsDrawnByTheRecovery) {
  server.replyWith(Reply{.body = R"({"type":"line","labels":["a"],"datasets":[]})"});
  ChartWebViewWidget chart(context, "c", "", chartService(), adjustment);
  show(chart);
  // Stops between the creation of the web view and the end of its load. The assertion that follows
  // makes sure the process is ended in that gap.
  ASSERT_TRUE(iterateUntil([&] { return chart.controller() != nullptr; }));
  ASSERT_FALSE(chart.pageReady());
  chart.controller()->view().terminateWebProcess();
  ASSERT_TRUE(iterateUntil([&] { return chart.renderCount() == 1 || chart.error(); }));
  // The wait before also ends on an error, so the render is required separately here. An error
  // that was shown and never cleared is caught by the line after.
  ASSERT_TRUE(iterateUntil([&] { return chart.renderCount() == 1; }));
  EXPECT_FALSE(chart.error().has_value()) << *chart.error();
  auto* label = testing::findNamed<Gtk::Label>(chart, "chart-webview-error");
  ASSERT_NE(label, nullptr);
  // The recovery has to leave the card as if nothing had happened: the error label hidden and the
  // web view in view.
  EXPECT_FALSE(label->get_visible());
  EXPECT_TRUE(testing::findNamed(chart, "sv-webview")->get_visible());

  // Ended again while the recovery loads: now the card says why.
  ChartWebViewWidget twice(context, "c", "", chartService(), adjustment);
  show(twice);
  ASSERT_TRUE(iterateUntil([&] { return twice.controller() != nullptr; }));
  bool ended = false;
  const Subscription watch = twice.controller()->onTerminated([&](const std::string&) {
    // The first end is answered with another one, aimed at the load that the recovery starts. The
    // flag keeps later ends from being answered in the same way.
    if (!ended) twice.controller()->view().terminateWebProcess();
    ended = true;
  });
  twice.controller()->view().terminateWebProcess();
  ASSERT_TRUE(iterateUntil([&] { return twice.error().has_value(); }));
  EXPECT_EQ(*twice.error(), "The web process was ended");
  EXPECT_EQ(twice.renderCount(), 0);
}

TEST_F(WebWidgetsTest, TheFullScreenMapRendersLocalizedAndForwardsGestures) {
  const Json rows = Json::parse(R"([{"country_code": "FR", "users": 12, "online": 3}])");
  // The text for online comes before the one for users. Swapping them would still compile, and
  // only the labels checked in the script below would show it.
  WorldMapFullscreenView view(context, rows, "en ligne", "utilisateurs", nullptr, nullptr);
  std::vector<std::string> scripts;
  // Attached before the view is shown, so the very first render call is recorded as well.
  view.setScriptObserver([&](const std::string& script) { scripts.push_back(script); });
  show(view);
  ASSERT_TRUE(iterateUntil([&] { return view.rendered(); }));
  ASSERT_EQ(scripts.size(), 1U);
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(scripts[0].rfind("window.renderWorldMap('", 0), 0U) << scripts[0];
  EXPECT_NE(
      scripts[0].find(
          R"("fullscreen":true,"locale":"fr","labels":{"users":"utilisateurs","online":"en ligne"})"),
      std::string::npos)
      << scripts[0];
  const std::string alt = Json::parse(altText(*view.controller())).get<std::string>();
  EXPECT_NE(alt.find("12 utilisateurs"), std::string::npos) << alt;
  EXPECT_NE(alt.find("3 en ligne"), std::string::npos) << alt;

  scripts.clear();
  // A pinch from 1 to 1.2 to 1.5 around a moving centre: pan before zoom.
  view._onInteractionStart();
  view._onInteractionUpdate(4, -2, 1.2, 100, 50);
  // The scale counts from the start of the gesture while the page wants the change since the last
  // update: 1.5 / 1.2 = 1.25. The movement is already per update, so 0, 0 sends no pan.
  view._onInteractionUpdate(0, 0, 1.5, 100, 50);
  // A pure pan; then an update with nothing to send.
  view._onInteractionStart();
  view._onInteractionUpdate(-3.5, 0, 1.0, 10, 10);
  view._onInteractionUpdate(0, 0, 1.0, 10, 10);
  // A new gesture after ending at 1.5 zooms relative to 1 again.
  view._onInteractionStart();
  // Had the earlier scale of 1.5 been kept, this would send 2.0 / 1.5, about 1.33, and not 2.0.
  view._onInteractionUpdate(0, 0, 2.0, 0, 0);
  view._zoomStep(1.5);
  view._zoomStep(2.0 / 3.0);
  // The whole list is compared, so an extra call fails as surely as a missing one. The update with
  // no movement and a scale of 1 leaves no entry, and each start hides the tooltip once.
  EXPECT_EQ(scripts, (std::vector<std::string>{
                         "window.svMapHideTooltip()",
                         "window.svMapPanBy(4.0, -2.0)",
                         "window.svMapZoomBy(1.2, 100.0, 50.0, false)",
                         "window.svMapZoomBy(1.25, 100.0, 50.0, false)",
                         "window.svMapHideTooltip()",
                         "window.svMapPanBy(-3.5, 0.0)",
                         "window.svMapHideTooltip()",
                         "window.svMapZoomBy(2.0, 0.0, 0.0, false)",
                         "window.svMapHideTooltip(); window.svMapZoomStep(1.5)",
                         "window.svMapHideTooltip(); window.svMapZoomStep(0.6666666666666666)",
                     }));
}

TEST_F(WebWidgetsTest, TheFullScreenMapIsGivenItsRowsWithinTheDashboardCardsBounds) {
  Json rows = Json::array();
  // Far more rows than the limit, numbered by users. Only the first gets a long name, so
  // shortening and cutting off can be checked separately.
  for (int i = 0; i < 10000; ++i) rows.push_back({{"country_code", "FR"}, {"users", i}});
  rows[0]["country"] = std::string(1000, 'C');
  WorldMapFullscreenView view(context, rows, "online", "users", nullptr, nullptr);
  std::vector<std::string> scripts;
  view.setScriptObserver([&](const std::string& script) { scripts.push_back(script); });
  show(view);
  ASSERT_TRUE(iterateUntil([&] { return view.rendered(); }));
  ASSERT_EQ(scripts.size(), 1U);
  // Plain text throughout: the script holds the JSON as it is.
  const std::string call = "window.renderWorldMap('";
  ASSERT_EQ(scripts[0].rfind(call, 0), 0U);
  // Cuts away the call in front and the two closing characters, the quote and the bracket, which
  // leaves the JSON argument.
  const Json data =
      Json::parse(scripts[0].substr(call.size(), scripts[0].size() - call.size() - 2));
  ASSERT_EQ(data["rows"].size(), ChartPageBounds::kMaxPoints);
  // The ellipsis counts towards the limit: one character fewer is kept from the name, so the
  // result is exactly kMaxLabelChars long.
  EXPECT_EQ(data["rows"][0]["country"],
            std::string(ChartPageBounds::kMaxLabelChars - 1, 'C') + "…");
  EXPECT_EQ(data["rows"][0]["country_code"], "FR");
  EXPECT_EQ(data["fullscreen"], true);
}

TEST_F(WebWidgetsTest, TheFullScreenMapKeepsItsSpinnerUntilThePageHasLoaded) {
  // is_visible also looks at the parents, so a spinner inside a hidden container counts as not
  // shown, as does a missing one.
  const auto spinnerShown = [](Gtk::Widget& view) {
    auto* spinner = testing::findWidget<Gtk::Spinner>(view, [](Gtk::Widget&) { return true; });
    return spinner != nullptr && spinner->is_visible();
  };
  // A load that fails (its web process ends) leaves the spinner, not a
  // blank sheet.
  WorldMapFullscreenView failed(context, Json::array(), "online", "users", nullptr, nullptr);
  show(failed);
  // Unlike the dashboard's cards, this view has its controller as soon as it is shown, without
  // waiting for a painted frame.
  ASSERT_NE(failed.controller(), nullptr);
  EXPECT_TRUE(spinnerShown(failed));
  bool ended = false;
  const Subscription watch =
      failed.controller()->onTerminated([&](const std::string&) { ended = true; });
  failed.controller()->view().terminateWebProcess();
  ASSERT_TRUE(iterateUntil([&] { return ended; }));
  // The view may react to the same end after this test's handler, so pending work is run before
  // the spinner is checked again.
  testing::drainMainLoop();
  EXPECT_TRUE(spinnerShown(failed));
  EXPECT_FALSE(failed.rendered());

  WorldMapFullscreenView loaded(context, Json::array(), "online", "users", nullptr, nullptr);
  show(loaded);
  EXPECT_TRUE(spinnerShown(loaded));
  ASSERT_TRUE(iterateUntil([&] { return !spinnerShown(loaded); }));
  // Checked without another turn of the main loop: by the time the spinner goes, the map must
  // already count as rendered.
  EXPECT_TRUE(loaded.rendered());
}

TEST_F(WebWidgetsTest, TheFullScreenMapOpensOverTheWindowAndEscapeClosesIt) {
  openWorldMapFullscreen(context, Json::array(), "online", "users");
  ASSERT_EQ(navigator.dialogCount(), 1U);
  // The key is sent to the window, so the dialog has to be on screen before it can take part in
  // the handling.
  ASSERT_TRUE(testing::waitForPaintedFrame(window));
  testing::sendKey(window, GDK_KEY_Escape);
  // A web view with the keyboard hands back keys its page leaves alone.
  ASSERT_TRUE(iterateUntil([&] { return navigator.dialogCount() == 0; }));
}

}  // namespace
}  // namespace sorvane
