#include "api/image_cache.hpp"

#include <fmt/format.h>

#include "core/logging.hpp"

namespace zyphor::api::image_cache {
namespace {

// How one caller words each failure: the log line's target and texts, and
// the text of the General error for a status outside 2xx.
struct Wording {
  logging::Log log;
  std::string_view send_failed;   // url, reason
  std::string_view read_failed;   // url, reason
  std::string_view status_log;    // status, url
  std::string_view status_error;  // the answer: its prefix before the status
};

constexpr Wording kImageCache{
    .log = logging::Log{"Zyphor_lib::api::image_cache"},
    .send_failed = "Image cache download failed for {}: {}",
    .read_failed = "Failed to read image cache response bytes: {1}",
    .status_log = "Image cache download returned HTTP {} for {}",
    .status_error = "Image download failed with status: ",
};

constexpr Wording kShareCard{
    .log = logging::Log{"Zyphor_lib::api::share"},
    .send_failed = "Failed to download image from {}: {}",
    .read_failed = "Failed to read image bytes from {}: {}",
    .status_log = "Image download failed with HTTP {} for {}",
    .status_error = "Image download failed with HTTP ",
};

const Wording& wording(Purpose purpose) {
  return purpose == Purpose::ShareCard ? kShareCard : kImageCache;
}

}  // namespace

http::Request picture_request(std::string url) {
  return http::Request{
      .method = "GET",
      .url = std::move(url),
      .headers = {{"Referer", ""}, {"User-Agent", std::string(kPictureUserAgent)}},
      .max_redirects = kPictureMaxRedirects,
  };
}

Result<std::string> download(const http::Limits& limits, const std::string& url, Purpose purpose) {
  const Wording& words = wording(purpose);
  auto response = http::send(picture_request(url), limits);
  if (!response) {
    const auto& failure = response.error();
    const bool body_lost = failure.stage == http::Failure::Stage::ReadBody;
    words.log.error(
        "{}", fmt::format(fmt::runtime(body_lost ? words.read_failed : words.send_failed), url,
                          failure.text));
    return std::unexpected(AppError::network(failure.text));
  }
  if (response->status < 200 || response->status > 299) {
    const std::string status = http::status_text(response->status);
    words.log.error("{}", fmt::format(fmt::runtime(words.status_log), status, url));
    return std::unexpected(AppError::general(std::string(words.status_error) + status));
  }
  if (response->body.empty()) {
    words.log.error("Downloaded image is empty from {}", url);
    return std::unexpected(AppError::general("Downloaded image is empty"));
  }
  return std::move(response->body);
}

}  // namespace zyphor::api::image_cache
