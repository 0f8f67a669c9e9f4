#pragma once

#include <expected>
#include <span>
#include <string>

#include "platform/desktop/module.hpp"

namespace zyphor::launch {

struct Options {
  platform::WindowOptions window;
  // Print the help, or the version, and exit.
  bool help = false;
  bool version = false;
};

// zyphor [--dev] [--automation] [--screenshot FILE] [--route PATH] [--report-first-frame]
//        [--help] [--version]
// Without the development switches, --dev and --automation are refused.
std::expected<Options, std::string> parse(
    std::span<char*> args, bool development_switches = platform::kDevelopmentSwitches);

// What `zyphor --help` prints: the usage line first (also shown with an
// unknown option), then one line for each option this build accepts and for
// `invoke`.
std::string help(bool development_switches = platform::kDevelopmentSwitches);
// The usage line alone.
std::string usage();

}  // namespace zyphor::launch
