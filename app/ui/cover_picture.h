// A picture file that covers its whole area (cropped, centred), decoded on a
// worker thread at the size it is shown. Until the picture is ready, and while
// a new size is being decoded, the area shows a placeholder colour or the
// previous rendition scaled, so showing it never holds up a frame.
#pragma once

#include <cairomm/surface.h>
#include <gtkmm/drawingarea.h>

#include <string>
#include <utility>

#include "core/future.h"
#include "core/newest_wins.h"
#include "core/timer_source.h"

namespace sorvane {

class CoverPicture : public Gtk::DrawingArea {
 public:
  CoverPicture(std::string path, const Gdk::RGBA& placeholder);

  // True once a rendition has been decoded and drawn from.
  [[nodiscard]] bool ready() const { return static_cast<bool>(surface_); }
  // The size of the rendition drawn from now, in device pixels.
  [[nodiscard]] std::pair<int, int> renditionSize() const {
    return {surfaceWidth_, surfaceHeight_};
  }
  // Whether a decode is still running.
  [[nodiscard]] bool decoding() const { return static_cast<bool>(decodes_.current()); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Future<void> decode(int width, int height);

  std::string path_;
  Gdk::RGBA placeholder_;
  int imageWidth_ = 0, imageHeight_ = 0;
  int decodedWidth_ = 0, decodedHeight_ = 0;  // device pixels, last asked for
  int surfaceWidth_ = 0, surfaceHeight_ = 0;  // device pixels, shown now
  Cairo::RefPtr<Cairo::Surface> surface_;
  Timer resizeTimer_;
  // The decode in flight, so a newer size can abandon it. Last, so it goes
  // first: nothing started here touches the picture after.
  NewestWins decodes_;
};

}  // namespace sorvane
