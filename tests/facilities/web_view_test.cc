// Web views in real WebKitGTK. The first view is made once for the suite so
// that the test of when WebKit gets loaded sees the process before it.
#include "facilities/web_view/web_view.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/cancelled.h"
#include "environment.h"
#include "support/input_events.h"
#include "support/main_loop.h"

namespace {

using facilities::WebView;
using facilities::WebViewFactory;
using sorvane::testing::iterateUntil;
using sorvane::testing::runUntilComplete;

// Looks for the library's file name in the process's own memory map, so the answer covers a WebKit
// brought in by any means, at program start or later. If the map can't be read the text stays
// empty and the answer is false.
bool webKitMapped() {
  std::ifstream maps("/proc/self/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find("libwebkit2gtk") != std::string::npos;
}

// The registry, the factory and one view are shared by the whole suite, while views a test makes
// itself die with it. Tests using the shared view load their own page first, since it still shows
// whatever the test before left there, and their channels end with the handles they hold.
class WebViewTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Without a display nothing is made and `first` stays null; SetUp() then fails each test
    // before it can touch the view.
    if (!facility_test::initGtk()) return;
    registry = new engine::FacilityRegistry(nullptr);
    facilities::registerWebView(*registry->registrarFor(facilities::kWebViewName));
    factory = registry->get<WebViewFactory>(facilities::kWebViewName);
    // Sampled after registering and after getting the factory, so either of those steps loading
    // WebKit would show here as true.
    mappedBeforeFirstView = webKitMapped();
    // The static raw pointer takes over ownership from the unique pointer; TearDownTestSuite()
    // deletes it.
    if (factory) first = factory->create().release();
    mappedAfterFirstView = webKitMapped();
  }
  static void TearDownTestSuite() {
    // Undone in the reverse order of creation: the view goes before its factory, and the factory
    // before the registry it came from.
    delete first;
    first = nullptr;
    factory.reset();
    delete registry;
    registry = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(facility_test::initGtk()) << "needs a display";
    ASSERT_NE(first, nullptr);
  }

  static inline engine::FacilityRegistry* registry = nullptr;
  static inline std::shared_ptr<WebViewFactory> factory;
  static inline WebView* first = nullptr;
  // Both flags start at the value that fails the test, so a suite that never reached the sampling
  // can't pass by accident.
  static inline bool mappedBeforeFirstView = true;
  static inline bool mappedAfterFirstView = false;

  // The trailing slash makes this a directory for relative addresses. It is also the exact address
  // that page-finished listeners are given for pages loaded with it.
  const std::string base = "file://" + facility_test::scratchDirectory() + "/";
};

TEST_F(WebViewTest, WebKitIsLoadedOnlyByTheFirstView) {
  EXPECT_FALSE(mappedBeforeFirstView);
  EXPECT_TRUE(mappedAfterFirstView);
}

TEST_F(WebViewTest, RunsScriptsAndReturnsJson) {
  runUntilComplete(
      first->loadHtml("<html><body><script>var answer = 42;</script></body></html>", base));
  // Results come back as JSON text. The script 'a"b' yields a string of three characters, which
  // returns in quotes with its inner quote escaped, whereas undefined has no JSON form and returns
  // as empty text.
  const struct {
    const char* script;
    const char* json;
  } cases[] = {
      {"1+2", "3"},
      {"answer", "42"},
      {"'a\"b'", R"("a\"b")"},
      {"({list: [1, 'x', null], flag: true})", R"({"list":[1,"x",null],"flag":true})"},
      {"undefined", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(runUntilComplete(first->runJavaScript(c.script)), c.json) << c.script;
  }
  // Caught by hand rather than with EXPECT_THROW because the message is checked too: the script's
  // own error text has to reach the caller.
  try {
    runUntilComplete(first->runJavaScript("throw new Error('boom')"));
    ADD_FAILURE() << "a throwing script fails the call";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos) << e.what();
  }
}

TEST_F(WebViewTest, ScriptChannelsCarryTextUntilRemoved) {
  std::vector<std::string> received;
  // Declared after `received`, which the callback refers to, so on leaving the test the channel
  // ends before the vector does.
  auto channel =
      first->addScriptChannel("Bridge", [&](const std::string& text) { received.push_back(text); });
  EXPECT_THROW(auto refused = first->addScriptChannel("not a name'", [](const std::string&) {}),
               std::invalid_argument);
  runUntilComplete(first->loadHtml(
      "<script>Bridge.postMessage('ready'); Bridge.postMessage(12);</script>", base));
  // Messages travel separately from the load's completion, so they may still be on their way when
  // loadHtml() is done. The number 12 arrives as the text "12".
  ASSERT_TRUE(iterateUntil([&] { return received.size() == 2; }));
  EXPECT_EQ(received, (std::vector<std::string>{"ready", "12"}));

  channel.reset();
  runUntilComplete(first->loadHtml("<p>again</p>", base));
  EXPECT_EQ(runUntilComplete(first->runJavaScript("typeof window.Bridge")), R"("undefined")");
  // Looks beneath window.Bridge at WebKit's own handler, so both have to be gone. Boolean() turns
  // a missing object into a plain false, which has a JSON form.
  EXPECT_EQ(runUntilComplete(first->runJavaScript(
                "Boolean(window.webkit && window.webkit.messageHandlers.Bridge)")),
            "false");
}

