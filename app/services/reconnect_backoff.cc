/*
 * Hands out successive reconnection waits: nextDelay() steps an attempt counter through a table of
 * base delays and scales the entry by a draw from the random source, which is getrandom unless the
 * constructor is given another. Only reset() takes the counter back.
 */
#include "services/reconnect_backoff.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace sorvane {

namespace {

constexpr std::array<std::chrono::seconds, 5> kBaseDelays{
    std::chrono::seconds(3), std::chrono::seconds(6), std::chrono::seconds(12),
    std::chrono::seconds(30), std::chrono::seconds(60)};

}  // namespace

ReconnectBackoff::ReconnectBackoff() : ReconnectBackoff(&ReconnectBackoff::secureRandom) {}

ReconnectBackoff::ReconnectBackoff(RandomSource random) : _random(std::move(random)) {}

std::chrono::microseconds ReconnectBackoff::nextDelay() {
  // From the fifth call on, the index stays at the last entry.
  const auto base = kBaseDelays[std::min<std::size_t>(_attempt, kBaseDelays.size() - 1)];
  ++_attempt;
  const double r = std::clamp(_random(), 0.0, 1.0);
  // With r = 0.5 the factor is 0.9, so a 30 s base gives 27 s.
  const double micros = std::chrono::duration<double, std::micro>(base).count() * (0.8 + 0.2 * r);
  return std::chrono::microseconds(std::llround(micros));
}

double ReconnectBackoff::secureRandom() {
  std::uint64_t bits = 0;
  auto* out = reinterpret_cast<unsigned char*>(&bits);
  std::size_t filled = 0;
  while (filled < sizeof bits) {
    // getrandom may deliver fewer bytes than asked, so the loop requests the rest.
    const ssize_t got = getrandom(out + filled, sizeof bits - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("No secure random source");
    }
    filled += static_cast<std::size_t>(got);
  }
  // The top 53 bits, the precision of a double: uniform in [0, 1).
  return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

}  // namespace sorvane
