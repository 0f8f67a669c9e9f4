#pragma once

#include <string>

#include "api/http.hpp"
#include "core/app_error.hpp"

// The share card's face picture, fetched afresh for every card (never from
// the image cache) with the program's picture request.
namespace zyphor::api::share {

Result<std::string> download_picture(const http::Limits& limits, const std::string& url);

}  // namespace zyphor::api::share
