// The markdown view's target lays out text and never follows a link: the
// opener it links against opens nothing, so the fuzzer needs no window, alert
// or navigator behind it.
#include "open_in_browser.h"

namespace sorvane {

Future<bool> openInBrowser(std::string /*url*/) { return Future<bool>::ready(false); }

}  // namespace sorvane
