/*
 * Fetches one page of shared faces from the configured community service and returns the parsed
 * JSON. The address is looked up first, then the query is turned into a JSON body, posted under
 * the configured limits, and the answer parsed. A failure at any of these steps ends the call: it
 * is logged and comes back as a network error.
 */
#include "api/community.hpp"

#include "api/http.hpp"
#include "api/wire.hpp"
#include "core/logging.hpp"

namespace zyphor::api::community {
namespace {

constexpr logging::Log log{"Zyphor_lib::api::community"};

// The decoder's own words go to the log line; the player reads what failed.
constexpr std::string_view kNotAFaceList =
    "the community service answered with something that is not a list of faces (the details are "
    "in the log)";

}  // namespace

Result<OrderedJson> fetch_community_faces(const ServiceConfig& config, const FacesQuery& query) {
  auto endpoint = endpoint_of(config, Service::Community);
  if (!endpoint) {
    log.error("Community faces request failed: {}", endpoint.error());
    return std::unexpected(AppError::network(endpoint.error()));
  }

  // The member order is part of the request.
  OrderedJson body = OrderedJson::object();
  body["tag"] = query.tag;
  body["bodyType"] = query.body_type;
  body["recType"] = query.rec_type;
  body["pageNum"] = query.page_num;
  body["pageSize"] = query.page_size;
  body["access_token"] = "";

  http::Request request{
      .method = "POST",
      .url = endpoint->base_url() + std::string(kCommunityFacesPath) + "?access_token=",
      .headers = {{"Content-Type", "application/json"}},
      .body = body.dump(),
  };
  auto response = http::send(request, config.limits);
  // The stage changes only the log line: a request that failed in sending is told apart from an
  // answer that could not be taken in. The caller gets the transport's text in both cases.
  if (!response && response.error().stage == http::Failure::Stage::Send) {
    log.error("Community faces request failed: {}", response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  if (!response) {
    log.error("Failed to parse community faces response: {}", response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  auto faces = wire::parse_json_body(response->body);
  if (!faces) {
    log.error("Failed to parse community faces response: {}", faces.error());
    return std::unexpected(AppError::network(std::string(kNotAFaceList)));
  }
  // Moves the JSON out of the parser's result, which spares a copy of the whole list.
  return std::move(*faces);
}

}  // namespace zyphor::api::community
