/*
 * Passes the arguments after "invoke" to the command-line runner; any other start prints the usage
 * and exits with 2.
 */
#include <cstdio>
#include <span>
#include <string_view>

#include "lib/cli.hpp"

int main(int argc, char** argv) {
  // With argc 0 the span is empty, not of length -1.
  std::span<char*> args(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
  if (!args.empty() && std::string_view(args[0]) == "invoke") {
    return zyphor::cli::run_invoke(args.subspan(1));
  }
  std::fputs("usage: zyphor invoke <command> [json-object]\n", stderr);
  return 2;
}
