// The REST interface under "/api/v1/app".
#pragma once

#include <libsoup/soup.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "http.h"
#include "options.h"
#include "sessions.h"
#include "store.h"

namespace devserver {

// Borrows the store, the sessions and the options by reference, so they must outlive it; main
// declares them earlier in the same scope, which destroys them later.
class Api {
 public:
  static constexpr std::string_view kPrefix = "/api/v1/app";

  Api(Store& store, Sessions& sessions, const Options& options)
      : store_(store), sessions_(sessions), options_(options) {}
  void attach(SoupServer* server);

 private:
  struct Request {
    // A raw pointer that holds no reference of its own, so a Request must not outlive the message
    // it points to.
    SoupServerMessage* msg;
    Query query;
    std::vector<std::string> args;  // the path segments the route left open
  };
  using Handler = void (Api::*)(Request&);
  struct Route {
    const char* method;
    // The views do not own their text, so a pattern has to point at storage that lives as long as
    // the route, such as string literals.
    std::vector<std::string_view> pattern;  // "*" takes one segment
    bool signedIn;
    Handler handler;
  };

  // Static because libsoup calls a plain C function pointer; the object comes back through the
  // last argument, the user data given at registration.
  static void onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*,
                        gpointer self);
  void dispatch(SoupServerMessage* msg);
  bool scoped(Request& request, Scope& scope);
  bool paging(Request& request, int& page, int& limit);

  void login(Request&);
  void me(Request&);
  void logout(Request&);
  void registerDevice(Request&);
  void unregisterDevice(Request&);
  void listEvents(Request&);
  void getEvent(Request&);
  void deleteEvent(Request&);
  void eventContext(Request&);
  void eventChain(Request&);
  void listStreams(Request&);
  void deleteStream(Request&);
  void listWidgets(Request&);
  void getDashboard(Request&);
  void hideGuide(Request&);
  void chartData(Request&);
  void listMetrics(Request&);
  void listUsers(Request&);
  void getUser(Request&);
  void readOptOuts(Request&);
  void changeProjectOptOut(Request&);
  void changeStreamOptOut(Request&);

  static const std::vector<Route>& routes();

  Store& store_;
  Sessions& sessions_;
  const Options& options_;
  std::map<std::string, Json> devices_;
  unsigned long requestCount_ = 0;
};

}  // namespace devserver
