/*
 * Hosts the application's content in a GTK bin and takes it through its start-up steps on the main
 * loop. Realizing the view queues one call of the application's entry point, which receives the
 * host; the host's setContent() then queues the first-frame signal. Only a draw after that signal,
 * with the view mapped, queues the callbacks waiting for the first rasterized frame. The host and
 * the static callbacks share the flags and source id in the instance struct, which decide what has
 * already happened.
 */
#include "engine/engine_view.h"

#include <utility>

#include "engine/app_library.h"

// GObject zero-fills this struct and runs no C++ constructors or destructors on it. The C++
// members are therefore pointers, created in engine_view_init() and engine_view_new() and deleted
// in finalize, while the flags and the source id rely on starting at zero.
struct _EngineView {
  GtkBin parent_instance;
  engine::EngineProject* project;
  engine::FacilityRegistry* registry;
  engine::EngineHost* host;
  GdkRGBA background;
  gboolean started;
  gboolean firstFrameEmitted;
  gboolean rasterized;
  guint firstFrameSource;
  std::vector<std::function<void()>>* rasterizedCallbacks;
};

G_DEFINE_TYPE(EngineView, engine_view, GTK_TYPE_BIN)

namespace {

enum { SIGNAL_FIRST_FRAME, N_SIGNALS };
guint signals[N_SIGNALS];

// Runs the application's entry point on the main loop, after the runner has
// finished activation (facilities registered, focus set).
gboolean startApplication(gpointer data) {
  auto* self = ENGINE_VIEW(data);
  const std::string& path = self->project->applicationLibraryPath();
  std::string error;
  void* symbol = engine::applicationLibrarySymbol(path, engine::kAppEntryPointSymbol, error);
  if (symbol == nullptr) {
    g_warning("Cannot start the application library %s: %s", path.c_str(), error.c_str());
    // Without an application nothing would ever show; end instead of hanging.
    if (GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(self)); gtk_widget_is_toplevel(top)) {
      // gtk_widget_get_toplevel() returns the topmost ancestor even if that is no window, such as
      // the view itself while it has no parent, hence the check first.
      gtk_widget_destroy(top);
    }
    return G_SOURCE_REMOVE;
  }
  reinterpret_cast<engine::AppEntryPoint>(symbol)(self->host);
  return G_SOURCE_REMOVE;
}

gboolean emitFirstFrame(gpointer data) {
  auto* self = ENGINE_VIEW(data);
  // Cleared because returning G_SOURCE_REMOVE ends this source, and dispose must not remove a
  // stale id. The flag is set before emitting so that a handler calling setContent() does not
  // queue a second signal.
  self->firstFrameSource = 0;
  self->firstFrameEmitted = TRUE;
  g_signal_emit(self, signals[SIGNAL_FIRST_FRAME], 0);
  return G_SOURCE_REMOVE;
}

gboolean runRasterizedCallbacks(gpointer data) {
  auto* self = ENGINE_VIEW(data);
  // The list is emptied before the calls, so a callback that registers another one has it run at
  // once instead of growing the vector being iterated.
  auto callbacks = std::move(*self->rasterizedCallbacks);
  self->rasterizedCallbacks->clear();
  for (auto& callback : callbacks) callback();
  // Balances the reference taken in engineViewDraw(); g_idle_add() has no destroy notify to do it.
  g_object_unref(self);
  return G_SOURCE_REMOVE;
}

void engineViewRealize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(engine_view_parent_class)->realize(widget);
  auto* self = ENGINE_VIEW(widget);
  // A widget can be realized more than once, for example after moving to another parent; the flag
  // keeps the application to a single start.
  if (!self->started && !self->project->applicationLibraryPath().empty()) {
    self->started = TRUE;
    g_idle_add_full(G_PRIORITY_DEFAULT, startApplication, g_object_ref(self), g_object_unref);
  }
}

gboolean engineViewDraw(GtkWidget* widget, cairo_t* cr) {
  auto* self = ENGINE_VIEW(widget);
  // The view's own area only: the clip may reach beyond it (into the
  // window's client-side shadow, on Wayland), which is not ours to paint.
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  gdk_cairo_set_source_rgba(cr, &self->background);
  cairo_rectangle(cr, 0, 0, allocation.width, allocation.height);
  cairo_fill(cr);
  GTK_WIDGET_CLASS(engine_view_parent_class)->draw(widget, cr);
  if (!self->rasterized && self->firstFrameEmitted && gtk_widget_get_mapped(widget)) {
    self->rasterized = TRUE;
    // After this paint has reached the window, not in the middle of it.
    g_idle_add(runRasterizedCallbacks, g_object_ref(self));
  }
  return FALSE;
}

