/*
 * Builds a panel of step cards from a JSON object and shows for a moment when the project
 * identifier has been copied. The OnboardingCard constructor lays everything out once: header,
 * progress figures, then up to two rows from stepRow, which makes one StepCard per step and keeps
 * pointers to them in cards_. The JSON is read through text, flag, count and stepList, so a
 * missing or wrongly typed member falls back to a default. A click on an identifier card runs
 * _copyId, which sets _copied, has rebuild pass it to the cards, and takes it back after a delay.
 */
#include "screens/dashboard/onboarding_card.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

#include "config.h"
#include "core/async.h"
#include "l10n/app_localizations.h"
#include "open_in_browser.h"
#include "platform.h"
#include "theme/theme.h"
#include "ui/bounded_label.h"
#include "ui/clipboard_text.h"
#include "ui/style_sheet.h"
#include "ui/widget_style.h"
#include "widgets/sv_card.h"

namespace sorvane {

namespace {

constexpr int kIconSize = 22;
// The most an action link asks for; a longer label is cut.
constexpr int kLinkWidthChars = 48;

// Every icon the guide may name: the icons this client ships.
constexpr std::array<std::string_view, 28> kKnownIcons = {"alert-circle",
                                                          "arrow-narrow-left",
                                                          "bar-chart-02",
                                                          "check-circle",
                                                          "check",
                                                          "chevron-left",
                                                          "chevron-right",
                                                          "chevron-selector-vertical",
                                                          "copy-01",
                                                          "expand-01",
                                                          "eye",
                                                          "grid-01",
                                                          "hash-01",
                                                          "image-broken",
                                                          "info-square",
                                                          "link-external-01",
                                                          "list",
                                                          "log-out-01",
                                                          "noorganization-squircle",
                                                          "refresh-cw-01",
                                                          "search-lg",
                                                          "settings-01",
                                                          "trash-01",
                                                          "user-01",
                                                          "users-01",
                                                          "x-close",
                                                          "zoom-in",
                                                          "zoom-out"};

// A member of the guide's JSON, when it has the type the guide reads; a
// value of another type counts as absent.
std::optional<std::string> text(const Json& object, const char* key) {
  // Takes any JSON value: for a null, an array or a number the member counts as absent, so callers
  // need not check the type of a step first.
  if (!object.is_object()) return std::nullopt;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_string()) return std::nullopt;
  return member->get<std::string>();
}

// True only for a JSON boolean true; the string "true" and the number 1 both read as false, as
// does a missing member.
bool flag(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto member = object.find(key);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Reads a whole number; a fraction such as 2.5 or a string gives the fallback. The value is read
// as 64 bits and clamped before it is narrowed, so 3000000000 becomes 2147483647 instead of
// wrapping to a negative int.
int count(const Json& object, const char* key, int fallback) {
  if (!object.is_object()) return fallback;
  const auto member = object.find(key);
  if (member == object.end() || !member->is_number_integer()) return fallback;
  const auto value = member->get<std::int64_t>();
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

// Copies the object entries of the named array in their order and drops the rest: [{"title":"A"},
// 5, null] gives one step. A missing guide, a missing key or a value that is no array gives an
// empty array, which the constructor takes as "no row".
Json stepList(const std::optional<Json>& onboarding, const char* key) {
  if (!onboarding || !onboarding->is_object()) return Json::array();
  const auto member = onboarding->find(key);
  if (member == onboarding->end() || !member->is_array()) return Json::array();
  Json steps = Json::array();
  for (const Json& step : *member) {
    if (step.is_object()) steps.push_back(step);
  }
  return steps;
}

}  // namespace

namespace detail {

// The name must match an entry of the list exactly, case included: "eye" gives
// "assets/icons/eye.svg", while "Eye", "" or "../eye" gives nothing. The path is put together only
// after the match, so a new icon has to be added to the list before a step can show it.
std::optional<std::string> stepIconAsset(const std::string& name) {
  if (std::find(kKnownIcons.begin(), kKnownIcons.end(), name) == kKnownIcons.end()) {
    return std::nullopt;
  }
  return "assets/icons/" + name + ".svg";
}

// Picks the address from the step's "route". Two routes have a page of their own; a missing or
// unknown route leads to the site's base address, so a link has somewhere to go even for a route
// added to the service later.
std::string _stepUrl(const Json& step) {
  const std::string route = text(step, "route").value_or("");
  // The token page is not translated: it has no language segment.
  if (route == "studio_tokens_new") return std::string(siteBaseUrl) + "/my/tokens/new";
  if (route == "site_docs") {
    std::string path = "/docs";
    if (const auto fragment = text(step, "routeFragment")) {
      // Kept a valid address whatever the service sends.
      gchar* escaped = g_uri_escape_string(fragment->c_str(), "!$&'()*+,;=:@/?", FALSE);
      // The '#' is added by hand because it has to stay a separator, while one inside the fragment
      // is escaped. "api keys" gives "/docs#api%20keys", and "a#b" gives "/docs#a%23b". The FALSE
      // argument has non-ASCII bytes percent-encoded as well.
      path += '#';
      path += escaped;
      // g_uri_escape_string returns a newly allocated string that the caller owns; path has its
      // own copy by now.
      g_free(escaped);
    }
    return prodSiteUrl(path);
  }
  return std::string(siteBaseUrl);
}

// Lays the card out from the step it takes over. There are three shapes: an identifier step with a
// clickable icon and a copy row, an open step with its own icon and perhaps a link, and a finished
// step with a green check and no link. Members that a shape does not use stay null, so the
// accessors for the buttons can return null.
StepCard::StepCard(const AppLocalizations& localizations, Json step, const std::string& projectId,
                   std::function<void()> onCopy)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), step_(std::move(step)) {
  styled(*this, "sv-step-card");
  // A step without a type counts as an "action" step; only "project_id" gets the copy controls.
  projectIdStep_ = text(step_, "type").value_or("action") == "project_id";
  complete_ = flag(step_, "complete");
  // The identifier step as well, though it keeps its copy row when done.
  if (complete_) styled(*this, "sv-step-complete");

  if (projectIdStep_) {
    icon_ = Gtk::manage(
        new TintedIcon(platform().asset("assets/icons/hash-01.svg"), kIconSize, palette::kText));
    iconButton_ = Gtk::manage(new Gtk::Button());
    iconButton_->set_name("step-copy-icon");
    iconButton_->set_relief(Gtk::RELIEF_NONE);
    iconButton_->set_halign(Gtk::ALIGN_START);
    iconButton_->get_accessible()->set_name(localizations.copy());
    styled(*iconButton_, "sv-step-icon");
    iconButton_->add(*icon_);
    // The handler holds its own copy of onCopy, because the original is moved into the copy button
    // further down. Moving it here instead would leave that button without a callback.
    iconButton_->signal_clicked().connect([onCopy] { onCopy(); });
    pack_start(*iconButton_, false, false);
  } else {
    std::optional<std::string> asset;
    if (complete_) {
      asset = "assets/icons/check-circle.svg";
    } else {
      // A step that names no icon gets the hash icon; one that names an unknown icon gets none.
      asset = stepIconAsset(text(step_, "icon").value_or("hash-01"));
    }
    // An icon this client does not ship leaves its place blank.
    icon_ = Gtk::manage(new TintedIcon(asset ? platform().asset(*asset) : std::string(), kIconSize,
                                       complete_ ? palette::kSuccess : palette::kText));
    icon_->set_halign(Gtk::ALIGN_START);
    pack_start(*icon_, false, false);
  }

  title_.set_name("step-title");
  title_.set_xalign(0);
  title_.set_margin_top(10);
  styled(title_, "sv-step-title");
  setBoundedText(title_, text(step_, "title").value_or(""), 3);
  pack_start(title_, false, false);

  if (const auto description = text(step_, "description")) {
    auto* label = Gtk::manage(new Gtk::Label());
    label->set_xalign(0);
    label->set_margin_top(4);
    styled(*label, "sv-step-description");
    setBoundedText(*label, *description, 6);
    pack_start(*label, false, false);
  }

  if (projectIdStep_) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 10));
    row->set_valign(Gtk::ALIGN_END);
    row->set_margin_top(8);
    auto* field = Gtk::manage(new Gtk::Box());
    styled(*field, "sv-project-id-field");
    auto* id = Gtk::manage(new Gtk::Label());
    id->set_name("step-project-id");
    id->set_xalign(0);
    setOneLine(*id, projectId);
    id->set_selectable(true);
    // Has to follow set_selectable, which makes a GTK 3 label focusable. The identifier can still
    // be selected with the pointer, but keyboard focus passes it by and goes to the buttons.
    id->set_can_focus(false);
    styled(*id, "sv-monospace");
    styled(*id, "sv-project-id");
    field->pack_start(*id, true, true);
    row->pack_start(*field, true, true);
    copyButton_ = Gtk::manage(new SvSquareIconButton({.iconAsset = "assets/icons/copy-01.svg",
                                                      .activeIconAsset = "assets/icons/check.svg",
                                                      .iconSize = 14,
                                                      .size = 30,
                                                      .onTap = std::move(onCopy),
                                                      .tooltip = localizations.copy()}));
    copyButton_->set_name("step-copy");
    row->pack_start(*copyButton_, false, false);
    // Pushed to the bottom of the card.
    pack_end(*row, false, false);
  } else if (!complete_) {
    // No link for a finished step, nor for one without an "actionLabel": there would be no text to
    // put on the button.
    if (const auto label = text(step_, "actionLabel")) {
      link_ = Gtk::manage(new Gtk::Button());
      auto* linkText = Gtk::manage(new Gtk::Label());
      // As wide as its text up to a bound, cut with an ellipsis past it.
      setBoundedText(*linkText, *label, 1, kLinkWidthChars);
      linkText->set_line_wrap(false);
      link_->add(*linkText);
      link_->set_name("step-link");
      link_->set_relief(Gtk::RELIEF_NONE);
      link_->set_halign(Gtk::ALIGN_START);
      link_->set_valign(Gtk::ALIGN_END);
      link_->set_margin_top(8);
      styled(*link_, "sv-step-link");
      // The address is worked out at the click from step_, which the card keeps for this purpose.
      // The handler captures this, which holds because the button is a child of the card.
      link_->signal_clicked().connect([this] { detach(openInBrowser(_stepUrl(step_))); });
      pack_end(*link_, false, false);
    }
  }
  // Gives an identifier step its resting look. This also applies to a finished one, which
  // therefore shows the hash icon in the text colour rather than the green check; other steps are
  // left as built above.
  setCopied(false);
  show_all();
}

