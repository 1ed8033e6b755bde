// A picture from the network, fetched and decoded without ever holding up a
// frame: the download runs on the main loop through the shared HTTP client,
// the decode on a worker thread at the size the picture is shown (device
// pixels, so a scale-2 screen gets a sharp rendition), scaled with
// high-quality filtering.
//
// Downloads are shared and their bytes kept in memory for the session (the
// most recently used few megabytes), so views rebuilt around a picture do not
// fetch it again.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "core/future.h"
#include "core/liveness.h"
#include "core/newest_wins.h"
#include "core/timer_source.h"

namespace sorvane {

enum class PictureFit {
  // Fills the whole area, cropped and centred.
  cover,
  // Whole inside the area (less the inset), centred.
  contain,
};

namespace detail {

// What a decode is asked for: the box to fit into (device pixels), how, and
// how far beyond the fitted size to go for a zoomed view.
struct RenditionRequest {
  double boxWidth = 0;
  double boxHeight = 0;
  PictureFit fit = PictureFit::cover;
  double detail = 1;
};

}  // namespace detail

// The encoded bytes of a picture, shared between views and worker threads.
using PictureBytes = std::shared_ptr<const std::string>;

// A picture that could not be fetched (an HTTP status other than 200).
class PictureFetchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes at `url`: from memory when fetched before, else downloaded once
// however many views ask at the same time. Fails on a network error or an
// HTTP status other than 200; failures are not remembered.
Future<PictureBytes> loadPictureBytes(std::string url);

class NetworkPicture : public Gtk::DrawingArea {
 public:
  enum class State { loading, ready, failed };

  // The time a size must hold before the picture is decoded again for it.
  static constexpr std::chrono::milliseconds kResizeSettle{150};

  NetworkPicture(std::string url, PictureFit fit);

  [[nodiscard]] const std::string& url() const { return url_; }
  [[nodiscard]] State state() const { return state_; }
  // Emitted when the state changes and when the picture's fitted size does.
  sigc::signal<void()>& signalChanged() { return changed_; }

  // Space kept clear on every side of a contained picture.
  void setInset(double inset);
  // Rounds the corners of whatever is drawn.
  void setCornerRadius(double radius);
  // Draws the picture scaled by `scale` about the area's centre and moved by
  // (x, y): the pan and zoom of a surface around it. A lasting zoom beyond 1
  // is decoded anew at that size, as far as the source has pixels for it.
  void setViewTransform(double scale, double x, double y);

  // The picture's size in logical pixels before any view transform; 0 × 0
  // until both the picture's and the area's sizes are known.
  [[nodiscard]] std::pair<double, double> fittedSize() const;
  // The source picture's size in pixels; 0 × 0 until it has been decoded.
  [[nodiscard]] std::pair<int, int> sourceSize() const { return {sourceWidth_, sourceHeight_}; }
  // The size of the rendition drawn from now, in device pixels.
  [[nodiscard]] std::pair<int, int> renditionSize() const {
    return {surfaceWidth_, surfaceHeight_};
  }
  [[nodiscard]] bool decoding() const { return decoding_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Future<void> load();
  Future<void> decode();
  [[nodiscard]] detail::RenditionRequest renditionRequest() const;
  // The rendition size the picture wants now, in device pixels; 0 × 0 when
  // it cannot be told yet.
  [[nodiscard]] std::pair<int, int> wantedRendition() const;
  void updateRendition(bool settleFirst);
  void setState(State state);

  std::string url_;
  PictureFit fit_;
  double inset_ = 0;
  double cornerRadius_ = 0;
  double viewScale_ = 1, viewX_ = 0, viewY_ = 0;
  State state_ = State::loading;
  PictureBytes bytes_;
  int sourceWidth_ = 0, sourceHeight_ = 0;
  int decodedWidth_ = 0, decodedHeight_ = 0;  // device pixels, last asked for
  int surfaceWidth_ = 0, surfaceHeight_ = 0;  // device pixels, shown now
  Cairo::RefPtr<Cairo::Surface> surface_;
  bool decoding_ = false;
  std::pair<double, double> lastFitted_{0, 0};
  sigc::signal<void()> changed_;
  Timer settleTimer_;
  // Only the newest decode may land: one still running for an older size is
  // dropped when it finishes.
  NewestWins decodes_;
  RequestScope scope_;
};

namespace detail {

// How many bytes the memory cache of pictures holds now, and the most it
// keeps.
std::size_t cachedPictureBytes();
inline constexpr std::size_t kPictureCacheLimit = std::size_t{32} << 20;
// Forgets every cached picture (tests).
void clearPictureCache();
// How many downloads are running now (tests wait for them to end before
// the timer source their time limits run on goes).
std::size_t pictureDownloadsInFlight();

// The rendition size, in whole pixels, of a `sourceWidth` × `sourceHeight`
// picture fitted to a `boxWidth` × `boxHeight` box.
std::pair<int, int> fittedPixels(int sourceWidth, int sourceHeight, double boxWidth,
                                 double boxHeight, PictureFit fit);

}  // namespace detail

}  // namespace sorvane
