/*
 * Plays the clipboard manager as a separate X client, driven by the GLib main loop through a watch
 * on its connection's socket. In keeping mode a save request makes onRequest ask the clipboard's
 * owner for the text and park the request; the owner's reply reaches onConverted, which stores any
 * text and only then answers. Requests are therefore served only while the default main context
 * runs.
 */
#include "support/clipboard_manager_peer.h"

#include <gdk/gdk.h>
#include <glib-unix.h>
#include <gtest/gtest.h>

// Last: its macros (None, Success, True) would break the headers above.
#include <X11/Xlib.h>

namespace sorvane::testing {

// The watch holds this object's raw address, so it must stay in place until the watch is removed.
struct ClipboardManagerPeer::Connection {
  explicit Connection(Mode peerMode) : mode(peerMode) {}

  static gboolean onReadable(gint /*fd*/, GIOCondition /*condition*/, gpointer self) {
    auto* connection = static_cast<Connection*>(self);
    // Round trips below may queue further events without the socket
    // becoming readable again: take everything queued.
    while (XPending(connection->display) > 0) {
      XEvent event;
      XNextEvent(connection->display, &event);
      if (event.type == SelectionRequest) connection->onRequest(event.xselectionrequest);
      if (event.type == SelectionNotify) connection->onConverted(event.xselection);
    }
    // Keeps the watch installed, so the id the destructor removes is still valid.
    return G_SOURCE_CONTINUE;
  }

  void onRequest(const XSelectionRequestEvent& request) {
    // Other requests, including a query for the supported targets, are refused with the property
    // None and do not count as save requests.
    if (request.selection != manager || request.target != saveTargets) {
      answer(request, None);
      return;
    }
    ++saveRequests;
    // The request is counted but neither parked nor answered, so the client is left waiting.
    if (mode == Mode::silent) return;
    // Fetch the text first, then tell the client it may go.
    pending = request;
    // The owner writes the text into keptProperty on this peer's window and then sends
    // SelectionNotify. Flushing sends the request out before control returns to the main loop.
    XConvertSelection(display, clipboard, utf8, keptProperty, window, CurrentTime);
    XFlush(display);
  }

  void onConverted(const XSelectionEvent& converted) {
    if (!pending || converted.selection != clipboard) return;
    // None means the owner could not supply the text as UTF-8. Then kept stays as it was, but the
    // client still gets its answer below.
    if (converted.property != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0;
      unsigned long remaining = 0;
      unsigned char* data = nullptr;
      // The length counts 32-bit units, so 1L << 16 allows 65536 * 4 = 262144 bytes. True deletes
      // the property once it has been read to the end. Only format 8 is text, and there items is
      // the number of bytes.
      if (XGetWindowProperty(display, window, keptProperty, 0, 1L << 16, True, AnyPropertyType,
                             &type, &format, &items, &remaining, &data) == Success &&
          data != nullptr && format == 8) {
        kept = std::string(reinterpret_cast<const char*>(data), items);
      }
      if (data != nullptr) XFree(data);
    }
    // Copied first, because reset ends the life of the parked request that the answer needs.
    const XSelectionRequestEvent request = *pending;
    pending.reset();
    // A requestor that names no property gets the target as its property.
    answer(request, request.property != None ? request.property : request.target);
  }

  // Selection, target and time are repeated from the request so the requestor can match the reply
  // to it; a property of None means refusal. With NoEventMask the event goes to the client that
  // created the requestor window.
  void answer(const XSelectionRequestEvent& request, Atom property) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = property;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }

  Mode mode;
  Display* display = nullptr;
  Window window = 0;
  Atom manager = None;
  Atom saveTargets = None;
  Atom clipboard = None;
  Atom utf8 = None;
  Atom keptProperty = None;
  bool owns = false;
  guint watch = 0;
  int saveRequests = 0;
  // Set from the moment the text is asked for until its reply arrives; a reply that comes while
  // this is empty is ignored.
  std::optional<XSelectionRequestEvent> pending;
  std::optional<std::string> kept;
};

ClipboardManagerPeer::ClipboardManagerPeer(Mode mode)
    : connection_(std::make_unique<Connection>(mode)) {
  Connection& c = *connection_;
  // The display GTK draws on, whatever DISPLAY says.
  c.display = XOpenDisplay(gdk_display_get_name(gdk_display_get_default()));
  // The display stays null, which tells the destructor there is nothing to undo; owns() then
  // reports false.
  if (c.display == nullptr) {
    ADD_FAILURE() << "the clipboard manager could not reach the X display";
    return;
  }
  c.window = XCreateSimpleWindow(c.display, DefaultRootWindow(c.display), 0, 0, 1, 1, 0, 0, 0);
  c.manager = XInternAtom(c.display, "CLIPBOARD_MANAGER", False);
  c.saveTargets = XInternAtom(c.display, "SAVE_TARGETS", False);
  c.clipboard = XInternAtom(c.display, "CLIPBOARD", False);
  c.utf8 = XInternAtom(c.display, "UTF8_STRING", False);
  c.keptProperty = XInternAtom(c.display, "SORVANE_TEST_KEPT", False);
  XSetSelectionOwner(c.display, c.manager, c.window, CurrentTime);
  // Owned before GTK asks who owns it.
  XSync(c.display, False);
  // XSetSelectionOwner returns no verdict, so the server is asked who holds the selection now.
  c.owns = XGetSelectionOwner(c.display, c.manager) == c.window;
  c.watch = g_unix_fd_add(ConnectionNumber(c.display), G_IO_IN, &Connection::onReadable, &c);
}

ClipboardManagerPeer::~ClipboardManagerPeer() {
  Connection& c = *connection_;
  if (c.display == nullptr) return;
  // The watch goes first: its callback uses both the display and the Connection, which are about
  // to disappear.
  g_source_remove(c.watch);
  // Closing the connection gives the selection up.
  XDestroyWindow(c.display, c.window);
  XCloseDisplay(c.display);
}

bool ClipboardManagerPeer::owns() const { return connection_->owns; }
int ClipboardManagerPeer::saveRequests() const { return connection_->saveRequests; }
// The reference points into the peer, so it is valid only while the peer lives, and its value can
// change as the main loop runs.
const std::optional<std::string>& ClipboardManagerPeer::kept() const { return connection_->kept; }

}  // namespace sorvane::testing
