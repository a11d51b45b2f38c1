// The simulated motor driver as a program, for the launcher's tests in a
// network namespace of their own:
//
//   vaxo-test-motor-driver --port 16665 --ready <file> --journal <file>
//       [--silence] [--nan-currents] [--config-failure] [--config-error <hex>] [--drop <percent>]
//       [--silence-after <settings>] [--motor-encoder <number>|none] [--table-ramp]
//       [--bad-sector]
//
// It serves on 127.0.0.1 until SIGINT or SIGTERM, creates the ready file
// once bound, and writes its journal (simulated_motor_driver.hpp) at the end.
// --config-error is --config-failure with the reason's bytes given in hex,
// so that any byte passes a shell's word splitting.
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "simulated_motor_driver.hpp"

int main(int argc, char** argv) {
  sigset_t ends;
  sigemptyset(&ends);
  sigaddset(&ends, SIGINT);
  sigaddset(&ends, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &ends, nullptr);

  vaxo::testing::SimulatedMotorDriverKnobs knobs;
  std::uint16_t port = 16665;
  std::string ready, journal, motorEncoder;
  bool ramp = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&] { return i + 1 < argc ? std::string(argv[++i]) : std::string(); };
    if (a == "--port") port = static_cast<std::uint16_t>(std::stoi(next()));
    else if (a == "--ready") ready = next();
    else if (a == "--journal") journal = next();
    else if (a == "--silence") knobs.silence = true;
    else if (a == "--nan-currents") knobs.nanCurrents = true;
    else if (a == "--config-failure") knobs.configFailure = true;
    else if (a == "--config-error") {
      const std::string hex = next();
      knobs.configFailure = true;
      knobs.configError.clear();
      for (std::size_t at = 0; at + 1 < hex.size(); at += 2) {
        knobs.configError.push_back(static_cast<char>(std::stoi(hex.substr(at, 2), nullptr, 16)));
      }
    }
    else if (a == "--drop") knobs.dropPercent = std::stoi(next());
    else if (a == "--silence-after") knobs.silenceAfter = std::stoi(next());
    else if (a == "--motor-encoder") motorEncoder = next();
    else if (a == "--table-ramp") ramp = true;
    else if (a == "--bad-sector") knobs.badSector = true;
    else {
      std::cerr << "unknown argument " << a << '\n';
      return 2;
    }
  }
  vaxo::testing::SimulatedMotorDriver module(port, knobs);
  if (!module.bound()) {
    std::cerr << "cannot bind 127.0.0.1:" << port << '\n';
    return 1;
  }
  if (motorEncoder == "none") {
    module.setMotorEncoder(std::nullopt);
  } else if (!motorEncoder.empty()) {
    module.setMotorEncoder(std::stoi(motorEncoder));
  }
  if (ramp) {
    std::vector<float> values(256);
    for (int b = 0; b < 256; ++b) values[static_cast<std::size_t>(b)] = 0.25f + 0.001f * static_cast<float>(b);
    module.setTable(10, values);
  }
  if (!ready.empty()) std::ofstream(ready) << "ready\n";
  int signal = 0;
  sigwait(&ends, &signal);
  if (!journal.empty()) std::ofstream(journal) << module.journal();
  return 0;
}
