#pragma once

// One page of the game's public list of shared faces. The list needs no
// sign-in: the request carries an empty access token.

#include <cstdint>
#include <string_view>

#include "api/config.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::api::community {

inline constexpr std::string_view kCommunityFacesPath = "/d45f2fa1df674fb9/dress/face/plan";

// Passed to the service exactly as given; the service decides what a value
// outside the page's choices means.
struct FacesQuery {
  std::int32_t tag = 0;
  std::int32_t body_type = 0;
  std::int32_t rec_type = 0;
  std::int32_t page_num = 0;
  std::int32_t page_size = 0;
};

Result<OrderedJson> fetch_community_faces(const ServiceConfig& config, const FacesQuery& query);

}  // namespace zyphor::api::community
