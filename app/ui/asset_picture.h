// A picture file shown at a fixed logical height, rendered sharply at the
// screen's scale factor and scaled with high-quality filtering.
#pragma once

#include <gtkmm/image.h>

#include <string>

namespace sorvane {

class AssetPicture : public Gtk::Image {
 public:
  AssetPicture(std::string path, int logicalHeight);

 private:
  void render();

  std::string path_;
  int logicalHeight_;
};

}  // namespace sorvane