TEST_F(WebViewTest, ReportsFinishedPagesAndKeepsViewsApart) {
  std::vector<std::string> finished;
  auto reports = first->onPageFinished([&](const std::string& url) { finished.push_back(url); });
  runUntilComplete(first->loadHtml("<p>one</p>", base));
  // Checked without any further waiting: the report has to be in by the time the load completes,
  // and just once per load.
  EXPECT_EQ(finished, std::vector<std::string>{base});
  reports.reset();
  runUntilComplete(first->loadHtml("<p>two</p>", base));
  EXPECT_EQ(finished, std::vector<std::string>{base}) << "no reports once unsubscribed";

  // A view sharing the first one's web process still has its own page,
  // channels and settings.
  auto second = factory->create(first);
  ASSERT_NE(second, nullptr);
  std::vector<std::string> received;
  auto channel = second->addScriptChannel(
      "Bridge", [&](const std::string& text) { received.push_back(text); });
  runUntilComplete(
      second->loadHtml("<script>var page = 'second'; Bridge.postMessage(page);</script>", base));
  ASSERT_TRUE(iterateUntil([&] { return !received.empty(); }));
  EXPECT_EQ(runUntilComplete(first->runJavaScript("typeof window.Bridge")), R"("undefined")");
  EXPECT_EQ(runUntilComplete(first->runJavaScript("typeof page")), R"("undefined")");

  second->setJavaScriptEnabled(false);
  runUntilComplete(second->loadHtml("<script>Bridge.postMessage('scripted');</script>", base));
  // This round trip also keeps the main loop turning, so a message from the second view would have
  // a chance to arrive before `received` is checked.
  EXPECT_EQ(runUntilComplete(first->runJavaScript("1+1")), "2")
      << "the first view keeps its scripts";
  EXPECT_EQ(received, std::vector<std::string>{"second"}) << "the second view runs none";
}

TEST_F(WebViewTest, ALoadReplacedByAnotherEndsCancelled) {
  // The two loads are requested back to back, with no turn of the main loop between them in this
  // test, so the first is replaced before the test has waited for any of it.
  auto replaced = first->loadHtml("<p>first</p>", base);
  auto current = first->loadHtml("<p>second</p>", base);
  EXPECT_THROW(runUntilComplete(replaced), sorvane::Cancelled);
  EXPECT_NO_THROW(runUntilComplete(current));
  EXPECT_EQ(runUntilComplete(first->runJavaScript("document.body.textContent")), R"("second")");

  // Replaced while under way: the old load's cancellation arrives after the
  // new one was asked for, and must not be taken for the new one's.
  bool underWay = false;
  auto channel = first->addScriptChannel("Progress", [&](const std::string&) { underWay = true; });
  replaced = first->loadHtml(
      "<script>Progress.postMessage('');"
      "for (const end = Date.now() + 300; Date.now() < end;) {}</script>",
      base);
  // The page posts its message and then spins for 300 ms, so once the message is here the load has
  // begun but can't have finished. Without this wait the case would be the same as the one above.
  ASSERT_TRUE(iterateUntil([&] { return underWay; }));
  current = first->loadHtml("<p>third</p>", base);
  EXPECT_THROW(runUntilComplete(replaced), sorvane::Cancelled);
  EXPECT_NO_THROW(runUntilComplete(current));
  EXPECT_EQ(runUntilComplete(first->runJavaScript("document.body.textContent")), R"("third")");
}

TEST_F(WebViewTest, SubscriptionsEndOnlyWhatTheyStartedAndMayOutliveTheView) {
  auto view = factory->create(first);
  std::vector<std::string> received;
  auto replaced = view->addScriptChannel(
      "Bridge", [&](const std::string&) { ADD_FAILURE() << "a replaced channel is not called"; });
  // Takes over the name while the older handle is still held, leaving two live handles for one
  // name.
  auto current =
      view->addScriptChannel("Bridge", [&](const std::string& text) { received.push_back(text); });
  replaced.reset();  // must leave the channel that replaced it
  // A page-finished listener that drops itself and the other one.
  int told = 0;
  sorvane::Subscription other;
  sorvane::Subscription self;
  // The callback resets its own subscription and then still uses its captures to reset the other,
  // so it has to stay alive until it returns even though it is already unsubscribed.
  self = view->onPageFinished([&](const std::string&) {
    ++told;
    self.reset();
    other.reset();
  });
  other = view->onPageFinished([&](const std::string&) { ++told; });
  runUntilComplete(view->loadHtml("<script>Bridge.postMessage('still here');</script>", base));
  ASSERT_TRUE(iterateUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received, std::vector<std::string>{"still here"});
  runUntilComplete(view->loadHtml("<p>again</p>", base));
  // One call over two loads: the first listener ran once and dropped the second before its turn,
  // and neither was left to hear the second load.
  EXPECT_EQ(told, 1);

  auto late = view->onPageFinished([](const std::string&) {});
  view.reset();
  current.reset();  // the view is gone: nothing to do
  late.reset();
  EXPECT_FALSE(current.active());
}

