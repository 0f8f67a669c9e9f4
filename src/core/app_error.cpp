/*
 * Turns an error's kind and detail into the single line of text that is shown for it.
 */
#include "core/app_error.hpp"

namespace zyphor {

std::string_view label(ErrorKind kind) {
  // There is no default case, so a compiler can warn when a new kind lacks a label.
  switch (kind) {
    case ErrorKind::Io:
      return "IO error";
    case ErrorKind::JsonSerialization:
      return "JSON serialization error";
    case ErrorKind::Dynamic:
      return "Unexpected error";
    case ErrorKind::Shell:
      return "Window shell error";
    case ErrorKind::Network:
      return "Network error";
    case ErrorKind::Image:
      return "Image error";
    case ErrorKind::Base64Decode:
      return "Base64 decode error";
    case ErrorKind::TomlSerialization:
      return "TOML serialization error";
    case ErrorKind::TomlDeserialization:
      return "TOML deserialization error";
    case ErrorKind::General:
      return "General application error";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "General application error";
}

// Kind Io with detail "disk full" gives "IO error: disk full"; an empty detail still leaves the
// colon and blank.
std::string AppError::message() const {
  std::string text{label(kind)};
  text += ": ";
  text += detail;
  return text;
}

}  // namespace zyphor
