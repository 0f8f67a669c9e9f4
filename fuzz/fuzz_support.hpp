#pragma once

// What the fuzz targets share: a private folder for the program's files and
// a quiet log, set up once per process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace zyphor::fuzzing {

// A folder of its own under the system's temporary folder, made once and
// removed when the process ends.
const std::filesystem::path& scratch_folder();

// Empties the scratch folder every `every` calls, so the files the inputs
// leave behind never pile up.
void tidy_scratch_every(std::size_t every);

// The log goes nowhere: millions of failures would only fill the terminal.
void silence_log();

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

}  // namespace zyphor::fuzzing
