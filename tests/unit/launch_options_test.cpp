/*
 * Feeds argument lists to launch::parse through a small helper and checks the options or the error
 * text that come back, then checks the help text against the same set of switches. A flag tells
 * both parse and help whether development switches exist in this build, so the two have to agree
 * on what is offered and what is refused.
 */
#include <gtest/gtest.h>

#include "app/launch_options.hpp"

namespace zyphor {
namespace {

// The list holds no program name: its first element is already an option. `args` is taken by value
// because argv needs writable characters, and its strings must outlive the parse, since argv only
// points into them.
std::expected<launch::Options, std::string> parse(std::vector<std::string> args,
                                                  bool development_switches = true) {
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  return launch::parse(argv, development_switches);
}

TEST(LaunchOptions, ReadsEveryOption) {
  auto options =
      parse({"--dev", "--automation", "--screenshot", "/tmp/a.png", "--route", "timers"});
  ASSERT_TRUE(options);
  EXPECT_TRUE(options->window.dev);
  EXPECT_TRUE(options->window.automation);
  EXPECT_EQ(options->window.screenshot, std::filesystem::path("/tmp/a.png"));
  // A route given without its leading slash gains one, so "timers" and "/timers" name the same
  // page.
  EXPECT_EQ(options->window.route, "/timers");
  auto defaults = parse({});
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->window.route, "/");
  EXPECT_FALSE(defaults->window.screenshot);
}

TEST(LaunchOptions, ReadsHelpAndVersion) {
  EXPECT_TRUE(parse({"--help"})->help);
  EXPECT_TRUE(parse({"-h"})->help);
  EXPECT_TRUE(parse({"--route", "/timers", "--version"})->version);
  EXPECT_FALSE(parse({})->help || parse({})->version);
}

// One line for each option and for `invoke`, after the usage line.
TEST(LaunchOptions, TheHelpNamesEveryOptionOnItsOwnLine) {
  const std::string help = launch::help(true);
  EXPECT_TRUE(help.starts_with(launch::usage() + "\n")) << help;
  for (const char* option :
       {"--route PATH", "--screenshot FILE", "--dev", "--automation", "--report-first-frame",
        "-h, --help", "--version", "invoke COMMAND [JSON-OBJECT]"}) {
    // The newline and two spaces pin the option to the start of its line, and the space after it
    // stops a longer name from matching.
    EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
  // Steps from newline to newline; `end - start` is the line's length in bytes without its
  // newline.
  for (std::size_t start = 0, end; (end = help.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 100u) << help.substr(start, end - start);
  }
}

TEST(LaunchOptions, ABuildForUsersRefusesTheDevelopmentSwitchesAndDoesNotOfferThem) {
  for (const char* option : {"--dev", "--automation"}) {
    // The switch follows a valid option, so the refusal has to hold wherever it stands in the
    // list.
    auto refused = parse({"--route", "/timers", option}, false);
    ASSERT_FALSE(refused.has_value()) << option;
    EXPECT_EQ(refused.error(),
              std::string(option) + " is a development switch, which this build does not accept");
  }
  auto options = parse({"--route", "/timers", "--screenshot", "a.png"}, false);
  ASSERT_TRUE(options);
  EXPECT_FALSE(options->window.dev || options->window.automation);
  const std::string help = launch::help(false);
  EXPECT_EQ(help.find("--dev"), std::string::npos) << help;
  EXPECT_EQ(help.find("--automation"), std::string::npos) << help;
  EXPECT_NE(help.find("--screenshot FILE"), std::string::npos) << help;
}

TEST(LaunchOptions, RefusesUnknownOptionsAndMissingValues) {
  EXPECT_EQ(parse({"--fast"}).error(), "unknown option --fast");
  EXPECT_EQ(parse({"--screenshot"}).error(), "--screenshot needs a value");
}

}  // namespace
}  // namespace zyphor
