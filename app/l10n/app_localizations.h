// The message catalogue: every text the user sees, in English, Spanish,
// French and Vietnamese. One concrete catalogue per language; creating one is
// cheap and it holds nothing but its locale name.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sorvane {

// A locale as the desktop names it: language, optional script and region.
struct Locale {
  std::string languageCode;
  std::string scriptCode;
  std::string countryCode;

  // Parses a POSIX locale name ("fr_CA.UTF-8", "sr_RS@latin", "vi") or a
  // BCP 47 tag ("pt-BR"); the encoding and modifier are dropped and
  // deprecated language codes mapped to their current ones ("iw" → "he").
  static Locale parse(std::string_view name);
  // Language, script and region, those present, joined by underscores.
  [[nodiscard]] std::string toString() const;
};

class AppLocalizations {
 public:
  explicit AppLocalizations(std::string localeName) : localeName_(std::move(localeName)) {}
  virtual ~AppLocalizations() = default;

  [[nodiscard]] const std::string& localeName() const { return localeName_; }

  // Shared by several screens.
  [[nodiscard]] virtual std::string cancel() const = 0;
  [[nodiscard]] virtual std::string delete_() const = 0;
  [[nodiscard]] virtual std::string retry() const = 0;
  [[nodiscard]] virtual std::string somethingWentWrongTapToRetry() const = 0;
  [[nodiscard]] virtual std::string copy() const = 0;
  [[nodiscard]] virtual std::string loadMore() const = 0;
  [[nodiscard]] virtual std::string changeOrganization() const = 0;
  [[nodiscard]] virtual std::string settings() const = 0;
  [[nodiscard]] virtual std::string openDocumentation() const = 0;
  [[nodiscard]] virtual std::string noEventsYet() const = 0;
  [[nodiscard]] virtual std::string organizationLabel() const = 0;
  [[nodiscard]] virtual std::string keyColumn() const = 0;
  [[nodiscard]] virtual std::string valueColumn() const = 0;

  // Tray menu and the explicit update check.
  [[nodiscard]] virtual std::string trayOpenApp() const = 0;
  [[nodiscard]] virtual std::string trayMuteNotifications() const = 0;
  [[nodiscard]] virtual std::string trayCheckForUpdates() const = 0;
  [[nodiscard]] virtual std::string trayQuit() const = 0;
  [[nodiscard]] virtual std::string upToDateTitle() const = 0;
  [[nodiscard]] virtual std::string upToDateMessage(std::string_view version) const = 0;

  // Sign-in screen.
  [[nodiscard]] virtual std::string email() const = 0;
  [[nodiscard]] virtual std::string password() const = 0;
  [[nodiscard]] virtual std::string signIn() const = 0;

  // Update prompts.
  [[nodiscard]] virtual std::string updateAvailableTitle(std::string_view version) const = 0;
  [[nodiscard]] virtual std::string newVersionAvailable() const = 0;
  [[nodiscard]] virtual std::string later() const = 0;
  [[nodiscard]] virtual std::string install() const = 0;
  [[nodiscard]] virtual std::string updateRequired() const = 0;
  [[nodiscard]] virtual std::string newVersionRequired() const = 0;
  [[nodiscard]] virtual std::string update() const = 0;

  // Main screen and its sidebar.
  [[nodiscard]] virtual std::string navDashboard() const = 0;
  [[nodiscard]] virtual std::string navEvents() const = 0;
  [[nodiscard]] virtual std::string navUsers() const = 0;
  [[nodiscard]] virtual std::string navMetrics() const = 0;

  // Organization and project switcher.
  [[nodiscard]] virtual std::string project() const = 0;
  [[nodiscard]] virtual std::string workspace() const = 0;
  [[nodiscard]] virtual std::string noOrganizationsFound() const = 0;
  [[nodiscard]] virtual std::string manageProjects() const = 0;
  [[nodiscard]] virtual std::string organization() const = 0;
  [[nodiscard]] virtual std::string newOrganization() const = 0;

