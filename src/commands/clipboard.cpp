#include "commands/clipboard.hpp"

#include "core/logging.hpp"

namespace zyphor::commands::clipboard {
namespace {

constexpr logging::Log log{"Zyphor_lib::commands::clipboard"};

}  // namespace

Result<Unit> copy_to_clipboard(App& app, std::string text) {
  auto written = app.clipboard ? app.clipboard->write_text(text)
                               : platform::Outcome(std::unexpected("no clipboard is available"));
  if (!written) {
    std::string line = "Clipboard write failed: " + written.error();
    log.error("{}", line);
    return std::unexpected(AppError::general(line));
  }
  return Unit{};
}

}  // namespace zyphor::commands::clipboard