void engineViewDispose(GObject* object) {
  auto* self = ENGINE_VIEW(object);
  // The first-frame source holds no reference to the view, so it must be gone before the view is
  // freed. Dispose can run repeatedly, which is why the id is reset.
  if (self->firstFrameSource != 0) {
    g_source_remove(self->firstFrameSource);
    self->firstFrameSource = 0;
  }
  G_OBJECT_CLASS(engine_view_parent_class)->dispose(object);
}

void engineViewFinalize(GObject* object) {
  auto* self = ENGINE_VIEW(object);
  delete self->host;
  delete self->registry;
  delete self->project;
  delete self->rasterizedCallbacks;
  // The application library stays loaded: objects it created may outlive
  // the view until the process ends.
  G_OBJECT_CLASS(engine_view_parent_class)->finalize(object);
}

}  // namespace

static void engine_view_class_init(EngineViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = engineViewDispose;
  G_OBJECT_CLASS(klass)->finalize = engineViewFinalize;
  GTK_WIDGET_CLASS(klass)->realize = engineViewRealize;
  GTK_WIDGET_CLASS(klass)->draw = engineViewDraw;
  signals[SIGNAL_FIRST_FRAME] =
      g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0, nullptr, nullptr,
                   nullptr, G_TYPE_NONE, 0);
  gtk_widget_class_set_accessible_role(GTK_WIDGET_CLASS(klass), ATK_ROLE_PANEL);
}

static void engine_view_init(EngineView* self) {
  self->project = nullptr;
  self->registry = new engine::FacilityRegistry(GTK_WIDGET(self));
  self->host = new engine::EngineHost(self);
  self->background = GdkRGBA{0, 0, 0, 1};
  self->rasterizedCallbacks = new std::vector<std::function<void()>>();
  // GtkWidget's default realize handles only widgets without a GdkWindow of their own, letting
  // them use the parent's.
  gtk_widget_set_has_window(GTK_WIDGET(self), FALSE);
}

EngineView* engine_view_new(const engine::EngineProject* project) {
  auto* self = ENGINE_VIEW(g_object_new(ENGINE_TYPE_VIEW, nullptr));
  self->project = new engine::EngineProject(*project);
  return self;
}

void engine_view_set_background_color(EngineView* view, const GdkRGBA* color) {
  view->background = *color;
  gtk_widget_queue_draw(GTK_WIDGET(view));
}

engine::FacilityRegistry* engine_view_get_registry(EngineView* view) { return view->registry; }

namespace engine {

const std::vector<std::string>& EngineHost::arguments() const {
  return view_->project->entryPointArguments();
}

const std::string& EngineHost::assetsPath() const { return view_->project->assetsPath(); }

FacilityRegistry& EngineHost::registry() const { return *view_->registry; }

void EngineHost::setContent(GtkWidget* content) const {
  GtkWidget* old = gtk_bin_get_child(GTK_BIN(view_));
  // Removing the current child would drop the bin's reference, possibly the last one, before it
  // could be added again.
  if (old == content) return;
  if (old != nullptr) gtk_container_remove(GTK_CONTAINER(view_), old);
  gtk_container_add(GTK_CONTAINER(view_), content);
  gtk_widget_show(content);
  // Content replaced while the signal is pending shares that one emission. GTK resizes at priority
  // 110 and redraws at 120, and larger numbers run later, so the source at 130 waits for both.
  if (!view_->firstFrameEmitted && view_->firstFrameSource == 0) {
    // Once the content has been sized: the frame the window will show first.
    view_->firstFrameSource =
        g_idle_add_full(GDK_PRIORITY_REDRAW + 10, emitFirstFrame, view_, nullptr);
  }
}

void EngineHost::whenFirstFrameRasterized(std::function<void()> callback) const {
  // Between the draw and its queued idle the flag is already set while earlier callbacks still
  // wait; a new one then joins the list, keeping the order of registration.
  if (view_->rasterized && view_->rasterizedCallbacks->empty()) {
    callback();
    return;
  }
  view_->rasterizedCallbacks->push_back(std::move(callback));
}

}  // namespace engine
