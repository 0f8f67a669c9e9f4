#include "commands/clipboard.hpp"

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
    auto png = modules::share::encode_png(*content->picture);
    if (!png) return failed(png.error());
    return ClipboardPicture{modules::share::png_data_url(*png)};
  }
  if (content->text) return ClipboardText{*content->text};
  return std::nullopt;
}

}  // namespace zyphor::commands::clipboard
