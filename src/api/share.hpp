#pragma once

#include <string>

#include "lib/app.hpp"
#include "lib/app_error.hpp"

// The share card's face picture, fetched afresh for every card (never from
// the image cache) with the program's picture request.
namespace zyphor::api::share {

Result<std::string> download_picture(const App& app, const std::string& url);

}  // namespace zyphor::api::share