TEST_F(WebViewTest, PagesStayOnTheirTextAndFollowedWebLinksAreReported) {
  // Needed for Gtk::Window and Glib::wrap() below, as GTK was initialized through its C interface
  // and gtkmm's type tables are not set up by that.
  Gtk::Main::init_gtkmm_internals();
  auto view = factory->create(first);
  std::vector<std::string> links;
  auto reports = view->onExternalLink([&](const std::string& url) { links.push_back(url); });
  Gtk::Window window;
  window.set_default_size(300, 200);
  gtk_container_add(GTK_CONTAINER(window.gobj()), view->widget());
  window.show_all();
  runUntilComplete(view->loadHtml(
      "<a id='web' href='https://example.com/docs?a=1' "
      "style='position:fixed;inset:0;display:block'>docs</a>"
      "<script>var marker = 'ours';"
      "addEventListener('load', function () { document.getElementById('web').click(); });"
      "</script>",
      {}));

  // Navigation by script, to the web or to a local file, is refused without
  // a report (the page's own click on its link included): only a user's
  // click reaches the browser.
  for (const char* script :
       {"location.href = 'https://example.org/'", "location.href = 'file:///etc/hostname'"}) {
    // The result doesn't matter. What counts is that `marker` can still be read afterwards, since
    // a page that replaced this one would not have it.
    runUntilComplete(view->runJavaScript(script));
    EXPECT_EQ(runUntilComplete(view->runJavaScript("marker")), R"("ours")") << script;
  }
  EXPECT_TRUE(links.empty());

  // The click needs a page that is on screen. The link is fixed over the whole viewport, so the
  // click's position within the page is not critical.
  ASSERT_TRUE(sorvane::testing::waitForPaintedFrame(window));
  Gtk::Widget* page = Glib::wrap(view->widget());
  sorvane::testing::sendClick(*page);
  ASSERT_TRUE(iterateUntil([&] { return !links.empty(); }));
  EXPECT_EQ(links, std::vector<std::string>{"https://example.com/docs?a=1"});
  EXPECT_EQ(runUntilComplete(view->runJavaScript("marker")), R"("ours")");
  // The window is destroyed before the view, being declared later, and a container destroys its
  // children. Taking the widget out first leaves it to the view that owns it.
  gtk_container_remove(GTK_CONTAINER(window.gobj()), view->widget());
}

TEST_F(WebViewTest, AnEndedWebProcessIsReportedAndTheNextLoadStartsAnother) {
  // Not created from `first`, because this test ends the web process and the shared view must keep
  // its own.
  auto view = factory->create();
  std::vector<std::string> reasons;
  auto terminated = view->onTerminated([&](const std::string& why) { reasons.push_back(why); });
  runUntilComplete(view->loadHtml("<p>before</p>", {}));
  view->terminateWebProcess();
  ASSERT_TRUE(iterateUntil([&] { return !reasons.empty(); }));
  EXPECT_EQ(reasons, std::vector<std::string>{"The web process was ended"});
  // No restart is asked for in between: the load alone has to bring up a new process.
  runUntilComplete(view->loadHtml("<p>after</p>", {}));
  EXPECT_EQ(runUntilComplete(view->runJavaScript("document.body.textContent")), R"("after")");
}

TEST_F(WebViewTest, PagesLeaveNothingOnDisk) {
  // A page that tries to keep a cookie and fetch something cacheable.
  auto view = factory->create();
  // The max-age of an hour makes this a cookie meant to outlast the session, the kind that would
  // be written to disk if storage were kept.
  runUntilComplete(view->loadHtml(
      "<script>document.cookie = 'kept=1; max-age=3600';</script><img src='http://127.0.0.1:9/x'>",
      base));
  runUntilComplete(view->runJavaScript("document.cookie"));
  // WebKit keeps a program's data and cache in folders named after it.
  for (const char* home : {"/data/", "/cache/"}) {
    const std::string folder = facility_test::scratchDirectory() + home + g_get_prgname();
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  }
}

TEST_F(WebViewTest, DestroyingAViewDestroysItsWidget) {
  auto view = factory->create();
  GtkWidget* widget = view->widget();
  // GObject sets the variable itself to null once the widget is finalized, which makes `widget`
  // the probe for the check below.
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_object_ref_sink(box);
  // The box holds a reference of its own, so the view merely dropping its reference would leave
  // the widget alive. It has to be destroyed, which also takes it out of the box.
  gtk_container_add(GTK_CONTAINER(box), widget);
  view.reset();
  EXPECT_EQ(widget, nullptr);
  g_object_unref(box);
}

}  // namespace
