/*
 * Downloads one picture and returns its bytes, or an error after writing a log line. The request
 * comes from the image cache's builder and the limits from the caller; transport failures, a
 * status outside 2xx and an empty body each end the call.
 */
#include "api/share.hpp"

#include "api/http.hpp"
#include "api/image_cache.hpp"
#include "core/logging.hpp"

namespace zyphor::api::share {
namespace {

constexpr logging::Log log{"Zyphor_lib::api::share"};

}  // namespace

Result<std::string> download_picture(const http::Limits& limits, const std::string& url) {
  auto response = http::send(image_cache::picture_request(url), limits);
  if (!response) {
    const auto& failure = response.error();
    if (failure.stage == http::Failure::Stage::ReadBody) {
      log.error("Failed to read image bytes from {}: {}", url, failure.text);
    } else {
      log.error("Failed to download image from {}: {}", url, failure.text);
    }
    return std::unexpected(AppError::network(failure.text));
  }
  if (response->status < 200 || response->status > 299) {
    const std::string status = http::status_text(response->status);
    log.error("Image download failed with HTTP {} for {}", status, url);
    return std::unexpected(AppError::general("Image download failed with HTTP " + status));
  }
  if (response->body.empty()) {
    log.error("Downloaded image is empty from {}", url);
    return std::unexpected(AppError::general("Downloaded image is empty"));
  }
  // body is a member of the response, so it needs the move to be handed out without a copy.
  return std::move(response->body);
}

}  // namespace zyphor::api::share
