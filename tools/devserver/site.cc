/*
 * Answers GET and HEAD requests with small HTML pages from a fixed table. onRequest takes off an
 * optional language prefix, joins the remaining segments to a path, looks it up and puts the text
 * in a common frame; an unknown path gets the same frame with status 404. Titles and request text
 * are escaped on the way in, while bodies are inserted as they are.
 */
#include "site.h"

#include <string>
#include <vector>

#include "http.h"

namespace devserver {

namespace {

// `path` is compared without a leading slash or language, so the home page is the empty string.
// `title` is escaped when used; `body` is not and has to be finished HTML.
struct Page {
  const char* path;
  const char* title;
  const char* body;  // HTML
};

// Plain pages without scripts: enough to see that the client opened the right one.
const std::vector<Page>& pages() {
  static const std::vector<Page> list = {
      {"", "Sorvane", "<p>The local dev service of Sorvane. Sign in from the desktop client.</p>"},
      {"docs", "Documentation",
       "<h2 id=\"install\">Install the SDK</h2><p>Add the SDK to your product.</p>"
       "<h2 id=\"first-event\">Send your first event</h2><p>Events appear in the feed.</p>"
       "<h2 id=\"metrics\">Metrics</h2><p>Numbers your product reports.</p>"
       "<h2 id=\"payments-timeouts\">Payments time-outs</h2><p>What to check first.</p>"
       "<h2 id=\"changelog\">Changelog</h2><p>What changed in each release.</p>"},
      {"my/account", "Your account", "<p>Name, e-mail, password and language.</p>"},
      {"my/projects", "Projects",
       "<p>Create, rename and delete the projects of an organization.</p>"},
      {"my/organization/create", "Create an organization", "<p>Name your new organization.</p>"},
      {"my/home", "Dashboard", "<p>The dashboard of the chosen project.</p>"},
      {"my/tokens/new", "New access token", "<p>Tokens let your servers send events.</p>"},
      {"download", "Download Sorvane desktop",
       "<p>The newest release for Linux, macOS and Windows.</p>"},
  };
  return list;
}

bool isLanguage(const std::string& segment) {
  return segment == "en" || segment == "fr" || segment == "es" || segment == "vi";
}

}  // namespace

void Site::attach(SoupServer* server) {
  soup_server_add_handler(server, nullptr, &Site::onRequest, this, nullptr);
}

void Site::onRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable*, gpointer) {
  if (methodOf(msg) != "GET" && methodOf(msg) != "HEAD") {
    replyBytes(msg, 405, "text/plain; charset=utf-8", "Method not allowed\n");
    return;
  }
  auto segments = pathSegments(msg, "");
  std::string language = "en";
  std::string path;
  if (segments) {
    // /fr/docs gives language fr and path docs, while /fr alone leaves the path empty and so shows
    // the home page in French markup.
    size_t first = 0;
    if (!segments->empty() && isLanguage(segments->front())) {
      language = segments->front();
      first = 1;
    }
    for (size_t i = first; i < segments->size(); ++i)
      path += (path.empty() ? "" : "/") + (*segments)[i];
  }

  const Page* page = nullptr;
  for (const Page& candidate : pages()) {
    // Without segments the path is empty too and would match the home page; the check on
    // `segments` turns that case into a 404.
    if (segments && path == candidate.path) page = &candidate;
  }
  Query query = queryOf(msg);
  std::string title = page ? page->title : "Page not found";
  std::string body = page ? page->body : "<p>There is no such page on the local dev service.</p>";
  // The presence of "customize" is what counts; its value is not read.
  if (page && path == "my/home" && findParam(query, "customize")) {
    title = "Customize the dashboard";
    const std::string* project = findParam(query, "project_id");
    // The project id comes from the query and goes into a body that is not escaped later, so it is
    // escaped here.
    body = "<p>Choose and arrange the widgets of " +
           (project ? "project <code>" + htmlEscape(*project) + "</code>"
                    : std::string("your dashboard")) +
           ".</p>";
  }

  const char* raw = g_uri_get_path(soup_server_message_get_uri(msg));
  std::string html = "<!DOCTYPE html>\n<html lang=\"" + language +
                     "\"><head><meta charset=\"utf-8\"><title>" + htmlEscape(title) +
                     " · Sorvane (dev)</title></head>\n<body><h1>" + htmlEscape(title) + "</h1>\n" +
                     body + "\n<p><small>Local dev service · " + htmlEscape(raw ? raw : "/") +
                     "</small></p></body></html>\n";
  replyBytes(msg, page ? 200 : 404, "text/html; charset=utf-8", html);
}

}  // namespace devserver
