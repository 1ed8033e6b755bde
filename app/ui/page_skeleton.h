// The body of a screen or panel that loads what it shows: one stack of four
// pages, a spinner while it loads, a message with a retry button after a
// failure, a message with an optional action when there is nothing to show,
// and the content.
//
// Where the owner can reload, the content and the message pages can be
// pulled down to refresh, and F5 and Ctrl+R run the same reload (see
// ContentRefreshIndicator). Each page keeps its own scroller, so a pull
// starts on whichever page shows.
//
//   PageSkeleton states_{{.onRefresh = [this] { return _load(); }}};
//   states_.setError({.text = l10n.somethingWentWrongTapToRetry(),
//                     .actionLabel = l10n.retry(),
//                     .onAction = [this] { detach(_load()); }});
//   states_.setContent(list_);
//   ...
//   states_.show(_loading ? PageState::loading : PageState::content);
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/future.h"
#include "widgets/content_refresh_indicator.h"

namespace sorvane {

enum class PageState { loading, error, empty, content };

class PageSkeleton : public Gtk::Stack {
 public:
  struct Options {
    // What a pull, F5 and Ctrl+R run; empty: the page does not refresh.
    std::function<Future<void>()> onRefresh;
    // Where the refresh spinner sits over the content.
    double maxContentWidth = 900;
    double horizontalInset = 24;
    // The cross-fade between pages; zero: none.
    guint fadeMilliseconds = 0;
    std::string spinnerName;
    int spinnerSize = 24;
    // Runs when the page that had the keyboard went and took it along (a
    // retry, a reload emptying the list), to hand it to whoever should
    // answer the owner's keys now.
    std::function<void()> onFocusLost;
  };

  // A message page: an icon above a text, and a button below.
  struct Message {
    std::string text;
    // The text's widget name and style class.
    std::string textName;
    std::string textClass;
    // Three lines at most, ellipsized, rather than wrapping without bound.
    bool boundedLines = false;
    // Above the text, Gtk::manage'd; none: no icon.
    Gtk::Widget* icon = nullptr;
    int iconGap = 0;
    // The button; no label: no button.
    std::string actionLabel;
    std::string actionName;
    std::string actionClass;
    std::function<void()> onAction;
    int actionGap = 0;
    // The column holding them.
    std::string name;
    int spacing = 12;
    // The column's distance from the top; none: centred in the page.
    std::optional<int> top;
    int sideMargin = 0;
    // Whether the page scrolls, and can be pulled where the owner refreshes.
    bool scrolls = true;
    // Scrolls as the skeleton's own scroller does, scroll bar and all.
    bool alwaysScrollable = false;
  };

  explicit PageSkeleton(Options options);
  ~PageSkeleton() override;
  PageSkeleton(const PageSkeleton&) = delete;
  PageSkeleton& operator=(const PageSkeleton&) = delete;

  void setError(const Message& message);
  void setEmpty(const Message& message);
  // A page of the owner's own in place of a message page.
  void setPage(PageState state, Gtk::Widget& page);

  // The content is a scroller of the owner's own (a list, a table); it is
  // pulled where the owner refreshes.
  void setContent(Gtk::ScrolledWindow& content);
  // The content is a widget that already holds its scroller (an overlay
  // around pulled(list), say); it is not wrapped.
  void setContent(Gtk::Widget& page);
  // The content is the skeleton's own scroller, set up as a page of its own
  // (always scrollable, so a pull works however short the content); the
  // owner adds its column to it.
  Gtk::ScrolledWindow& useOwnScroller(const std::string& name);
  // `scroller` wrapped in the pull, for an owner that places it itself.
  ContentRefreshIndicator& pulled(Gtk::ScrolledWindow& scroller);

  // Shows the page for `state`, the spinner turning only while it loads. A
  // page shows once it is visible itself: call this after show_all().
  void show(PageState state);

  // The page on show.
  [[nodiscard]] PageState state() const;
  [[nodiscard]] Gtk::Spinner& spinner() { return spinner_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }
  [[nodiscard]] const Gtk::ScrolledWindow& scroller() const { return scroller_; }
  // The message page's button, while it has one.
  [[nodiscard]] Gtk::Button* action(PageState state) const;
  // The pull of the content, while it has one.
  [[nodiscard]] ContentRefreshIndicator* contentRefresh() const;
  // The pull of any page, while it has one.
  [[nodiscard]] ContentRefreshIndicator* refresh(PageState state) const;

 private:
  struct Page {
    std::unique_ptr<Gtk::Button> action;
    std::unique_ptr<ContentRefreshIndicator> pull;
  };

  void setMessage(PageState state, const Message& message);
  void place(PageState state, Gtk::Widget& page);
  [[nodiscard]] bool refreshes() const { return static_cast<bool>(options_.onRefresh); }
  [[nodiscard]] ContentRefreshIndicator::Options pullOptions() const;
  Page& page(PageState state) { return pages_.at(static_cast<std::size_t>(state)); }
  [[nodiscard]] const Page& page(PageState state) const {
    return pages_.at(static_cast<std::size_t>(state));
  }

  Options options_;
  Gtk::Spinner spinner_;
  Gtk::ScrolledWindow scroller_;
  std::array<Page, 4> pages_;
  // A pull made for a scroller the owner places itself.
  std::unique_ptr<ContentRefreshIndicator> placedPull_;
};

// Gives `owner` the keyboard whenever it is shown without the focus inside
// it, so its keys (Escape, the arrows) reach it without a click first.
void takeFocusWhenShown(Gtk::Widget& owner);

}  // namespace sorvane
