// A monochrome icon drawn from an SVG file in one colour, sharp at the
// screen's scale factor: the file's shape is used as a mask. The shape comes
// from the PNG rendered from the SVG at build time for that pixel size
// ("name-PIXELS.png" beside "name.svg"), or from the SVG when there is none.
#pragma once

#include <gdkmm/rgba.h>
#include <gtkmm/drawingarea.h>

#include <string>

#include "core/gref.h"

namespace sorvane {

class TintedIcon : public Gtk::DrawingArea {
 public:
  // `path` is a file path, not an asset name: callers resolve "assets/…"
  // names with platform().asset() first. An empty or unreadable path draws
  // nothing.
  TintedIcon(std::string path, int size, const std::string& color);

  void setPath(std::string path);
  void setColor(const std::string& color);
  [[nodiscard]] const std::string& path() const { return path_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  std::string path_;
  int size_;
  Gdk::RGBA color_;
  // The shape at the scale it was last drawn at.
  GRef<GdkPixbuf> shape_;
  int shapeScale_ = 0;
};

}  // namespace sorvane
