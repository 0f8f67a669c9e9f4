#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/services.hpp"

namespace zyphor::testing {

// A clipboard that keeps what the program writes and answers reads with
// `content`; every call fails with `failure` while it is set.
struct RecordingClipboard final : platform::Clipboard {
  explicit RecordingClipboard(std::string failure = "") : failure(std::move(failure)) {}

  platform::Outcome write_text(std::string_view text) override {
    if (!failure.empty()) return std::unexpected(failure);
    texts.emplace_back(text);
    return {};
  }
  platform::Outcome write_image(const platform::RgbaImage& image) override {
    if (!failure.empty()) return std::unexpected(failure);
    images.push_back(image);
    return {};
  }
  std::expected<platform::ClipboardContent, std::string> read() override {
    if (!failure.empty()) return std::unexpected(failure);
    return content;
  }

  std::vector<std::string> texts;
  std::vector<platform::RgbaImage> images;
  platform::ClipboardContent content;
  std::string failure;
};

}  // namespace zyphor::testing
