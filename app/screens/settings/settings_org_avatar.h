#pragma once

#include <gtkmm/drawingarea.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"

namespace sorvane {

namespace detail {

// The organization's picture in a rounded square, fetched from its address
// and decoded off the main loop at the screen's scale; the placeholder picture
// while there is none, or when it cannot be fetched or decoded.
class OrgAvatar : public Gtk::DrawingArea {
 public:
  static constexpr int kSize = 44;
  static constexpr double kCornerRadius = 13;

  explicit OrgAvatar(std::optional<std::string> profilePictureUrl);

  [[nodiscard]] const std::optional<std::string>& profilePictureUrl() const { return url_; }
  [[nodiscard]] bool showsPicture() const { return static_cast<bool>(picture_); }
  [[nodiscard]] bool loading() const { return loading_; }
  // The device-pixel size the picture was decoded at; 0 × 0 without one.
  [[nodiscard]] std::pair<int, int> renditionSize() const { return renditionSize_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Future<void> _load(std::string url);
  Future<void> decode();

  std::optional<std::string> url_;
  // The fetched file, kept to decode it again at another scale.
  std::shared_ptr<const std::string> bytes_;
  Cairo::RefPtr<Cairo::Surface> picture_;
  std::pair<int, int> renditionSize_{0, 0};
  Cairo::RefPtr<Cairo::Surface> placeholder_;
  int placeholderScale_ = 0;
  bool loading_ = false;
  // Only the newest scale may land.
  NewestWins decodes_;
  RequestScope scope_;
};

}  // namespace detail

}  // namespace sorvane
