// Command line and environment of sorvane-devserver.
#pragma once

#include <string>

namespace devserver {

struct Options {
  int port = 8787;
  std::string dataDir;  // empty: devserver-data beside the program
  bool demo = false;
  double demoInterval = 8.0;
  std::string demoEmail = "demo@sorvane.dev";
  std::string demoPassword = "sorvane-demo";
  // Version the update feed announces; at or below the client's own by default
  // so a plain run does not prompt.
  std::string releaseVersion = "1.0.0";
  std::string minVersion;  // empty: no "x-min-app-version-desktop" header
  int delayMs = 0;
  int failEvery = 0;
  int ticketTtl = 30;
  bool quiet = false;
};

// Flags override SORVANE_DEMO_EMAIL / SORVANE_DEMO_PASSWORD, which override the
// defaults. Returns false with a message for a bad command line.
bool parseOptions(int argc, char** argv, Options& options, std::string& error);

// The data directory next to the running program.
std::string bundledDataDir();

}  // namespace devserver
