// EngineView: the widget the application library draws into, and the registry
// of native facilities. The runner puts it into the main window; once the view
// is realized the engine loads the application library and calls its entry
// point. The view emits "first-frame" when the application has produced its
// first content, so the runner can show the window only then.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/engine_project.h"
#include "engine/facility_registry.h"

G_BEGIN_DECLS

#define ENGINE_TYPE_VIEW (engine_view_get_type())
G_DECLARE_FINAL_TYPE(EngineView, engine_view, ENGINE, VIEW, GtkBin)

// The view keeps its own copy of the project.
EngineView* engine_view_new(const engine::EngineProject* project);
void engine_view_set_background_color(EngineView* view, const GdkRGBA* color);
engine::FacilityRegistry* engine_view_get_registry(EngineView* view);

G_END_DECLS

namespace engine {

// What the application library receives at its entry point.
class EngineHost {
 public:
  explicit EngineHost(EngineView* view) : view_(view) {}

  [[nodiscard]] const std::vector<std::string>& arguments() const;
  [[nodiscard]] const std::string& assetsPath() const;
  [[nodiscard]] FacilityRegistry& registry() const;
  [[nodiscard]] GtkWidget* view() const { return GTK_WIDGET(view_); }

  // Puts the application's root widget into the view (replacing any earlier
  // one); the view's first content triggers "first-frame".
  void setContent(GtkWidget* content) const;
  // Calls `callback` once the view has been drawn on screen for the first
  // time; at once when that has already happened.
  void whenFirstFrameRasterized(std::function<void()> callback) const;

 private:
  EngineView* view_;
};

// Signature and symbol of the application library's entry point.
using AppEntryPoint = void (*)(EngineHost* host);
inline constexpr char kAppEntryPointSymbol[] = "sorvane_app_main";

}  // namespace engine
