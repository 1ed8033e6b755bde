// The public object store under "/objects": the update feed, emoji pictures,
// event picture renditions and organization avatars. No authentication.
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <set>
#include <string>

#include "options.h"
#include "pictures.h"
#include "store.h"

namespace devserver {

class Objects {
 public:
  static constexpr const char* kPrefix = "/objects";

  Objects(Store& store, const Options& options) : store_(store), options_(options) {}
  // Reads release.json (the feed's download address and notes).
  void load(const std::string& dataDir, const Placeholders& placeholders);
  void attach(SoupServer* server);

 private:
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                        gpointer self);
  void serve(SoupServerMessage* msg, const std::string& key);
  const Picture* emoji(const std::string& name);
  const Picture* eventPicture(const std::string& key);
  const Picture* avatar(const std::string& name);

  Store& store_;
  const Options& options_;
  Json release_;
  std::map<std::string, Picture> cache_;
  std::set<std::string> missingEmoji_;  // names the font has no picture for
};

}  // namespace devserver
