// page-contract: prints the page's contract (app/page_contract.hpp) to
// standard output, or writes it to the file named by its one argument.
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/page_contract.hpp"
#include "core/files.hpp"

int main(int argc, char** argv) {
  const std::string text = zyphor::page_contract::typescript();
  if (argc < 2) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  auto written = zyphor::files::write_whole_file(std::filesystem::path(argv[1]), text);
  if (!written) {
    std::fprintf(stderr, "page-contract: %s\n", written.error().c_str());
    return 1;
  }
  return 0;
}
