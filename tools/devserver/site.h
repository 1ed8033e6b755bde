// Stand-ins for the pages of the web site that the client opens in the browser.
#pragma once

#include <libsoup/soup.h>

#include "options.h"

namespace devserver {

class Site {
 public:
  explicit Site(const Options& options) : options_(options) {}
  // Takes every path no other handler claims.
  void attach(SoupServer* server);

 private:
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                        gpointer self);

  const Options& options_;
};

}  // namespace devserver
