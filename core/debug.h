// The debug output: diagnostics for developers, never shown to users. It is
// on by default (standard error), so failures nobody awaited are seen.
//
// Whatever passes through it is scrubbed of credentials first: a bearer
// token, an Authorization header, a realtime ticket or a token in a URL or a
// JSON text never reaches the output, whichever error message carried it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace sorvane {

// Writes one line, with credentials masked.
void debugPrint(std::string_view message);

// `text` with every credential it holds replaced by "[redacted]".
std::string redactSecrets(std::string_view text);

// Sends the debug output to `sink` instead of standard error while this
// object lives (tests).
class ScopedDebugSink {
 public:
  explicit ScopedDebugSink(std::function<void(const std::string&)> sink);
  ~ScopedDebugSink();
  ScopedDebugSink(const ScopedDebugSink&) = delete;
  ScopedDebugSink& operator=(const ScopedDebugSink&) = delete;

 private:
  std::function<void(const std::string&)> sink_;
  std::function<void(const std::string&)>* previous_;
};

}  // namespace sorvane
