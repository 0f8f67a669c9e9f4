#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace zyphor::testing {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the test ends.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);
// A file that claims `size` bytes and holds none on the disk (a hole), with
// `start` written at its beginning: huge files for the stores' size bounds,
// made at once.
void write_sparse_file(const std::filesystem::path& path, std::uint64_t size,
                       const std::string& start = {});

}  // namespace zyphor::testing