// Changes the icon's picture and colour and the copy button together, so both controls show the
// same state. The early return is needed because copyButton_ is null on other steps; it also lets
// callers run over all cards without sorting them.
void StepCard::setCopied(bool copied) {
  if (!projectIdStep_) return;
  icon_->setPath(
      platform().asset(copied ? "assets/icons/check-circle.svg" : "assets/icons/hash-01.svg"));
  icon_->setColor(copied ? palette::kSuccess : palette::kText);
  copyButton_->setActive(copied);
}

}  // namespace detail

// Reads the guide's content once, from options_; there is no update path, so new figures need a
// new card. Only the copied mark changes afterwards.
OnboardingCard::OnboardingCard(const AppLocalizations& localizations, Options options)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), options_(std::move(options)) {
  useStyleSheet("onboarding_card");
  set_name("onboarding-guide");
  // An empty object stands in for missing content, so the counts below take their fallbacks of 4
  // and 0.
  const Json onboarding = options_.onboarding.value_or(Json::object());

  // Header: title and subtitle, the hide button at the right.
  auto* header = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* texts = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  auto* title = Gtk::manage(new Gtk::Label(localizations.onboardingTitle()));
  title->set_xalign(0);
  wrapInLines(*title);
  styled(*title, "sv-onboarding-title");
  auto* subtitle = Gtk::manage(new Gtk::Label(localizations.onboardingSubtitle()));
  subtitle->set_xalign(0);
  wrapInLines(*subtitle);
  styled(*subtitle, "sv-onboarding-subtitle");
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle, false, false);
  header->pack_start(*texts, true, true);
  hide_ = Gtk::manage(new SvSquareIconButton({.iconAsset = "assets/icons/trash-01.svg",
                                              .iconSize = 12,
                                              .size = 30,
                                              .onTap =
                                                  [this] {
                                                    // onHide may be empty, and calling an empty
                                                    // std::function throws. The card does not hide
                                                    // itself; that is left to the owner's callback.
                                                    if (options_.onHide) options_.onHide();
                                                  },
                                              .tooltip = localizations.onboardingHide()}));
  hide_->set_name("onboarding-hide");
  header->pack_start(*hide_, false, false);
  content_.pack_start(*header, false, false);

  // Progress.
  // Counts of steps: none below zero, and no more done than there are.
  const int total = std::max(0, count(onboarding, "totalSteps", 4));
  // total is raised to at least 0 first, since std::clamp needs its lower bound not to exceed the
  // upper. With 4 steps, 6 completed becomes 4 and -1 becomes 0; with a total of -3, both end up
  // 0.
  const int completed = std::clamp(count(onboarding, "completedSteps", 0), 0, total);
  // A total of 0 would divide by zero, so it shows an empty bar. The cast keeps the division from
  // being done in whole numbers: 3 of 4 gives 0.75, not 0.
  const double fraction = total < 1 ? 0.0 : static_cast<double>(completed) / total;
  progress_.set_name("onboarding-progress");
  progress_.set_fraction(std::clamp(fraction, 0.0, 1.0));
  progress_.set_margin_top(20);
  styled(progress_, "sv-onboarding-progress");
  content_.pack_start(progress_, false, false);
  progressText_.set_name("onboarding-progress-text");
  progressText_.set_text(localizations.onboardingProgress(completed, total));
  progressText_.set_xalign(0);
  wrapInLines(progressText_);
  progressText_.set_margin_top(10);
  // The gap below the progress stays when there are no steps to follow.
  progressText_.set_margin_bottom(20);
  styled(progressText_, "sv-onboarding-progress-text");
  // Read back from the label, so it has to come after set_text; a screen reader then gets the same
  // wording that is on screen.
  progress_.get_accessible()->set_name(progressText_.get_text());
  content_.pack_start(progressText_, false, false);

  // The rows of step cards.
  const Json setup = stepList(options_.onboarding, "setupSteps");
  const Json milestones = stepList(options_.onboarding, "milestoneSteps");
  // Setup steps go first, which also fixes the order of cards_, as stepRow appends to it.
  if (!setup.empty()) content_.pack_start(*stepRow(localizations, setup), false, false);
  if (!milestones.empty()) {
    Gtk::Box* row = stepRow(localizations, milestones);
    // Space is needed only between two rows; a milestone row on its own already has the gap below
    // the progress text.
    if (!setup.empty()) row->set_margin_top(20);
    content_.pack_start(*row, false, false);
  }

  pack_start(*Gtk::manage(new SvCard(content_, 20)), true, true);
  show_all();
}

