#pragma once

#include <optional>
#include <string>
#include <variant>

#include "bridge/app.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::commands::clipboard {

// Puts the text on the system clipboard as plain text.
Result<Unit> copy_to_clipboard(App& app, const std::string& text);

// What the system clipboard holds: {"picture": a PNG data URL} when it holds
// a picture, else {"text": the text}, else null.
struct ClipboardPicture {
  std::string picture;
};
struct ClipboardText {
  std::string text;
};
using ClipboardContent = std::optional<std::variant<ClipboardPicture, ClipboardText>>;

Result<ClipboardContent> read_clipboard(App& app);

}  // namespace zyphor::commands::clipboard

namespace zyphor {

template <>
struct Schema<commands::clipboard::ClipboardPicture> {
  using T = commands::clipboard::ClipboardPicture;
  static constexpr std::string_view name = "ClipboardPicture";
  static constexpr auto fields = std::tuple{field("picture", &T::picture)};
};

template <>
struct Schema<commands::clipboard::ClipboardText> {
  using T = commands::clipboard::ClipboardText;
  static constexpr std::string_view name = "ClipboardText";
  static constexpr auto fields = std::tuple{field("text", &T::text)};
};

}  // namespace zyphor
