#pragma once

#include <string>

#include "api/http.hpp"
#include "core/app_error.hpp"

// Remote pictures for the image cache, and the one picture request of the
// program, which the share card's download sends as well.
namespace zyphor::api::image_cache {

inline constexpr std::string_view kPictureUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";
inline constexpr long kPictureMaxRedirects = 10;

// GET on the URL as given, with an empty "Referer" and the fixed
// "User-Agent" that the picture hosts accept, following up to 10 redirects.
http::Request picture_request(std::string url);

// The picture at `url`: a 2xx answer with a non-empty body.
Result<std::string> download(const http::Limits& limits, const std::string& url);

}  // namespace zyphor::api::image_cache
