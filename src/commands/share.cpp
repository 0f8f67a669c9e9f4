#include "commands/share.hpp"

#include "api/image_cache.hpp"
#include "core/files.hpp"
#include "core/logging.hpp"
#include "modules/share.hpp"

namespace zyphor::commands::share {
namespace {

namespace card = modules::share;

constexpr logging::Log log{"Zyphor_lib::commands::share"};

Result<std::string> download_and_render(const App& app, const std::string& plan_id,
                                        const std::string& picture_url) {
  auto picture =
      api::image_cache::download(app.services, picture_url, api::image_cache::Purpose::ShareCard);
  if (!picture) return std::unexpected(picture.error());
  return card::render_share_card(app.paths, plan_id, *picture);
}

}  // namespace

Result<std::string> generate_share_image(App& app, const std::string& plan_id,
                                         const std::string& /*name*/,
                                         const std::string& picture_url) {
  auto png = download_and_render(app, plan_id, picture_url);
  if (!png) return std::unexpected(png.error());
  return card::png_data_url(*png);
}

Result<Unit> save_share_image(App& app, const std::string& plan_id, const std::string& /*name*/,
                              const std::string& picture_url, std::string save_path) {
  auto png = download_and_render(app, plan_id, picture_url);
  if (!png) return std::unexpected(png.error());
  // Through a temporary file beside the target: a save that fails half-way
  // leaves the old file (or nothing) rather than a broken picture.
  auto written = files::write_whole_file(save_path, *png);
  if (!written) {
    log.error("Failed to save share image to {}: {}", save_path, written.error());
    return std::unexpected(AppError::io(written.error()));
  }
  return Unit{};
}

Result<Unit> copy_share_image(App& app, const std::string& plan_id, const std::string& /*name*/,
                              const std::string& picture_url) {
  auto picture =
      api::image_cache::download(app.services, picture_url, api::image_cache::Purpose::ShareCard);
  if (!picture) return std::unexpected(picture.error());
  // The clipboard takes the card's pixels, which are exactly what a saved
  // card's PNG holds (PNG is lossless), without encoding and reading back a
  // file nobody keeps.
  auto pixels = card::render_card_pixels(app.paths, plan_id, *picture);
  if (!pixels) return std::unexpected(pixels.error());
  if (!app.clipboard) {
    const std::string reason = "no clipboard is available";
    log.error("Failed to copy image to clipboard: {}", reason);
    return std::unexpected(AppError::general("Failed to copy image to clipboard: " + reason));
  }
  auto copied = app.clipboard->write_image(*pixels);
  if (!copied) {
    log.error("Failed to copy image to clipboard: {}", copied.error());
    return std::unexpected(
        AppError::general("Failed to copy image to clipboard: " + copied.error()));
  }
  return Unit{};
}

}  // namespace zyphor::commands::share
