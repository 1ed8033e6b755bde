// The script bridge the dashboard's pages rely on: JSON embedded safely in a
// script call, the wheel blocker that keeps a page from scrolling itself, the
// "SvScroll" channel that hands the page's wheel deltas to the dashboard, and
// the "SvMapTap" channel of the world map card.
#pragma once

#include <glibmm/refptr.h>
#include <gtkmm/adjustment.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/future.h"
#include "widgets/script_json.h"

namespace sorvane {

class SvWebViewController;

inline constexpr char kScrollChannel[] = "SvScroll";
inline constexpr char kMapTapChannel[] = "SvMapTap";

// The script that stops the page from scrolling and posts every wheel delta on
// "SvScroll"; a second run in the same page does nothing.
std::string_view webViewScrollBlockerScript();

Future<void> injectWebViewScrollBlocker(std::shared_ptr<SvWebViewController> controller);

// Moves `adjustment` by `delta` the way a wheel does: at once, clamped to its
// range. Returns false, without moving, when it has no adjustment or is
// already at the end the delta points to.
bool scrollAdjustmentBy(const Glib::RefPtr<Gtk::Adjustment>& adjustment, double delta);

// The "SvScroll" channel: each wheel delta the page posts scrolls `adjustment`
// (the dashboard's vertical scroll position) when it can move that way.
void setupWebViewScrollPassthrough(SvWebViewController& controller,
                                   Glib::RefPtr<Gtk::Adjustment> adjustment);
Future<void> teardownWebViewScrollPassthrough(SvWebViewController& controller);

// The "SvMapTap" channel: any message calls `onTap`.
void setupWorldMapTapChannel(SvWebViewController& controller, std::function<void()> onTap);
Future<void> teardownWorldMapTapChannel(SvWebViewController& controller);

// Page assembly. The text of the asset "assets/…" `name`; throws when it
// cannot be read.
std::string readWebAsset(std::string_view name);
// How many assets readWebAsset() has read in this process.
std::size_t webPageAssetReads();
// Replaces the first occurrence of `marker` in `page` by `text`, taken
// literally; a page without the marker is left as it is.
void replaceFirst(std::string& page, std::string_view marker, std::string_view text);

}  // namespace sorvane