// Makes one row and adds its cards to cards_ without clearing it, so a second call extends the
// list. The pointers there do not own the cards: these are managed by the row, and the row by the
// box it is packed into.
Gtk::Box* OnboardingCard::stepRow(const AppLocalizations& localizations, const Json& steps) {
  // Equal shares of the width, every card as tall as the tallest.
  auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 20));
  row->set_homogeneous(true);
  for (const Json& step : steps) {
    auto* card = Gtk::manage(new detail::StepCard(localizations, step, options_.projectId,
                                                  [this] { detach(_copyId()); }));
    row->pack_start(*card, true, true);
    cards_.push_back(card);
  }
  return row;
}

// Despite the name, no widget is built anew: it passes _copied on to the existing cards.
void OnboardingCard::rebuild() {
  for (auto* card : cards_) card->setCopied(_copied);
}

// Shows the mark at once and clears it kCopiedDuration later. With copies at 0 ms and 1500 ms the
// mark goes at 2000 ms, and the second wait finds it already cleared at 3500 ms.
Future<void> OnboardingCard::_copyId() {
  const LivenessToken alive = scope_.token();
  copyText(*this, options_.projectId);
  _copied = true;
  rebuild();
  // Each copy waits on its own; the first wait to end clears the mark.
  co_await delay(kCopiedDuration, scope_.cancellable());
  // The card may have been destroyed during the wait, for instance when the dashboard is reloaded.
  // The token was taken before the wait and lives in the coroutine, so it can be tested without
  // touching a member; _copied and cards_ may be used only after this test.
  if (!alive) co_return;
  _copied = false;
  rebuild();
}

}  // namespace sorvane
