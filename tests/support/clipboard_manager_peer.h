// A clipboard manager on the test's X display, over a connection of its own:
// it owns the CLIPBOARD_MANAGER selection for as long as it lives, so GTK
// takes it for the desktop's manager.
//
// Silent, it never answers a request to keep the clipboard (SAVE_TARGETS):
// the slowest manager a client can meet, for showing that copying does not
// wait for one. Keeping, it does what a real manager does with the request:
// it fetches the clipboard's text for itself and then answers, so a test can
// see what would still be there once the client has quit.
//
// The X display is shared by the test programs running at the same time:
// hold one only around the copies that need it.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace sorvane::testing {

class ClipboardManagerPeer {
 public:
  enum class Mode { silent, keeping };

  // Fails the test when the X display cannot be reached.
  explicit ClipboardManagerPeer(Mode mode);
  ~ClipboardManagerPeer();
  ClipboardManagerPeer(const ClipboardManagerPeer&) = delete;
  ClipboardManagerPeer& operator=(const ClipboardManagerPeer&) = delete;

  // Whether the selection is this peer's (another manager may hold it).
  [[nodiscard]] bool owns() const;
  // The requests to keep the clipboard that have come so far.
  [[nodiscard]] int saveRequests() const;
  // The text a keeping peer took from the clipboard, once it has.
  [[nodiscard]] const std::optional<std::string>& kept() const;

 private:
  // Xlib's names stay out of the tests that include this.
  struct Connection;
  std::unique_ptr<Connection> connection_;
};

}  // namespace sorvane::testing
