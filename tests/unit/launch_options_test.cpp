#include <gtest/gtest.h>

#include "platform/desktop.hpp"

namespace zyphor {
namespace {

std::expected<platform::LaunchOptions, std::string> parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  return platform::parse_launch_options(argv);
}

TEST(LaunchOptions, ReadsEveryOption) {
  auto options =
      parse({"--dev", "--automation", "--screenshot", "/tmp/a.png", "--route", "timers"});
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->dev);
  EXPECT_TRUE(options->automation);
  EXPECT_EQ(options->screenshot, std::filesystem::path("/tmp/a.png"));
  EXPECT_EQ(options->route, "/timers");
  auto defaults = parse({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->route, "/");
  EXPECT_FALSE(defaults->screenshot);
}

TEST(LaunchOptions, RefusesUnknownOptionsAndMissingValues) {
  EXPECT_EQ(parse({"--fast"}).error(), "unknown option --fast");
  EXPECT_EQ(parse({"--screenshot"}).error(), "--screenshot needs a value");
}

}  // namespace
}  // namespace zyphor
