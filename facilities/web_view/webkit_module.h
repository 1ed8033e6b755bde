// What the web view facility and its WebKit module agree on. The module is
// opened by file name at run time, so this is the whole of its interface.
#pragma once

#include "facilities/web_view/web_view.h"

namespace facilities {

inline constexpr char kWebKitModuleFile[] = "libsorvane_webkit.so";
inline constexpr char kWebKitModuleEntryPoint[] = "sorvane_webkit_create_factory";

// Returns a new factory; the caller owns it.
using WebKitModuleEntryPoint = WebViewFactory* (*)();

}  // namespace facilities

extern "C" facilities::WebViewFactory* sorvane_webkit_create_factory();
