// Full-screen control of the main window.
#pragma once

#include "engine/facility_registry.h"

namespace facilities {

inline constexpr char kFullscreenName[] = "fullscreen";

class Fullscreen : public engine::Facility {
 public:
  virtual void setFullScreen(bool fullScreen) = 0;
  [[nodiscard]] virtual bool isFullScreen() const = 0;
};

void registerFullscreen(engine::Registrar& registrar);

}  // namespace facilities
