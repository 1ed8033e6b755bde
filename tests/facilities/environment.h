// Process-wide set-up of the facility tests: a private home for desktop
// files and data (so the tests see only handlers they install), and GTK for
// the tests that need a display.
#pragma once

#include <string>

namespace facility_test {

// Set in a child test run that brings a session bus of its own; the run
// then leaves it alone instead of starting the program's private keyring.
inline constexpr char kOwnBusVariable[] = "SORVANE_FACILITY_TEST_OWN_BUS";

// A scratch directory that lives for the whole test run; it is also the
// XDG data, config and cache home.
const std::string& scratchDirectory();

// Starts GTK on first use; false when there is no display.
bool initGtk();

}  // namespace facility_test
