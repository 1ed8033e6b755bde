// Opens web addresses in the desktop's browser. Every link of the interface
// (buttons, markdown links, links out of web pages, update downloads) goes
// through here.
//
// Only well-formed web addresses are opened (facilities::isWebAddress);
// anything else comes from data and opens nothing, quietly. When no browser
// takes a web address, or the one that should fails to start, an alert over
// the window says so with the address, selectable, and a button that copies
// it: a link that does nothing at all reads as a broken button.
#pragma once

#include <string>

#include "core/future.h"

namespace sorvane {

// Completes once a browser has the address (true), or once it is known that
// none will (false), with the alert already on show.
Future<bool> openInBrowser(std::string url);

}  // namespace sorvane
