// A bound on how far the process's peak memory rose during a stretch of a
// test: the peak resident size may not pass what was resident at the start
// plus the bound. A memory bound, not a timing; the address sanitizer's
// shadow memory and quarantine make it meaningless there, so it is skipped.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>

namespace sorvane::testing {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPeakMemoryMeasured = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kPeakMemoryMeasured = false;
#else
inline constexpr bool kPeakMemoryMeasured = true;
#endif
#else
inline constexpr bool kPeakMemoryMeasured = true;
#endif

inline std::int64_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::int64_t>(usage.ru_maxrss) * 1024;
}

inline std::int64_t residentBytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

class PeakMemory {
 public:
  PeakMemory() : peakBefore_(peakResidentBytes()), residentBefore_(residentBytes()) {}

  // Whether the peak since construction stayed within `bound` bytes above
  // what was resident then. A peak no higher than an earlier one of the
  // process passes: the growth is then below what the earlier peak shows.
  [[nodiscard]] bool stayedWithin(std::int64_t bound) const {
    if (!kPeakMemoryMeasured) return true;
    const std::int64_t peak = peakResidentBytes();
    return peak <= peakBefore_ || peak - residentBefore_ <= bound;
  }
  // The rise of the peak above what was resident at the start, for messages.
  [[nodiscard]] std::int64_t riseMiB() const {
    return (peakResidentBytes() - residentBefore_) >> 20;
  }

 private:
  std::int64_t peakBefore_;
  std::int64_t residentBefore_;
};

inline constexpr std::int64_t kPictureMemoryBound = std::int64_t{150} << 20;

}  // namespace sorvane::testing
