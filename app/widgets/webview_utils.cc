/*
 * Moves wheel input out of an embedded page into the GTK scroller around it, relays taps on the
 * map, and loads the assets that pages are put together from. The injected script cancels a wheel
 * event and posts its deltaY as text; the handler registered on the scroll channel parses that
 * text and shifts the adjustment. Script and channel are installed by separate calls, so a page
 * needs both: the script alone stops scrolling without anything here acting on the deltas.
 */
#include "widgets/webview_utils.h"

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "platform.h"
#include "widgets/sv_webview.h"

namespace sorvane {

namespace {

// The listener is registered as non-passive because browsers ignore preventDefault() in a passive
// one. It captures, so it takes the wheel before listeners deeper in the page see it.
constexpr std::string_view kScrollBlocker = R"JS((function () {
  if (window.__svScrollBlock) return;
  window.__svScrollBlock = true;
  document.documentElement.style.overflow = 'hidden';
  if (document.body) document.body.style.overflow = 'hidden';
  document.addEventListener('wheel', function (event) {
    event.preventDefault();
    event.stopPropagation();
    var delta = String(event.deltaY);
    if (window.SvScroll && typeof window.SvScroll.postMessage === 'function') {
      window.SvScroll.postMessage(delta);
    } else if (window.chrome && window.chrome.webview) {
      window.chrome.webview.postMessage(JSON.stringify({channel: 'SvScroll', message: delta}));
    }
  }, {capture: true, passive: false});
})();)JS";

}  // namespace

std::string_view webViewScrollBlockerScript() { return kScrollBlocker; }

Future<void> injectWebViewScrollBlocker(std::shared_ptr<SvWebViewController> controller) {
  // The coroutine keeps its own share of the controller, so the controller outlives the wait even
  // if the caller lets go of it.
  co_await controller->runJavaScript(std::string(kScrollBlocker));
}

bool scrollAdjustmentBy(const Glib::RefPtr<Gtk::Adjustment>& adjustment, double delta) {
  // The parser behind the scroll channel accepts "nan" and "inf" as numbers; they are stopped
  // here, before they can reach the clamp.
  if (!adjustment || !std::isfinite(delta)) return false;
  const double lower = adjustment->get_lower();
  // The furthest value is one page short of the upper bound: with lower 0, upper 1000 and page 300
  // it is 700, so a delta of 120 at 650 stops at 700. For content shorter than a page, max() keeps
  // the bounds in order, as std::clamp requires.
  const double upper = std::max(lower, adjustment->get_upper() - adjustment->get_page_size());
  const double current = adjustment->get_value();
  const double target = std::clamp(current + delta, lower, upper);
  if (target == current) return false;
  adjustment->set_value(target);
  return true;
}

void setupWebViewScrollPassthrough(SvWebViewController& controller,
                                   Glib::RefPtr<Gtk::Adjustment> adjustment) {
  controller.addJavaScriptChannel(kScrollChannel,
                                  [adjustment = std::move(adjustment)](const std::string& message) {
                                    // A number as the page writes it (whatever the desktop's
                                    // locale); anything else is not a wheel delta.
                                    const char* begin = message.c_str();
                                    char* end = nullptr;
                                    errno = 0;
                                    const double delta = g_ascii_strtod(begin, &end);
                                    // Drops text that does not start with a number, text with
                                    // something left after it, such as "12px", and numbers outside
                                    // the range of a double.
                                    if (end == begin || *end != '\0' || errno == ERANGE) return;
                                    scrollAdjustmentBy(adjustment, delta);
                                  });
}

Future<void> teardownWebViewScrollPassthrough(SvWebViewController& controller) {
  return controller.removeJavaScriptChannel(kScrollChannel);
}

void setupWorldMapTapChannel(SvWebViewController& controller, std::function<void()> onTap) {
  controller.addJavaScriptChannel(kMapTapChannel, [onTap = std::move(onTap)](const std::string&) {
    if (onTap) onTap();
  });
}

Future<void> teardownWorldMapTapChannel(SvWebViewController& controller) {
  return controller.removeJavaScriptChannel(kMapTapChannel);
}

namespace {
std::size_t assetReads = 0;
}  // namespace

std::string readWebAsset(std::string_view name) {
  const std::string path = platform().asset(name);
  gchar* contents = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  ++assetReads;
  if (!g_file_get_contents(path.c_str(), &contents, &length, &error)) {
    std::string message = std::string("Cannot read ") + std::string(name) + ": " + error->message;
    g_error_free(error);
    throw std::runtime_error(message);
  }
  // Built from the reported length and not up to the first zero byte, so binary assets such as
  // fonts come through whole.
  std::string text(contents, length);
  g_free(contents);
  return text;
}

std::size_t webPageAssetReads() { return assetReads; }

void replaceFirst(std::string& page, std::string_view marker, std::string_view text) {
  const std::size_t at = page.find(marker);
  if (at == std::string::npos) return;
  page.replace(at, marker.size(), text);
}

}  // namespace sorvane
