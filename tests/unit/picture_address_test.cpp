// Which picture addresses from a service answer the program fetches. Every
// case is a decision on the address alone: nothing here connects anywhere.
#include <string>

#include <gtest/gtest.h>

#include "api/config.hpp"
#include "api/image_cache.hpp"

namespace zyphor {
namespace {

api::ServiceConfig services_at(const std::string& base_url) {
  api::ServiceConfig services;
  auto endpoint = api::parse_endpoint(base_url);
  EXPECT_TRUE(endpoint.has_value()) << base_url;
  services.face_plan = services.face_file = services.community = services.player = *endpoint;
  return services;
}

struct Case {
  std::string url;
  bool fetched;
  std::string reason_part;  // part of the refusal's reason
};

void expect_verdicts(const api::ServiceConfig& services, std::initializer_list<Case> cases) {
  for (const auto& [url, fetched, reason_part] : cases) {
    SCOPED_TRACE(url);
    auto verdict = api::image_cache::check_picture_address(services, url);
    EXPECT_EQ(verdict.has_value(), fetched);
    if (!verdict) {
      EXPECT_NE(verdict.error().find(reason_part), std::string::npos) << verdict.error();
    }
  }
}

TEST(PictureAddressTest, WithRemoteServicesOnlyPublicHttpsAddressesAreFetched) {
  expect_verdicts(services_at("https://faces.example"),
                  {
                      {"https://pictures.example/face/1.jpg", true, ""},
                      {"HTTPS://Pictures.Example:8443/a.png", true, ""},
                      {"https://93.184.216.34/a.png", true, ""},
                      {"https://[2001:db8::1]/a.png", true, ""},
                      {"https://faces.example/own/picture.png", true, ""},
                      {"http://pictures.example/a.png", false, "only over https://"},
                      {"ftp://pictures.example/a.png", false, "only over https://"},
                      {"file:///etc/passwd", false, ""},
                      {"not an address", false, "not a web address"},
                      {"", false, "not a web address"},
                      // This machine, in every spelling.
                      {"https://127.0.0.1/a.png", false, "on this machine"},
                      {"https://127.1.2.3:8080/a.png", false, "on this machine"},
                      {"https://127.1/a.png", false, "on this machine"},
                      {"https://2130706433/a.png", false, "on this machine"},
                      {"https://0x7f.1/a.png", false, "on this machine"},
                      {"https://0.0.0.0/a.png", false, "on this machine"},
                      {"https://localhost/a.png", false, "on this machine"},
                      {"https://LOCALHOST./a.png", false, ""},
                      {"https://pictures.localhost/a.png", false, "on this machine"},
                      {"https://[::1]/a.png", false, "on this machine"},
                      {"https://[::]/a.png", false, "on this machine"},
                      {"https://[::ffff:127.0.0.1]/a.png", false, "on this machine"},
                      // Private networks and link-local addresses.
                      {"https://10.0.0.5/a.png", false, "in a private network"},
                      {"https://172.16.0.1/a.png", false, "in a private network"},
                      {"https://172.31.255.255/a.png", false, "in a private network"},
                      {"https://192.168.1.1/a.png", false, "in a private network"},
                      {"https://100.64.0.1/a.png", false, "in a private network"},
                      {"https://[fd12:3456::1]/a.png", false, "in a private network"},
                      {"https://[::ffff:10.1.2.3]/a.png", false, "in a private network"},
                      {"https://169.254.169.254/latest/meta-data", false, "link-local"},
                      {"https://[fe80::1]/a.png", false, "link-local"},
                      // Neighbours of those ranges are public.
                      {"https://172.32.0.1/a.png", true, ""},
                      {"https://192.169.0.1/a.png", true, ""},
                      {"https://11.0.0.1/a.png", true, ""},
                  });
}

TEST(PictureAddressTest, AddressesWhereAServiceLivesAreFetched) {
  // The substitute services on this machine: plain http and any loopback
  // address, but still no private network.
  expect_verdicts(services_at("http://127.0.0.1:8080"),
                  {
                      {"http://127.0.0.1:8080/pictures/face/1.png", true, ""},
                      {"http://127.0.0.1:9999/a.png", true, ""},
                      {"http://localhost/a.png", true, ""},
                      {"http://[::1]:8080/a.png", true, ""},
                      {"https://pictures.example/a.png", true, ""},
                      {"http://pictures.example/a.png", true, ""},
                      {"http://192.168.1.1/a.png", false, "in a private network"},
                      {"http://169.254.169.254/a.png", false, "link-local"},
                  });
  // Services in a private network: that host only, and over https.
  expect_verdicts(services_at("https://10.0.0.5"),
                  {
                      {"https://10.0.0.5/pictures/1.png", true, ""},
                      {"https://10.0.0.6/pictures/1.png", false, "in a private network"},
                      {"http://10.0.0.5/pictures/1.png", false, "only over https://"},
                      {"https://127.0.0.1/a.png", false, "on this machine"},
                  });
  // No service configured at all: nothing local is fetched.
  expect_verdicts(api::ServiceConfig{}, {
                                            {"https://pictures.example/a.png", true, ""},
                                            {"http://127.0.0.1/a.png", false, "only over https://"},
                                            {"https://127.0.0.1/a.png", false, "on this machine"},
                                        });
}

}  // namespace
}  // namespace zyphor
