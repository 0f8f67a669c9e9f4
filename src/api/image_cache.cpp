#include "api/image_cache.hpp"

#include "core/logging.hpp"

namespace zyphor::api::image_cache {
namespace {

constexpr logging::Log log{"Zyphor_lib::api::image_cache"};

}  // namespace

http::Request picture_request(std::string url) {
  return http::Request{
      .method = "GET",
      .url = std::move(url),
      .headers = {{"Referer", ""}, {"User-Agent", std::string(kPictureUserAgent)}},
      .max_redirects = kPictureMaxRedirects,
  };
}

Result<std::string> download(const http::Limits& limits, const std::string& url) {
  auto response = http::send(picture_request(url), limits);
  if (!response) {
    const auto& failure = response.error();
    if (failure.stage == http::Failure::Stage::ReadBody) {
      log.error("Failed to read image cache response bytes: {}", failure.text);
    } else {
      log.error("Image cache download failed for {}: {}", url, failure.text);
    }
    return std::unexpected(AppError::network(failure.text));
  }
  if (response->status < 200 || response->status > 299) {
    log.error("Image cache download returned HTTP {} for {}", http::status_text(response->status),
              url);
    return std::unexpected(AppError::general("Image download failed with status: " +
                                             http::status_text(response->status)));
  }
  if (response->body.empty()) {
    log.error("Downloaded image is empty from {}", url);
    return std::unexpected(AppError::general("Downloaded image is empty"));
  }
  return std::move(response->body);
}

}  // namespace zyphor::api::image_cache
