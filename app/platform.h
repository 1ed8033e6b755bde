// The native facilities and assets the application reaches, looked up once
// from the engine at start-up. Tests install their own set (real
// implementations or test peers) with setPlatform.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "facilities/fullscreen/fullscreen.h"
#include "facilities/screen_info/screen_info.h"
#include "facilities/secure_store/secure_store.h"
#include "facilities/tray/tray.h"
#include "facilities/url_launcher/url_launcher.h"
#include "facilities/web_view/web_view.h"
#include "facilities/window_manager/window_manager.h"

namespace sorvane {

struct Platform {
  // Directory that holds the files named "assets/…".
  std::string assetsPath;
  std::shared_ptr<facilities::SecureStore> secureStore;
  std::shared_ptr<facilities::Fullscreen> fullscreen;
  std::shared_ptr<facilities::ScreenInfo> screenInfo;
  std::shared_ptr<facilities::Tray> tray;
  std::shared_ptr<facilities::UrlLauncher> urlLauncher;
  std::shared_ptr<facilities::WebViewFactory> webViews;
  std::shared_ptr<facilities::WindowManager> windowManager;

  // File path of an asset named "assets/<relative>".
  [[nodiscard]] std::string asset(std::string_view name) const;
};

Platform& platform();
void setPlatform(Platform platform);

}  // namespace sorvane
