#include "core/debug.h"

#include <cstdio>
#include <regex>

namespace sorvane {

namespace {

std::function<void(const std::string&)>* installedSink = nullptr;

// What a credential looks like wherever it may turn up in a message: an
// Authorization header or bearer value, a query parameter or a JSON member
// named like a secret.
const std::regex& secretPattern() {
  static const auto* pattern =
      new std::regex(R"re((authorization\s*[:=]\s*)[^\r\n,;]+)re"
                     R"re(|(bearer\s+)[^\s"',;]+)re"
                     R"re(|([?&](?:ticket|token|access_token|password)=)[^&#\s"']*)re"
                     R"re(|("(?:token|ticket|password|auth_token)"\s*:\s*")(?:[^"\\]|\\.)*)re",
                     std::regex::ECMAScript | std::regex::icase | std::regex::optimize);
  return *pattern;
}

}  // namespace

std::string redactSecrets(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto begin = std::regex_iterator<std::string_view::const_iterator>(text.begin(), text.end(),
                                                                     secretPattern());
  auto last = text.begin();
  for (auto it = begin; it != decltype(begin)(); ++it) {
    const auto& match = *it;
    out.append(last, match[0].first);
    // The one group that matched is the part to keep: the name of the secret.
    for (std::size_t group = 1; group < match.size(); ++group) {
      if (match[group].matched) out.append(match[group].first, match[group].second);
    }
    out += "[redacted]";
    last = match[0].second;
  }
  out.append(last, text.end());
  return out;
}

void debugPrint(std::string_view message) {
  const std::string line = redactSecrets(message);
  if (installedSink != nullptr) {
    (*installedSink)(line);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
}

ScopedDebugSink::ScopedDebugSink(std::function<void(const std::string&)> sink)
    : sink_(std::move(sink)), previous_(installedSink) {
  installedSink = &sink_;
}

ScopedDebugSink::~ScopedDebugSink() { installedSink = previous_; }

}  // namespace sorvane
