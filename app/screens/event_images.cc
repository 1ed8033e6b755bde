#include "screens/event_images.h"

namespace sorvane {

// Shows nothing yet.
ImagesGrid::ImagesGrid(ViewContext& /*context*/, const std::vector<EventImage>& images)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  setImages(images);
}

void ImagesGrid::setImages(const std::vector<EventImage>& /*images*/) {}

}  // namespace sorvane
