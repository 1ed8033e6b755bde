/*
 * Supplies the English text for each message that AppLocalizations declares.
 * lookupAppLocalizations() creates this catalogue for the language code "en", and callers use it
 * through the base class. Most methods return a fixed literal; the rest insert a version, a name
 * or a count into a sentence, and a few of those choose between singular and plural. Nothing is
 * cached or shared: each call builds a new std::string that belongs to the caller. The texts hold
 * non-ASCII characters such as the ellipsis and the en dash, so the file's encoding matters when
 * it is edited.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

// Every pure virtual of the base has to be overridden here, or the class becomes abstract and
// std::make_unique in lookupAppLocalizations() no longer compiles. A message added to the base
// therefore needs a text in each catalogue at once.
class AppLocalizationsEn final : public AppLocalizations {
 public:
  // The name is the bare language code, so localeName() gives "en" even when the catalogue was
  // looked up for "en_GB".
  AppLocalizationsEn() : AppLocalizations("en") {}

  [[nodiscard]] std::string cancel() const override { return "Cancel"; }
  // The trailing underscore is needed because delete is a C++ keyword.
  [[nodiscard]] std::string delete_() const override { return "Delete"; }
  [[nodiscard]] std::string retry() const override { return "Retry"; }
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Something went wrong. Tap to retry.";
  }
  [[nodiscard]] std::string copy() const override { return "Copy"; }
  [[nodiscard]] std::string loadMore() const override { return "Load more"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Change organization"; }
  [[nodiscard]] std::string settings() const override { return "Settings"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Open documentation"; }
  [[nodiscard]] std::string noEventsYet() const override { return "No events yet."; }
  // The colon is part of this text; organization() returns the same word without it.
  [[nodiscard]] std::string organizationLabel() const override { return "Organization:"; }
  [[nodiscard]] std::string keyColumn() const override { return "Key"; }
  [[nodiscard]] std::string valueColumn() const override { return "Value"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Open Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override { return "Mute notifications"; }
  // The ellipsis is one character, not three dots, so a search for "..." does not find it.
  [[nodiscard]] std::string trayCheckForUpdates() const override { return "Check for updates…"; }
  // stillRunningMessage() tells the user to choose Quit in the tray menu, so the two texts have to
  // change together.
  [[nodiscard]] std::string trayQuit() const override { return "Quit"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "You're up to date"; }
  // The view is copied into a std::string because joining a string and a string_view with + is not
  // defined before C++26. With "1.4.2" the result is "Sorvane 1.4.2 is the latest version."
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " is the latest version.";
  }
  [[nodiscard]] std::string email() const override { return "Email"; }
  [[nodiscard]] std::string password() const override { return "Password"; }
  [[nodiscard]] std::string signIn() const override { return "Sign in"; }
  [[nodiscard]] std::string newVersionAvailable() const override {
    return "A new version of Sorvane is available.";
  }
  [[nodiscard]] std::string later() const override { return "Later"; }
  [[nodiscard]] std::string install() const override { return "Install"; }
  [[nodiscard]] std::string updateRequired() const override { return "Update required"; }
  [[nodiscard]] std::string newVersionRequired() const override {
    return "A new version of Sorvane is required to continue.";
  }
  [[nodiscard]] std::string update() const override { return "Update"; }
  // The version is appended unchanged after an en dash: "1.5.0" gives "Update available – 1.5.0".
  // An empty version leaves the dash and a trailing space.
  [[nodiscard]] std::string updateAvailableTitle(std::string_view version) const override {
    return "Update available – " + std::string(version);
  }
  [[nodiscard]] std::string navDashboard() const override { return "Dashboard"; }
  [[nodiscard]] std::string navEvents() const override { return "Events"; }
  [[nodiscard]] std::string navUsers() const override { return "Users"; }
  [[nodiscard]] std::string navMetrics() const override { return "Metrics"; }
  [[nodiscard]] std::string project() const override { return "Project"; }
  [[nodiscard]] std::string workspace() const override { return "Workspace"; }
  [[nodiscard]] std::string noOrganizationsFound() const override {
    return "No organizations found";
  }
  [[nodiscard]] std::string manageProjects() const override { return "Manage projects"; }
  [[nodiscard]] std::string organization() const override { return "Organization"; }
  [[nodiscard]] std::string newOrganization() const override { return "New organization"; }
  [[nodiscard]] std::string account() const override { return "Account"; }
  // Takes the locale as ready text and does not translate it, so "fr_CA" reads "Locale: fr_CA".
  [[nodiscard]] std::string localeLine(std::string_view locale) const override {
    return "Locale: " + std::string(locale);
  }
  [[nodiscard]] std::string manageAccountOnWeb() const override { return "Manage account on web"; }
  [[nodiscard]] std::string notificationPreferences() const override {
    return "Notification preferences";
  }
  // Adds the word but no "v" or build number; whatever else should appear has to be in the
  // argument.
  [[nodiscard]] std::string versionLine(std::string_view version) const override {
    return "Version " + std::string(version);
  }
  [[nodiscard]] std::string connectedToServer() const override { return "Connected to server"; }
  [[nodiscard]] std::string notConnectedToServer() const override {
    return "Not connected to server";
  }
  [[nodiscard]] std::string signOut() const override { return "Sign out"; }
  [[nodiscard]] std::string feed() const override { return "Feed"; }
  // The capitals are in the text itself, which is why this is a separate message from navEvents()
  // with its "Events".
  [[nodiscard]] std::string eventsHeader() const override { return "EVENTS"; }
  [[nodiscard]] std::string streamsHeader() const override { return "STREAMS"; }
  [[nodiscard]] std::string noStreamsYet() const override { return "No streams yet"; }
  // Differs from deleteStreamTitle() only by the question mark: this one names the action, the
  // other asks for confirmation.
  [[nodiscard]] std::string deleteStreamTooltip() const override { return "Delete stream"; }
  [[nodiscard]] std::string deleteEventTitle() const override { return "Delete event?"; }
  [[nodiscard]] std::string deleteEventMessage() const override {
    return "This will permanently delete this event. This action cannot be undone.";
  }
  [[nodiscard]] std::string deleteStreamTitle() const override { return "Delete stream?"; }
  [[nodiscard]] std::string iconLabel() const override { return "ICON"; }
  [[nodiscard]] std::string contentLabel() const override { return "CONTENT"; }
  [[nodiscard]] std::string dateLabel() const override { return "DATE"; }
  // Singular and plural are two messages without a count, so the choice between this and
  // imagesLabel() is left to the caller.
  [[nodiscard]] std::string imageLabel() const override { return "IMAGE"; }
  [[nodiscard]] std::string imagesLabel() const override { return "IMAGES"; }
  // Easily confused with metadataHeading(), which has the same word as "Metadata"; this one is in
  // capitals like the other event detail labels.
  [[nodiscard]] std::string metadataHeader() const override { return "METADATA"; }
  [[nodiscard]] std::string noMetadataForEvent() const override {
    return "No metadata for this event.";
  }
  [[nodiscard]] std::string userHeader() const override { return "USER"; }
  [[nodiscard]] std::string noUserForEvent() const override {
    return "No user was passed for this event.";
  }
  // States no limit, so the text stays true if the permitted size changes.
  [[nodiscard]] std::string imageTooLarge() const override { return "Image too large"; }
  [[nodiscard]] std::string unsupportedImageFormat() const override {
    return "Unsupported image format";
  }
  [[nodiscard]] std::string imageNotFoundAtUrl() const override {
    return "Image not found at that URL";
  }
  [[nodiscard]] std::string chainHeader() const override { return "CHAIN"; }
  [[nodiscard]] std::string seeChain() const override { return "See chain"; }
  // The quotes and the "#" are added here, so the stream is passed without them: "billing" gives
  // "#billing" in quotes, while "#billing" would show two signs.
  [[nodiscard]] std::string deleteStreamMessage(std::string_view stream) const override {
    return "All events in \"#" + std::string(stream) + "\" will be permanently deleted.";
  }
  [[nodiscard]] std::string customizeDisplay() const override { return "Customize display"; }
  [[nodiscard]] std::string dashboardEmpty() const override { return "Your dashboard is empty"; }
  // The 15 is fixed text and not an argument. If the period it describes changes, this sentence
  // has to change in each catalogue.
  [[nodiscard]] std::string onlineUsersWindow() const override { return "in the last 15 minutes"; }
  [[nodiscard]] std::string viewFullscreen() const override { return "View fullscreen"; }
  // Lower case and without a number, as is mapOnlineWord(); a count has to be put next to it by
  // the caller, and the word does not adapt to a count of one.
  [[nodiscard]] std::string mapUsersWord() const override { return "users"; }
  [[nodiscard]] std::string mapOnlineWord() const override { return "online"; }
  [[nodiscard]] std::string noMetricsYet() const override { return "No metrics yet"; }
  // Lower case to match the other ages, such as "5m ago", so they can stand in the same place.
  [[nodiscard]] std::string updatedJustNow() const override { return "just now"; }
  [[nodiscard]] std::string onboardingTitle() const override { return "First steps"; }
  [[nodiscard]] std::string onboardingSubtitle() const override {
    return "Send your first event in a few minutes.";
  }
  [[nodiscard]] std::string onboardingHide() const override { return "Hide"; }
  // The 7 is fixed here as well, and has to agree with the range of the data shown under this
  // title.
  [[nodiscard]] std::string dashboardEvents7dTitle() const override {
    return "Events – last 7 days";
  }
  [[nodiscard]] std::string dashboardWorldMapTitle() const override { return "Users by country"; }
  [[nodiscard]] std::string dashboardTopCountriesTitle() const override { return "Top countries"; }
  [[nodiscard]] std::string dashboardOnlineUsersTitle() const override { return "Online users"; }
  [[nodiscard]] std::string dashboardMetricWord() const override { return "Metric"; }
  [[nodiscard]] std::string dashboardChartWord() const override { return "Chart"; }
  [[nodiscard]] std::string searchUsersHint() const override { return "Search users…"; }
  [[nodiscard]] std::string noUsersYet() const override { return "No users yet"; }
  [[nodiscard]] std::string viewButton() const override { return "View"; }
  [[nodiscard]] std::string country() const override { return "Country"; }
  [[nodiscard]] std::string created() const override { return "Created"; }
  [[nodiscard]] std::string updated() const override { return "Updated"; }
  [[nodiscard]] std::string metadataHeading() const override { return "Metadata"; }
  [[nodiscard]] std::string noMetadataForUser() const override {
    return "No metadata for this user.";
  }
  [[nodiscard]] std::string activeStreams() const override { return "Active streams"; }
  [[nodiscard]] std::string recentEvents() const override { return "Recent events"; }
  // The unit is a single letter, so no plural form is needed. The number is used as given, without
  // conversion: 90 gives "90m ago", not "1h ago", and picking minutes, hours or days is up to the
  // caller.
  [[nodiscard]] std::string updatedMinutesAgo(int minutes) const override {
    return std::to_string(minutes) + "m ago";
  }
  [[nodiscard]] std::string updatedHoursAgo(int hours) const override {
    return std::to_string(hours) + "h ago";
  }
  [[nodiscard]] std::string updatedDaysAgo(int days) const override {
    return std::to_string(days) + "d ago";
  }
  // Both arguments are plain int, so swapping them compiles without a warning: the completed count
  // comes first, and (2, 5) gives "2 of 5 first steps completed". The words "first steps" repeat
  // onboardingTitle().
  [[nodiscard]] std::string onboardingProgress(int completed, int total) const override {
    return std::to_string(completed) + " of " + std::to_string(total) + " first steps completed";
  }
  [[nodiscard]] std::string streamEventCount(int count) const override {
    return std::to_string(count) + " events";
  }
  [[nodiscard]] std::string moreNewEvents(int count) const override {
    // One needs the singular noun, so it has a sentence of its own; 4 goes on to "4 more new
    // events". Zero would take the plural too, but the base class promises a count of at least 1.
    if (count == 1) return "1 more new event";
    return std::to_string(count) + " more new events";
  }
  // Has no noun, so the same words fit any count and any kind of list: 1 gives "1 more not shown"
  // and 12 gives "12 more not shown".
  [[nodiscard]] std::string moreNotShown(std::size_t count) const override {
    return std::to_string(count) + " more not shown";
  }
  // Has the same text as close() but is kept apart, so that an accessible name can be reworded
  // without changing a visible label.
  [[nodiscard]] std::string a11yClose() const override { return "Close"; }
  [[nodiscard]] std::string a11yBack() const override { return "Back"; }
  [[nodiscard]] std::string a11yPrevious() const override { return "Previous"; }
  [[nodiscard]] std::string a11yNext() const override { return "Next"; }
  [[nodiscard]] std::string a11yZoomIn() const override { return "Zoom in"; }
  [[nodiscard]] std::string a11yZoomOut() const override { return "Zoom out"; }
  [[nodiscard]] std::string a11yRefresh() const override { return "Refresh"; }
  [[nodiscard]] std::string a11yDismiss() const override { return "Dismiss"; }
  [[nodiscard]] std::string keyboardShortcuts() const override { return "Keyboard shortcuts"; }
  [[nodiscard]] std::string shortcutsSections() const override { return "Sections"; }
  [[nodiscard]] std::string shortcutsInSection() const override { return "In a section"; }
  [[nodiscard]] std::string shortcutsWindow() const override { return "Window"; }
  [[nodiscard]] std::string shortcutSearchUsers() const override { return "Search users"; }
  // Same word as a11yRefresh(), here as the description of a key in the shortcuts list.
  [[nodiscard]] std::string shortcutRefresh() const override { return "Refresh"; }
  [[nodiscard]] std::string shortcutClosePanel() const override {
    return "Close the open panel or dialog";
  }
  [[nodiscard]] std::string shortcutCloseWindow() const override { return "Close the window"; }
  [[nodiscard]] std::string linkOpenFailedTitle() const override {
    return "Couldn't open the link";
  }
  [[nodiscard]] std::string linkOpenFailedMessage() const override {
    return "No browser could open this address. Copy it to open it yourself.";
  }
  [[nodiscard]] std::string copyLink() const override { return "Copy link"; }
  [[nodiscard]] std::string close() const override { return "Close"; }
  [[nodiscard]] std::string stillRunningTitle() const override {
    return "Sorvane is still running";
  }
  [[nodiscard]] std::string stillRunningMessage() const override {
    // The two adjacent literals are joined at compile time. The space that ends the first one
    // keeps "or" and "press" apart.
    return "It keeps running in the system tray. To quit, choose Quit in the tray icon's menu, or "
           "press Ctrl+Q in its window.";
  }
  [[nodiscard]] std::string newEventsAbove(std::size_t count) const override {
    // The parentheses are required: + binds tighter than == and ?:, so without them the sum would
    // be compared with 1. A count of 1 gives "1 new event", 3 gives "3 new events".
    return std::to_string(count) + (count == 1 ? " new event" : " new events");
  }
  [[nodiscard]] std::string menuOpen() const override { return "Open"; }
  [[nodiscard]] std::string menuCopyEventId() const override { return "Copy event ID"; }
  // Carries an ellipsis that delete_() does not have, so the two cannot replace each other.
  [[nodiscard]] std::string menuDeleteEvent() const override { return "Delete…"; }
  [[nodiscard]] std::string menuCopyUserId() const override { return "Copy user ID"; }
};

}  // namespace sorvane
