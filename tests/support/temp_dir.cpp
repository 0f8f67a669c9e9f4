/*
 * Gives tests a uniquely named folder that lives as long as its TempDir object, plus helpers that
 * read and write whole files as raw bytes.
 */
#include "support/temp_dir.hpp"

#include <sys/stat.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zyphor::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "zyphor-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Read-only folders made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Runs before the iterator steps into the folder, so its contents become reachable. Symbolic
    // links are skipped because chmod would change their target.
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) ::chmod(it->path().c_str(), 0755);
  }
  ::chmod(path_.c_str(), 0755);
  std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A file that cannot be opened yields an empty string, not an error.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

void write_sparse_file(const std::filesystem::path& path, std::uint64_t size,
                       const std::string& start) {
  write_file(path, start);
  // Sets the exact length: growing leaves a hole after the start text, and a size below its length
  // cuts it short.
  std::filesystem::resize_file(path, size);
}

}  // namespace zyphor::testing