  // Settings screen.
  [[nodiscard]] virtual std::string account() const = 0;
  [[nodiscard]] virtual std::string localeLine(std::string_view locale) const = 0;
  [[nodiscard]] virtual std::string manageAccountOnWeb() const = 0;
  [[nodiscard]] virtual std::string notificationPreferences() const = 0;
  [[nodiscard]] virtual std::string versionLine(std::string_view version) const = 0;
  [[nodiscard]] virtual std::string connectedToServer() const = 0;
  [[nodiscard]] virtual std::string notConnectedToServer() const = 0;
  [[nodiscard]] virtual std::string signOut() const = 0;

  // Events screen, event detail, pictures and chain.
  [[nodiscard]] virtual std::string feed() const = 0;
  [[nodiscard]] virtual std::string eventsHeader() const = 0;
  [[nodiscard]] virtual std::string streamsHeader() const = 0;
  [[nodiscard]] virtual std::string noStreamsYet() const = 0;
  [[nodiscard]] virtual std::string deleteStreamTooltip() const = 0;
  [[nodiscard]] virtual std::string deleteEventTitle() const = 0;
  [[nodiscard]] virtual std::string deleteEventMessage() const = 0;
  [[nodiscard]] virtual std::string deleteStreamMessage(std::string_view stream) const = 0;
  [[nodiscard]] virtual std::string deleteStreamTitle() const = 0;
  [[nodiscard]] virtual std::string iconLabel() const = 0;
  [[nodiscard]] virtual std::string contentLabel() const = 0;
  [[nodiscard]] virtual std::string dateLabel() const = 0;
  [[nodiscard]] virtual std::string imageLabel() const = 0;
  [[nodiscard]] virtual std::string imagesLabel() const = 0;
  [[nodiscard]] virtual std::string metadataHeader() const = 0;
  [[nodiscard]] virtual std::string noMetadataForEvent() const = 0;
  [[nodiscard]] virtual std::string userHeader() const = 0;
  [[nodiscard]] virtual std::string noUserForEvent() const = 0;
  [[nodiscard]] virtual std::string imageTooLarge() const = 0;
  [[nodiscard]] virtual std::string unsupportedImageFormat() const = 0;
  [[nodiscard]] virtual std::string imageNotFoundAtUrl() const = 0;
  [[nodiscard]] virtual std::string chainHeader() const = 0;
  [[nodiscard]] virtual std::string seeChain() const = 0;

  // Dashboard, metrics, onboarding and the dashboard grid.
  [[nodiscard]] virtual std::string customizeDisplay() const = 0;
  [[nodiscard]] virtual std::string dashboardEmpty() const = 0;
  [[nodiscard]] virtual std::string onlineUsersWindow() const = 0;
  [[nodiscard]] virtual std::string viewFullscreen() const = 0;
  [[nodiscard]] virtual std::string mapUsersWord() const = 0;
  [[nodiscard]] virtual std::string mapOnlineWord() const = 0;
  [[nodiscard]] virtual std::string noMetricsYet() const = 0;
  [[nodiscard]] virtual std::string updatedJustNow() const = 0;
  [[nodiscard]] virtual std::string onboardingTitle() const = 0;
  [[nodiscard]] virtual std::string onboardingSubtitle() const = 0;
  [[nodiscard]] virtual std::string onboardingHide() const = 0;
  [[nodiscard]] virtual std::string dashboardEvents7dTitle() const = 0;
  [[nodiscard]] virtual std::string dashboardWorldMapTitle() const = 0;
  [[nodiscard]] virtual std::string dashboardTopCountriesTitle() const = 0;
  [[nodiscard]] virtual std::string dashboardOnlineUsersTitle() const = 0;
  [[nodiscard]] virtual std::string dashboardMetricWord() const = 0;
  [[nodiscard]] virtual std::string dashboardChartWord() const = 0;
  [[nodiscard]] virtual std::string updatedMinutesAgo(int minutes) const = 0;
  [[nodiscard]] virtual std::string updatedHoursAgo(int hours) const = 0;
  [[nodiscard]] virtual std::string updatedDaysAgo(int days) const = 0;
  [[nodiscard]] virtual std::string onboardingProgress(int completed, int total) const = 0;

