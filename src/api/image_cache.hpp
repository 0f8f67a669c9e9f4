#pragma once

#include <string>
#include <string_view>

#include "api/http.hpp"
#include "core/app_error.hpp"

// The program's one picture downloader: remote pictures for the image cache
// and for the share card go through the same request, the same size and time
// bounds and the same checks of the answer.
namespace zyphor::api::image_cache {

inline constexpr std::string_view kPictureUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
inline constexpr long kPictureMaxRedirects = 10;

// GET on the URL as given, with an empty "Referer" and the fixed
// "User-Agent" that the picture hosts accept, following up to 10 redirects.
http::Request picture_request(std::string url);

// Who wants the picture. The image cache and the share card have always
// reported their failures in their own words, and under their own log
// targets; players and log readers know those texts.
enum class Purpose {
  ImageCache,  // a copy to keep in the image cache
  ShareCard,   // a fresh copy for one share card, never cached
};

// The picture at `url`: a 2xx answer with a non-empty body of at most
// `limits.max_body_bytes`.
Result<std::string> download(const http::Limits& limits, const std::string& url, Purpose purpose);

}  // namespace zyphor::api::image_cache
