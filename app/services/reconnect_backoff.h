// The realtime channel's reconnection schedule: 3, 6, 12, 30 and then 60 s
// each time, every delay shortened by a random 0–20 % so that clients cut off
// together do not all come back at the same moment. A reset starts the
// schedule over.
#pragma once

#include <chrono>
#include <functional>

namespace sorvane {

class ReconnectBackoff {
 public:
  // Uniform numbers in [0, 1); values outside are clamped.
  using RandomSource = std::function<double()>;

  // Draws from the system's cryptographically secure generator.
  ReconnectBackoff();
  explicit ReconnectBackoff(RandomSource random);

  std::chrono::microseconds nextDelay();
  void reset() { _attempt = 0; }

  // A uniform number in [0, 1) from the system's secure random source.
  static double secureRandom();

 private:
  int _attempt = 0;
  RandomSource _random;
};

}  // namespace sorvane
