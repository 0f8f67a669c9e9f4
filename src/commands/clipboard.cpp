/*
 * Writes text to the system clipboard and reads back a picture, a text or nothing. Both directions
 * treat an absent clipboard as an ordinary failure, and each failure is logged and returned with
 * the same line. A picture is re-encoded as PNG, whatever form it was read in.
 */
#include "commands/clipboard.hpp"

#include <cstdint>

#include <fmt/format.h>

#include "core/logging.hpp"
#include "modules/share.hpp"

namespace zyphor::commands::clipboard {
namespace {

constexpr logging::Log log{"Zyphor_lib::commands::clipboard"};

}  // namespace

Result<Unit> copy_to_clipboard(App& app, const std::string& text) {
  auto written = app.clipboard ? app.clipboard->write_text(text)
                               : platform::Outcome(std::unexpected("no clipboard is available"));
  if (!written) {
    std::string line = "Clipboard write failed: " + written.error();
    log.error("{}", line);
    return std::unexpected(AppError::general(line));
  }
  return Unit{};
}

Result<ClipboardContent> read_clipboard(App& app) {
  // Returns an unexpected value rather than a Result, so each early exit below can simply return
  // it.
  auto failed = [](std::string_view reason) {
    std::string line = "Clipboard read failed: " + std::string(reason);
    log.error("{}", line);
    return std::unexpected(AppError::general(line));
  };
  auto content = app.clipboard ? app.clipboard->read()
                               : std::expected<platform::ClipboardContent, std::string>(
                                     std::unexpected("no clipboard is available"));
  if (!content) return failed(content.error());
  if (content->picture) {
    // The header says how many pixels the picture holds before any is
    // decoded: a small file may announce billions of them.
    auto info = modules::share::inspect_picture(*content->picture);
    if (!info) return failed("the picture on the clipboard cannot be read: " + info.error());
    // The product is taken in 64 bits: 70000 × 70000 is 4,900,000,000, more than 32 bits can hold,
    // and a wrapped product could slip under the limit. This test must stay ahead of
    // decode_picture.
    if (std::uint64_t{info->width} * info->height > platform::kMaxClipboardPixels) {
      return failed(fmt::format("{} ({} × {} pixels)", platform::kClipboardPictureTooLarge,
                                info->width, info->height));
    }
    auto picture = modules::share::decode_picture(*content->picture);
    if (!picture) return failed("the picture on the clipboard cannot be read: " + picture.error());
    auto png = modules::share::encode_png(std::move(*picture));
    if (!png) return failed(png.error());
    return ClipboardPicture{modules::share::png_data_url(*png)};
  }
  // Reached only without a picture, so a picture wins when both are there; a picture that fails to
  // decode is an error and does not fall back to the text.
  if (content->text) return ClipboardText{*content->text};
  return std::nullopt;
}

}  // namespace zyphor::commands::clipboard
