/*
 * Fetches one remote picture per call and decides whether its address may be contacted at all. The
 * download builds a fixed GET request, hangs the address check on it as a callback and passes it
 * to the shared HTTP sender; the answer then has to pass a status test and an emptiness test. The
 * check sorts the host into a network class from its text alone and compares it with the
 * configured service endpoints. The caller's purpose changes only the wording of failures, not
 * what is fetched or accepted.
 */
#include "api/image_cache.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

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

// The patterns are filled by position, so their placeholders must fit the order noted beside the
// fields. The {1} in read_failed picks the reason and leaves the address out of that line.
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

// Where an address leads, as far as the address itself tells.
enum class Network {
  Public,
  ThisMachine,  // loopback, the unspecified address, "localhost"
  Private,      // private ranges, shared address space, unique local IPv6
  LinkLocal,
};

// Gives the address in host byte order, so that its first octet is the top byte: "127.1" becomes
// 0x7F000001. A host that is a name gives nullopt.
std::optional<std::uint32_t> ipv4_of(const std::string& host) {
  in_addr address{};
  // inet_aton also reads the short and numeric forms ("127.1",
  // "2130706433", "0x7f.1") that a URL's host may take.
  if (::inet_aton(host.c_str(), &address) == 0) return std::nullopt;
  return ntohl(address.s_addr);
}

Network ipv4_network(std::uint32_t address) {
  const auto in = [address](std::uint32_t prefix, int bits) {
    return (address >> (32 - bits)) == (prefix >> (32 - bits));
  };
  if (in(0x7F000000, 8) || in(0x00000000, 8)) return Network::ThisMachine;
  if (in(0x0A000000, 8) || in(0xAC100000, 12) || in(0xC0A80000, 16) || in(0x64400000, 10)) {
    return Network::Private;
  }
  if (in(0xA9FE0000, 16)) return Network::LinkLocal;
  return Network::Public;
}

// Takes a copy because it trims the text. A name that is neither an address nor localhost counts
// as Public, as nothing is resolved here.
Network network_of(std::string host) {
  // "localhost." is "localhost" to the resolver.
  if (host.ends_with('.')) host.pop_back();
  if (host == "localhost" || host.ends_with(".localhost")) return Network::ThisMachine;
  if (host.starts_with('[') && host.ends_with(']')) {
    std::string text = host.substr(1, host.size() - 2);
    // inet_pton does not read a zone suffix, so "fe80::1%eth0" is cut to "fe80::1" first.
    if (auto zone = text.find('%'); zone != std::string::npos) text.resize(zone);
    std::array<std::uint8_t, 16> bytes{};
    // A bracketed text that does not parse must not pass as Public, so it is classed with this
    // machine.
    if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) != 1) return Network::ThisMachine;
    const bool v4_mapped =
        std::all_of(bytes.begin(), bytes.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
        bytes[10] == 0xFF && bytes[11] == 0xFF;
    if (v4_mapped) {
      return ipv4_network((std::uint32_t{bytes[12]} << 24) | (std::uint32_t{bytes[13]} << 16) |
                          (std::uint32_t{bytes[14]} << 8) | bytes[15]);
    }
    const bool zero_prefix =
        std::all_of(bytes.begin(), bytes.begin() + 15, [](std::uint8_t b) { return b == 0; });
    if (zero_prefix && bytes[15] <= 1) return Network::ThisMachine;                // "::" and "::1"
    if ((bytes[0] & 0xFE) == 0xFC) return Network::Private;                        // fc00::/7
    if (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) return Network::LinkLocal;  // fe80::/10
    return Network::Public;
  }
  if (auto v4 = ipv4_of(host)) return ipv4_network(*v4);
  return Network::Public;
}

}  // namespace

std::expected<void, std::string> check_picture_address(const ServiceConfig& services,
                                                       const std::string& url) {
  auto parts = http::url_parts(url);
  if (!parts) return std::unexpected(std::string("the picture address is not a web address"));
  if (parts->scheme != "https" && !(parts->scheme == "http" && uses_local_services(services))) {
    return std::unexpected(
        fmt::format("the picture address {}://{} is refused: pictures are fetched only over "
                    "https://",
                    parts->scheme, parts->host));
  }
  const Network network = network_of(parts->host);
  if (network == Network::Public) return {};
  // An address outside the public network passes only if a service is there. Equal host text is
  // enough for each class; on this machine the spelling may differ, so a service at localhost also
  // admits 127.0.0.1. Services without an endpoint are skipped.
  for (auto service : {Service::FacePlan, Service::FaceFile, Service::Community, Service::Player}) {
    const auto& endpoint = services.endpoint(service);
    if (!endpoint) continue;
    if (endpoint->host == parts->host) return {};
    if (network == Network::ThisMachine && network_of(endpoint->host) == Network::ThisMachine) {
      return {};
    }
  }
  const std::string_view where = network == Network::ThisMachine ? "on this machine"
                                 : network == Network::Private   ? "in a private network"
                                                                 : "link-local";
  return std::unexpected(
      fmt::format("the picture address {} is refused: its host is {} and no game service is there",
                  parts->host, where));
}

http::Request picture_request(std::string url) {
  return http::Request{
      .method = "GET",
      .url = std::move(url),
      .headers = {{"Referer", ""}, {"User-Agent", std::string(kPictureUserAgent)}},
      .max_redirects = kPictureMaxRedirects,
  };
}

Result<std::string> download(const ServiceConfig& services, const std::string& url,
                             Purpose purpose) {
  const Wording& words = wording(purpose);
  http::Request request = picture_request(url);
  // The callback holds services by reference; it serves the send below, while the caller's object
  // is still alive.
  request.check_address = [&services](const std::string& address) {
    return check_picture_address(services, address);
  };
  auto response = http::send(request, services.limits);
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
