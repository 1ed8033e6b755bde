// The pictures of an event as a grid of square tiles.
#pragma once

#include <gtkmm/box.h>

#include <vector>

#include "models/event_model.h"
#include "ui/view_context.h"

namespace sorvane {

class ImagesGrid : public Gtk::Box {
 public:
  ImagesGrid(ViewContext& context, const std::vector<EventImage>& images);

  // New statuses of the same event's pictures, or another event's pictures.
  void setImages(const std::vector<EventImage>& images);
};

}  // namespace sorvane
