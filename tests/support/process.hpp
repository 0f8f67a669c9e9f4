#pragma once

#include <map>
#include <string>
#include <vector>

namespace zyphor::testing {

struct ProcessResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs a program to its end with extra environment variables and returns its
// exit code and both output streams.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::map<std::string, std::string>& env = {});

}  // namespace zyphor::testing
