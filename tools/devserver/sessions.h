// Bearer tokens handed out at sign-in; there is one account, so a token only
// has to be known to be valid. Like the hosted service's, sessions outlive a
// restart: they are kept in a file of this user's alone.
#pragma once

#include <set>
#include <string>

namespace devserver {

class Sessions {
 public:
  // Kept in `file` (created owner-only, its directory too) when one is given.
  explicit Sessions(std::string file = {});

  std::string open();
  void close(const std::string& token);
  [[nodiscard]] bool valid(const std::string& token) const { return tokens_.count(token) > 0; }

  // $XDG_CACHE_HOME/sorvane-devserver/sessions.
  static std::string defaultFile();

 private:
  void save() const;

  std::string file_;
  std::set<std::string> tokens_;
};

}  // namespace devserver
