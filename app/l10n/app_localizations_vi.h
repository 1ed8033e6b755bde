/*
 * Supplies the Vietnamese wording of the user interface by overriding the text methods of
 * AppLocalizations. Callers work through the base interface, and each call returns a newly built
 * std::string, either from a fixed literal or by joining literals with the arguments. No call
 * changes the object, so the methods can be used in any order. Vietnamese nouns don't change form
 * with number, so the counters here are plain concatenations with no singular or plural branch.
 */
#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

// The interface comes entirely from the base class, and override makes the compiler reject a
// method whose name or signature no longer matches it. There are no data members here: a new
// phrase needs a virtual method in the base first, then its Vietnamese text in this class.
class AppLocalizationsVi final : public AppLocalizations {
 public:
  // Passes the language tag to the base; it is the only thing that identifies this object as
  // Vietnamese, since the text methods don't consult it.
  AppLocalizationsVi() : AppLocalizations("vi") {}

  // Many Vietnamese letters carry two marks or come from the extended Latin range and take three
  // bytes in UTF-8. Here a precomposed ủ makes a three-letter word five bytes long, so layout or
  // truncation code must not treat size() as a number of characters.
  [[nodiscard]] std::string cancel() const override { return "Hủy"; }
  [[nodiscard]] std::string delete_() const override { return "Xóa"; }
  [[nodiscard]] std::string retry() const override { return "Thử lại"; }
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Đã xảy ra lỗi. Nhấn để thử lại.";
  }
  [[nodiscard]] std::string copy() const override { return "Sao chép"; }
  [[nodiscard]] std::string loadMore() const override { return "Tải thêm"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Đổi tổ chức"; }
  // Vietnamese uses the same words for the noun "settings" and the verb "install", so this and
  // install() return equal strings. Text returned from this class therefore can't serve as a key
  // to tell two actions apart.
  [[nodiscard]] std::string settings() const override { return "Cài đặt"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Mở tài liệu"; }
  // Written as a sentence with a full stop, whereas noStreamsYet(), noMetricsYet() and
  // noUsersYet() have none. A caller shouldn't add punctuation of its own.
  [[nodiscard]] std::string noEventsYet() const override { return "Chưa có sự kiện nào."; }
  // The colon belongs to the string and, unlike in French, follows the word without a space.
  // organization() returns the same words without it.
  [[nodiscard]] std::string organizationLabel() const override { return "Tổ chức:"; }
  [[nodiscard]] std::string keyColumn() const override { return "Khóa"; }
  [[nodiscard]] std::string valueColumn() const override { return "Giá trị"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Mở Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override { return "Tắt thông báo"; }
  [[nodiscard]] std::string trayCheckForUpdates() const override { return "Kiểm tra cập nhật…"; }
  [[nodiscard]] std::string trayQuit() const override { return "Thoát"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Bạn đã dùng bản mới nhất"; }
  // The version lands in the middle of the sentence, so both neighbouring literals carry the space
  // that separates it. The view is copied into a std::string first, which lets + join the pieces
  // and leaves the result independent of the caller's buffer.
  [[nodiscard]] std::string upToDateMessage(std::string_view version) const override {
    return "Sorvane " + std::string(version) + " là phiên bản mới nhất.";
  }
  [[nodiscard]] std::string email() const override { return "Email"; }
  [[nodiscard]] std::string password() const override { return "Mật khẩu"; }
  [[nodiscard]] std::string signIn() const override { return "Đăng nhập"; }
  [[nodiscard]] std::string newVersionAvailable() const override {
    return "Đã có phiên bản mới của Sorvane.";
  }
  [[nodiscard]] std::string later() const override { return "Để sau"; }
  [[nodiscard]] std::string install() const override { return "Cài đặt"; }
  [[nodiscard]] std::string updateRequired() const override { return "Yêu cầu cập nhật"; }
  // Tells the user that a new version is needed to go on; newVersionAvailable() only says that one
  // exists. Keep that difference when rewording either of them.
  [[nodiscard]] std::string newVersionRequired() const override {
    return "Cần có phiên bản Sorvane mới để tiếp tục.";
  }
  [[nodiscard]] std::string update() const override { return "Cập nhật"; }
  // The text before the dash is complete in itself and the version is simply appended: "2.4.0"
  // gives "Đã có bản cập nhật – 2.4.0".
  [[nodiscard]] std::string updateAvailableTitle(std::string_view version) const override {
    return "Đã có bản cập nhật – " + std::string(version);
  }
  [[nodiscard]] std::string navDashboard() const override { return "Bảng điều khiển"; }
  [[nodiscard]] std::string navEvents() const override { return "Sự kiện"; }
  [[nodiscard]] std::string navUsers() const override { return "Người dùng"; }
  // Uses the same term as dashboardMetricWord() and noMetricsYet(), each with its own literal, so
  // a new translation of "metric" has to be entered in all three.
  [[nodiscard]] std::string navMetrics() const override { return "Số liệu"; }
  [[nodiscard]] std::string project() const override { return "Dự án"; }
  [[nodiscard]] std::string workspace() const override { return "Không gian làm việc"; }
  [[nodiscard]] std::string noOrganizationsFound() const override {
    return "Không tìm thấy tổ chức nào";
  }
  [[nodiscard]] std::string manageProjects() const override { return "Quản lý dự án"; }
  [[nodiscard]] std::string organization() const override { return "Tổ chức"; }
  [[nodiscard]] std::string newOrganization() const override { return "Tổ chức mới"; }
  [[nodiscard]] std::string account() const override { return "Tài khoản"; }
  // The argument is appended untouched, so "vi" appears as "Ngôn ngữ: vi". No lookup turns the tag
  // into a language name.
  [[nodiscard]] std::string localeLine(std::string_view locale) const override {
    return "Ngôn ngữ: " + std::string(locale);
  }
  [[nodiscard]] std::string manageAccountOnWeb() const override {
    return "Quản lý tài khoản trên trang web";
  }
  [[nodiscard]] std::string notificationPreferences() const override {
    return "Tùy chọn thông báo";
  }
  [[nodiscard]] std::string versionLine(std::string_view version) const override {
    return "Phiên bản " + std::string(version);
  }
  [[nodiscard]] std::string connectedToServer() const override { return "Đã kết nối đến máy chủ"; }
  // "Chưa" means "not yet", so the phrase reads as a connection still to be made, while
  // connectedToServer() uses "Đã" for one already in place. The caller picks between them; no
  // connection state is kept here.
  [[nodiscard]] std::string notConnectedToServer() const override {
    return "Chưa kết nối đến máy chủ";
  }
  [[nodiscard]] std::string signOut() const override { return "Đăng xuất"; }
  // This term is translated, while "stream" is kept as a loan word in the strings about streams.
  // Translating that one too would mean changing each of those literals together.
  [[nodiscard]] std::string feed() const override { return "Nguồn cấp dữ liệu"; }
  [[nodiscard]] std::string eventsHeader() const override { return "SỰ KIỆN"; }
  [[nodiscard]] std::string streamsHeader() const override { return "STREAM"; }
  [[nodiscard]] std::string noStreamsYet() const override { return "Chưa có stream nào"; }
  [[nodiscard]] std::string deleteStreamTooltip() const override { return "Xóa stream"; }
  [[nodiscard]] std::string deleteEventTitle() const override { return "Xóa sự kiện?"; }
  [[nodiscard]] std::string deleteEventMessage() const override {
    return "Sự kiện này sẽ bị xóa vĩnh viễn. Hành động này không thể hoàn tác.";
  }
  [[nodiscard]] std::string deleteStreamTitle() const override { return "Xóa stream?"; }
  [[nodiscard]] std::string iconLabel() const override { return "BIỂU TƯỢNG"; }
  [[nodiscard]] std::string contentLabel() const override { return "NỘI DUNG"; }
  [[nodiscard]] std::string dateLabel() const override { return "NGÀY"; }
  [[nodiscard]] std::string imageLabel() const override { return "HÌNH ẢNH"; }
  // Identical to imageLabel() because the noun has no separate plural. Both overrides are still
  // needed, since the base offers them as two methods and other languages can tell them apart.
  [[nodiscard]] std::string imagesLabel() const override { return "HÌNH ẢNH"; }
  [[nodiscard]] std::string metadataHeader() const override { return "SIÊU DỮ LIỆU"; }
  [[nodiscard]] std::string noMetadataForEvent() const override {
    return "Không có siêu dữ liệu cho sự kiện này.";
  }
  [[nodiscard]] std::string userHeader() const override { return "NGƯỜI DÙNG"; }
  [[nodiscard]] std::string noUserForEvent() const override {
    return "Không có người dùng nào được gửi kèm sự kiện này.";
  }
  [[nodiscard]] std::string imageTooLarge() const override { return "Hình ảnh quá lớn"; }
  [[nodiscard]] std::string unsupportedImageFormat() const override {
    return "Định dạng hình ảnh không được hỗ trợ";
  }
  [[nodiscard]] std::string imageNotFoundAtUrl() const override {
    return "Không tìm thấy hình ảnh tại URL đó";
  }
  [[nodiscard]] std::string chainHeader() const override { return "CHUỖI"; }
  [[nodiscard]] std::string seeChain() const override { return "Xem chuỗi"; }
  // The # and the escaped straight quotes are added here, so the bare name is expected: "alerts"
  // gives Tất cả sự kiện trong "#alerts" sẽ bị xóa vĩnh viễn. The name is inserted as it is, and
  // an empty one leaves just the # between the quotes.
  [[nodiscard]] std::string deleteStreamMessage(std::string_view stream) const override {
    return "Tất cả sự kiện trong \"#" + std::string(stream) + "\" sẽ bị xóa vĩnh viễn.";
  }
  [[nodiscard]] std::string customizeDisplay() const override { return "Tùy chỉnh hiển thị"; }
  [[nodiscard]] std::string dashboardEmpty() const override {
    return "Bảng điều khiển của bạn đang trống";
  }
  // The quarter of an hour is written into the phrase, so it must be kept equal to the period over
  // which online users are actually counted. The lower-case start lets it follow other text.
  [[nodiscard]] std::string onlineUsersWindow() const override { return "trong 15 phút qua"; }
  [[nodiscard]] std::string viewFullscreen() const override { return "Xem toàn màn hình"; }
  // A fragment to be placed next to a number or another word, not a heading; navUsers() has the
  // capitalised form. It fits any count unchanged.
  [[nodiscard]] std::string mapUsersWord() const override { return "người dùng"; }
  [[nodiscard]] std::string mapOnlineWord() const override { return "trực tuyến"; }
  [[nodiscard]] std::string noMetricsYet() const override { return "Chưa có số liệu nào"; }
  [[nodiscard]] std::string updatedJustNow() const override { return "vừa xong"; }
  [[nodiscard]] std::string onboardingTitle() const override { return "Bước đầu tiên"; }
  [[nodiscard]] std::string onboardingSubtitle() const override {
    return "Gửi sự kiện đầu tiên của bạn chỉ trong vài phút.";
  }
  [[nodiscard]] std::string onboardingHide() const override { return "Ẩn"; }
  // The number of days is literal text here, so a chart with a different range needs this title
  // edited too.
  [[nodiscard]] std::string dashboardEvents7dTitle() const override {
    return "Sự kiện – 7 ngày qua";
  }
  [[nodiscard]] std::string dashboardWorldMapTitle() const override {
    return "Người dùng theo quốc gia";
  }
  [[nodiscard]] std::string dashboardTopCountriesTitle() const override {
    return "Quốc gia hàng đầu";
  }
  [[nodiscard]] std::string dashboardOnlineUsersTitle() const override {
    return "Người dùng trực tuyến";
  }
  [[nodiscard]] std::string dashboardMetricWord() const override { return "Số liệu"; }
  [[nodiscard]] std::string dashboardChartWord() const override { return "Biểu đồ"; }
  [[nodiscard]] std::string searchUsersHint() const override { return "Tìm kiếm người dùng…"; }
  [[nodiscard]] std::string noUsersYet() const override { return "Chưa có người dùng nào"; }
  [[nodiscard]] std::string viewButton() const override { return "Xem"; }
  [[nodiscard]] std::string country() const override { return "Quốc gia"; }
  // "Đã" marks a finished action, so this and updated() describe something that has happened.
  // update() lacks it because it is the command, and mixing the two up would turn a status into a
  // button text.
  [[nodiscard]] std::string created() const override { return "Đã tạo"; }
  [[nodiscard]] std::string updated() const override { return "Đã cập nhật"; }
  [[nodiscard]] std::string metadataHeading() const override { return "Siêu dữ liệu"; }
  [[nodiscard]] std::string noMetadataForUser() const override {
    return "Không có siêu dữ liệu cho người dùng này.";
  }
  [[nodiscard]] std::string activeStreams() const override { return "Stream đang hoạt động"; }
  [[nodiscard]] std::string recentEvents() const override { return "Sự kiện gần đây"; }
  // The number comes first, and the literal begins with the space that separates it from the unit:
  // 5 gives "5 phút trước". Nothing is rounded or carried over, so 120 stays "120 phút trước"
  // unless the caller switches to updatedHoursAgo().
  [[nodiscard]] std::string updatedMinutesAgo(int minutes) const override {
    return std::to_string(minutes) + " phút trước";
  }
  [[nodiscard]] std::string updatedHoursAgo(int hours) const override {
    return std::to_string(hours) + " giờ trước";
  }
  [[nodiscard]] std::string updatedDaysAgo(int days) const override {
    return std::to_string(days) + " ngày trước";
  }
  // Formats progress as a fraction, so 2 of 5 gives "Đã hoàn thành 2/5 bước". The order of the
  // arguments matters and the compiler can't catch a swap, as both are int. Neither value is
  // checked against the other.
  [[nodiscard]] std::string onboardingProgress(int completed, int total) const override {
    return "Đã hoàn thành " + std::to_string(completed) + "/" + std::to_string(total) + " bước";
  }
  [[nodiscard]] std::string streamEventCount(int count) const override {
    return std::to_string(count) + " sự kiện";
  }
  // One literal serves every count: 1 gives "1 sự kiện mới khác" and 8 gives "8 sự kiện mới khác".
  // The final "khác" ("other") sets these events apart from those already shown, and is the word
  // newEventsAbove() leaves out.
  [[nodiscard]] std::string moreNewEvents(int count) const override {
    return std::to_string(count) + " sự kiện mới khác";
  }
  // Takes std::size_t, so the size of a standard container can be passed without narrowing to int.
  // The count is the number of hidden items, which the caller has to work out itself.
  [[nodiscard]] std::string moreNotShown(std::size_t count) const override {
    return std::to_string(count) + " mục khác không được hiển thị";
  }
  // Accessibility labels have their own literals even when they equal a visible one, as with
  // close() here or shortcutRefresh() and a11yRefresh(). Rewording a button doesn't change its
  // counterpart.
  [[nodiscard]] std::string a11yClose() const override { return "Đóng"; }
  [[nodiscard]] std::string a11yBack() const override { return "Quay lại"; }
  [[nodiscard]] std::string a11yPrevious() const override { return "Trước"; }
  [[nodiscard]] std::string a11yNext() const override { return "Tiếp"; }
  [[nodiscard]] std::string a11yZoomIn() const override { return "Phóng to"; }
  [[nodiscard]] std::string a11yZoomOut() const override { return "Thu nhỏ"; }
  [[nodiscard]] std::string a11yRefresh() const override { return "Làm mới"; }
  [[nodiscard]] std::string a11yDismiss() const override { return "Bỏ qua"; }
  [[nodiscard]] std::string keyboardShortcuts() const override { return "Phím tắt"; }
  [[nodiscard]] std::string shortcutsSections() const override { return "Các mục"; }
  [[nodiscard]] std::string shortcutsInSection() const override { return "Trong một mục"; }
  [[nodiscard]] std::string shortcutsWindow() const override { return "Cửa sổ"; }
  // Shorter than searchUsersHint() and without its ellipsis, because this one names an action in
  // the shortcut list and the other is a prompt to type something.
  [[nodiscard]] std::string shortcutSearchUsers() const override { return "Tìm người dùng"; }
  [[nodiscard]] std::string shortcutRefresh() const override { return "Làm mới"; }
  [[nodiscard]] std::string shortcutClosePanel() const override {
    return "Đóng bảng hoặc hộp thoại đang mở";
  }
  [[nodiscard]] std::string shortcutCloseWindow() const override { return "Đóng cửa sổ"; }
  [[nodiscard]] std::string linkOpenFailedTitle() const override { return "Không thể mở liên kết"; }
  // Ends by asking the user to copy the address and open it themselves, so it needs to appear
  // where the link, or an action such as copyLink(), is within reach.
  [[nodiscard]] std::string linkOpenFailedMessage() const override {
    return "Không có trình duyệt nào mở được địa chỉ này. Hãy sao chép để tự mở.";
  }
  [[nodiscard]] std::string copyLink() const override { return "Sao chép liên kết"; }
  [[nodiscard]] std::string close() const override { return "Đóng"; }
  [[nodiscard]] std::string stillRunningTitle() const override { return "Sorvane vẫn đang chạy"; }
  // The string is split only to keep the line short, and the compiler joins both parts; the space
  // before the first closing quote keeps "tượng" and "khay" apart. "Thoát" repeats the text of
  // trayQuit(), and Ctrl+Q is written out, so changing either one means updating this message.
  [[nodiscard]] std::string stillRunningMessage() const override {
    return "Ứng dụng vẫn chạy trong khay hệ thống. Để thoát, chọn Thoát trong menu của biểu tượng "
           "khay hoặc nhấn Ctrl+Q trong cửa sổ của ứng dụng.";
  }
  // No test on the count is needed, in contrast to the French class: 0, 1 and 20 all use the same
  // words, for example "1 sự kiện mới".
  [[nodiscard]] std::string newEventsAbove(std::size_t count) const override {
    return std::to_string(count) + " sự kiện mới";
  }
  [[nodiscard]] std::string menuOpen() const override { return "Mở"; }
  [[nodiscard]] std::string menuCopyEventId() const override { return "Sao chép ID sự kiện"; }
  // The ellipsis sets this menu entry apart from the plain delete_() and by common convention
  // announces another step, such as a confirmation.
  [[nodiscard]] std::string menuDeleteEvent() const override { return "Xóa…"; }
  [[nodiscard]] std::string menuCopyUserId() const override { return "Sao chép ID người dùng"; }
};

}  // namespace sorvane
