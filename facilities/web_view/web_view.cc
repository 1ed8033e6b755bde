#include "facilities/web_view/web_view.h"

#include <dlfcn.h>
#include <gmodule.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "facilities/web_view/webkit_module.h"

namespace facilities {

namespace {

// The directory this library was loaded from; the WebKit module sits beside
// it in the build tree and in the installed bundle alike.
std::string libraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&registerWebView), &info) == 0 ||
      info.dli_fname == nullptr) {
    throw std::runtime_error("Cannot locate the web view library");
  }
  gchar* directory = g_path_get_dirname(info.dli_fname);
  std::string result(directory);
  g_free(directory);
  return result;
}

WebViewFactory* openWebKitModule() {
  gchar* path = g_build_filename(libraryDirectory().c_str(), kWebKitModuleFile, nullptr);
  GModule* module = g_module_open(path, G_MODULE_BIND_LOCAL);
  g_free(path);
  if (module == nullptr) {
    throw std::runtime_error(std::string("Cannot load the web view module: ") + g_module_error());
  }
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, kWebKitModuleEntryPoint, &symbol) || symbol == nullptr) {
    std::string message = std::string("Web view module is unusable: ") + g_module_error();
    g_module_close(module);
    throw std::runtime_error(message);
  }
  // WebKit starts threads and registers GTypes; it cannot be unloaded.
  g_module_make_resident(module);
  return reinterpret_cast<WebKitModuleEntryPoint>(symbol)();
}

// Stands in for the WebKit factory until the first view is asked for, so
// that merely registering the facility does not load WebKit.
class DeferredWebViewFactory final : public WebViewFactory {
 public:
  std::unique_ptr<WebView> create(WebView* related) override {
    if (!factory_) factory_.reset(openWebKitModule());
    return factory_->create(related);
  }

 private:
  std::unique_ptr<WebViewFactory> factory_;
};

}  // namespace

void prepareWebProcesses() {
  g_setenv("JSC_useJIT", "0", FALSE);
  // Our views never composite, yet WebKit probes EGL in this process for
  // compositing, for its DMA-BUF renderer and to find the render device;
  // without a GPU that loads Mesa's software rasteriser and LLVM (some 15-20
  // MiB) into the client. Compositing and that renderer are turned off
  // process-wide, the render device is named (the null device: our pages
  // draw in software, WebGL is off) and painting stays on the CPU, so the
  // client never starts EGL.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null", FALSE);
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
}

void registerWebView(engine::Registrar& registrar) {
  registrar.publish(std::make_shared<DeferredWebViewFactory>());
}

}  // namespace facilities
