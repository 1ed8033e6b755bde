// Bearer tokens handed out at sign-in; there is one account, so a token only
// has to be known to be valid.
#pragma once

#include <set>
#include <string>

#include "http.h"

namespace devserver {

class Sessions {
 public:
  std::string open() { return *tokens_.insert(randomToken()).first; }
  void close(const std::string& token) { tokens_.erase(token); }
  bool valid(const std::string& token) const { return tokens_.count(token) > 0; }

 private:
  std::set<std::string> tokens_;
};

}  // namespace devserver
