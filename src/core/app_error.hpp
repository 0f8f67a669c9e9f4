#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace zyphor {

// The one error type of every command handler. It crosses the bridge as a
// single message: the kind's label followed by the detail text.
enum class ErrorKind {
  Io,
  JsonSerialization,
  Dynamic,
  Shell,
  Network,
  Image,
  Base64Decode,
  TomlSerialization,
  TomlDeserialization,
  General,
};

struct AppError {
  ErrorKind kind;
  std::string detail;

  std::string message() const;

  static AppError io(std::string detail) { return {ErrorKind::Io, std::move(detail)}; }
  static AppError json(std::string detail) {
    return {ErrorKind::JsonSerialization, std::move(detail)};
  }
  static AppError dynamic(std::string detail) { return {ErrorKind::Dynamic, std::move(detail)}; }
  static AppError shell(std::string detail) { return {ErrorKind::Shell, std::move(detail)}; }
  static AppError network(std::string detail) { return {ErrorKind::Network, std::move(detail)}; }
  static AppError image(std::string detail) { return {ErrorKind::Image, std::move(detail)}; }
  static AppError base64(std::string detail) {
    return {ErrorKind::Base64Decode, std::move(detail)};
  }
  static AppError toml_serialization(std::string detail) {
    return {ErrorKind::TomlSerialization, std::move(detail)};
  }
  static AppError toml_deserialization(std::string detail) {
    return {ErrorKind::TomlDeserialization, std::move(detail)};
  }
  static AppError general(std::string detail) { return {ErrorKind::General, std::move(detail)}; }

  bool operator==(const AppError&) const = default;
};

// The label that starts every message of a kind, e.g. "IO error".
std::string_view label(ErrorKind kind);

template <class T>
using Result = std::expected<T, AppError>;

// What a result type without a value looks like; it crosses the bridge as null.
struct Unit {
  bool operator==(const Unit&) const = default;
};

}  // namespace zyphor
