#pragma once

#include "l10n/app_localizations.h"

namespace sorvane {

class AppLocalizationsVi final : public AppLocalizations {
 public:
  AppLocalizationsVi() : AppLocalizations("vi") {}

  [[nodiscard]] std::string cancel() const override { return "Hủy"; }
  [[nodiscard]] std::string delete_() const override { return "Xóa"; }
  [[nodiscard]] std::string retry() const override { return "Thử lại"; }
  [[nodiscard]] std::string somethingWentWrongTapToRetry() const override {
    return "Đã xảy ra lỗi. Nhấn để thử lại.";
  }
  [[nodiscard]] std::string copy() const override { return "Sao chép"; }
  [[nodiscard]] std::string loadMore() const override { return "Tải thêm"; }
  [[nodiscard]] std::string changeOrganization() const override { return "Đổi tổ chức"; }
  [[nodiscard]] std::string settings() const override { return "Cài đặt"; }
  [[nodiscard]] std::string openDocumentation() const override { return "Mở tài liệu"; }
  [[nodiscard]] std::string noEventsYet() const override { return "Chưa có sự kiện nào."; }
  [[nodiscard]] std::string organizationLabel() const override { return "Tổ chức:"; }
  [[nodiscard]] std::string keyColumn() const override { return "Khóa"; }
  [[nodiscard]] std::string valueColumn() const override { return "Giá trị"; }
  [[nodiscard]] std::string trayOpenApp() const override { return "Mở Sorvane"; }
  [[nodiscard]] std::string trayMuteNotifications() const override { return "Tắt thông báo"; }
  [[nodiscard]] std::string trayCheckForUpdates() const override { return "Kiểm tra cập nhật…"; }
  [[nodiscard]] std::string trayQuit() const override { return "Thoát"; }
  [[nodiscard]] std::string upToDateTitle() const override { return "Bạn đã dùng bản mới nhất"; }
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
  [[nodiscard]] std::string newVersionRequired() const override {
    return "Cần có phiên bản Sorvane mới để tiếp tục.";
  }
  [[nodiscard]] std::string update() const override { return "Cập nhật"; }
  [[nodiscard]] std::string updateAvailableTitle(std::string_view version) const override {
    return "Đã có bản cập nhật – " + std::string(version);
  }
};

}  // namespace sorvane