  // Users screen and user detail.
  [[nodiscard]] virtual std::string searchUsersHint() const = 0;
  [[nodiscard]] virtual std::string noUsersYet() const = 0;
  [[nodiscard]] virtual std::string viewButton() const = 0;
  [[nodiscard]] virtual std::string country() const = 0;
  [[nodiscard]] virtual std::string created() const = 0;
  [[nodiscard]] virtual std::string updated() const = 0;
  [[nodiscard]] virtual std::string metadataHeading() const = 0;
  [[nodiscard]] virtual std::string noMetadataForUser() const = 0;
  [[nodiscard]] virtual std::string activeStreams() const = 0;
  [[nodiscard]] virtual std::string recentEvents() const = 0;
  [[nodiscard]] virtual std::string streamEventCount(int count) const = 0;
  // Below a list cut to what a screen shows: how many items were left out.
  [[nodiscard]] virtual std::string moreNotShown(std::size_t count) const = 0;

  // Desktop notifications: the one that sums up the events of a burst beyond
  // those raised one by one (`count` is at least 1).
  [[nodiscard]] virtual std::string moreNewEvents(int count) const = 0;

  // Accessible names of controls that show only an icon; never shown.
  [[nodiscard]] virtual std::string a11yClose() const = 0;
  [[nodiscard]] virtual std::string a11yBack() const = 0;
  [[nodiscard]] virtual std::string a11yPrevious() const = 0;
  [[nodiscard]] virtual std::string a11yNext() const = 0;
  [[nodiscard]] virtual std::string a11yZoomIn() const = 0;
  [[nodiscard]] virtual std::string a11yZoomOut() const = 0;
  [[nodiscard]] virtual std::string a11yRefresh() const = 0;
  [[nodiscard]] virtual std::string a11yDismiss() const = 0;

  // The keyboard shortcuts and the window that lists them.
  [[nodiscard]] virtual std::string keyboardShortcuts() const = 0;
  [[nodiscard]] virtual std::string shortcutsSections() const = 0;
  [[nodiscard]] virtual std::string shortcutsInSection() const = 0;
  [[nodiscard]] virtual std::string shortcutsWindow() const = 0;
  [[nodiscard]] virtual std::string shortcutSearchUsers() const = 0;
  [[nodiscard]] virtual std::string shortcutRefresh() const = 0;
  [[nodiscard]] virtual std::string shortcutClosePanel() const = 0;
  [[nodiscard]] virtual std::string shortcutCloseWindow() const = 0;
  // The alert of a link no browser opened.
  [[nodiscard]] virtual std::string linkOpenFailedTitle() const = 0;
  [[nodiscard]] virtual std::string linkOpenFailedMessage() const = 0;
  [[nodiscard]] virtual std::string copyLink() const = 0;
  [[nodiscard]] virtual std::string close() const = 0;
  // The notification of the first close to the tray.
  [[nodiscard]] virtual std::string stillRunningTitle() const = 0;
  [[nodiscard]] virtual std::string stillRunningMessage() const = 0;
  // The feed's note of events that came above the cards in view (`count` is
  // at least 1), and the menus of an event card and a user row.
  [[nodiscard]] virtual std::string newEventsAbove(std::size_t count) const = 0;
  [[nodiscard]] virtual std::string menuOpen() const = 0;
  [[nodiscard]] virtual std::string menuCopyEventId() const = 0;
  [[nodiscard]] virtual std::string menuDeleteEvent() const = 0;
  [[nodiscard]] virtual std::string menuCopyUserId() const = 0;

 private:
  std::string localeName_;
};

// Language codes with a catalogue, in order of preference; the first is the
// fallback.
const std::vector<std::string>& supportedLanguageCodes();

// True when the locale's language has a catalogue.
bool isSupportedLocale(const Locale& locale);

// The catalogue for the locale's language (script and region are ignored).
// Throws std::invalid_argument for an unsupported language.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const Locale& locale);

// The interface language: the first of the desktop's preferred languages
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) that has a catalogue, else English.
Locale resolveAppLocale();

}  // namespace sorvane
