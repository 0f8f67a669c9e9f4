#pragma once

#include <string>
#include <string_view>

#include "api/config.hpp"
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

// Whether a picture address, as a service answer gives it, may be fetched:
// https:// only, or http:// too while the services themselves are on this
// machine (the substitute services). Hosts on this machine, in a private
// network or link-local are refused unless a configured service is there
// too (for this machine: any of its addresses). Decided on the address
// alone: nothing is looked up or sent. Fails with the reason.
std::expected<void, std::string> check_picture_address(const ServiceConfig& services,
                                                       const std::string& url);

// The picture at `url`: a 2xx answer with a non-empty body of at most
// `services.limits.max_body_bytes`, from addresses (the first and every
// redirect's) that check_picture_address allows.
Result<std::string> download(const ServiceConfig& services, const std::string& url,
                             Purpose purpose);

}  // namespace zyphor::api::image_cache
