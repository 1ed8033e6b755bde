// An event's pictures: a grid of square thumbnails in the event detail, and
// a full-window viewer that steps through the stored ones and pans and zooms.
//
// Object keys come from the service. Only a key made of non-empty segments
// separated by "/", none of them "." or "..", becomes an address, and each
// segment is percent-encoded, so a key can only name an object below the
// object store's base address, never another host, scheme or path.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/future.h"
#include "models/event_model.h"
#include "services/object_url.h"
#include "ui/view_context.h"

namespace sorvane {

class NetworkPicture;
class PanZoomView;
class AppLocalizations;

// `_imageErrorMessage`: the text for a picture's failure code, none for an
// unknown code or none.
std::optional<std::string> imageErrorMessage(const AppLocalizations& l10n,
                                             const std::optional<std::string>& errorCode);

// One square of the grid.
class ImageTile : public Gtk::EventBox {
 public:
  enum class Kind { picture, pending, broken };

  ImageTile(const AppLocalizations& l10n, const EventImage& image, int position,
            std::function<void()> onActivate);
  ~ImageTile() override;

  // What the tile shows now: a picture that cannot be loaded turns broken.
  [[nodiscard]] Kind kind() const;
  // The thumbnail's address, for a picture.
  [[nodiscard]] const std::string& url() const { return url_; }
  // The failure text shown under the icon, empty when there is none.
  [[nodiscard]] std::string message() const;
  // The thumbnail, while the tile shows one.
  [[nodiscard]] NetworkPicture* picture() const { return picture_.get(); }
  // Whether `image` shows the same as this tile, so the tile can stay.
  [[nodiscard]] bool shows(const EventImage& image) const;
  void activate();

 protected:
  Gtk::SizeRequestMode get_request_mode_vfunc() const override;
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override;
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_key_press_event(GdkEventKey* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;

 private:
  void showBroken(const std::optional<std::string>& message);

  const AppLocalizations& l10n_;
  Kind kind_;
  std::string url_;
  std::optional<std::string> message_;
  std::unique_ptr<NetworkPicture> picture_;
  Gtk::Label* label_ = nullptr;
  std::function<void()> onActivate_;
  bool pressed_ = false;
};

// `_ImagesGrid`: one square as wide as the grid for one picture, else rows of
// two, 8 pixels apart, an odd last one on a row of its own at full width.
class ImagesGrid : public Gtk::Box {
 public:
  ImagesGrid(ViewContext& context, const std::vector<EventImage>& images);
  ~ImagesGrid() override;

  // New statuses of the same event's pictures: tiles whose picture is
  // unchanged stay as they are; the others are replaced.
  void setImages(const std::vector<EventImage>& images);

  [[nodiscard]] std::size_t tileCount() const { return tiles_.size(); }
  [[nodiscard]] ImageTile& tile(std::size_t index) const { return *tiles_.at(index); }
  // How many tiles each row holds, top to bottom.
  [[nodiscard]] std::vector<int> rowSizes() const;

 private:
  void layOut();
  void open(std::size_t index);

  ViewContext& context_;
  std::vector<EventImage> images_;
  std::vector<std::unique_ptr<ImageTile>> tiles_;
  std::vector<std::unique_ptr<Gtk::Box>> rows_;
};

// `_ImageZoomDialog`: fills the window over a dark barrier.
class ImageZoomDialog : public Gtk::Overlay {
 public:
  ImageZoomDialog(ViewContext& context, std::vector<std::string> urls, int initialIndex);
  ~ImageZoomDialog() override;

  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] const std::vector<std::string>& urls() const { return urls_; }
  void _next();
  void _prev();

  [[nodiscard]] NetworkPicture& picture() const { return *picture_; }
  [[nodiscard]] PanZoomView& surface() const { return *surface_; }
  // Null with a single picture.
  [[nodiscard]] Gtk::Button* previousButton() const { return previous_.get(); }
  [[nodiscard]] Gtk::Button* nextButton() const { return next_.get(); }
  [[nodiscard]] Gtk::Button& closeButton() const { return *close_; }

 protected:
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void rebuild();
  void close();
  void closeNow();

  ViewContext& context_;
  std::vector<std::string> urls_;
  int _index;
  std::unique_ptr<PanZoomView> surface_;
  std::unique_ptr<NetworkPicture> picture_;
  std::unique_ptr<Gtk::Button> previous_;
  std::unique_ptr<Gtk::Button> next_;
  std::unique_ptr<Gtk::Button> close_;
};

// `_openImageZoom`: shows the viewer on `urls[index]`; completes when it
// closes. Nothing is shown for an empty list.
Future<void> openImageZoom(ViewContext& context, std::vector<std::string> urls, int index);

namespace detail {

// Points the pictures' addresses at another object store while it lives
// (tests with a local server).
class ScopedEventImagesBase {
 public:
  explicit ScopedEventImagesBase(std::string base);
  ~ScopedEventImagesBase();
  ScopedEventImagesBase(const ScopedEventImagesBase&) = delete;
  ScopedEventImagesBase& operator=(const ScopedEventImagesBase&) = delete;

 private:
  std::string previous_;
};

}  // namespace detail

}  // namespace sorvane
