// The page's contract (ui/src/shell/commands.ts) is printed from the native
// command tables. The checked-in file must be exactly what the tables print,
// so a command, a record or a bridge message changed on one side only fails
// here; and the printer must say what the declarations say.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/page_contract.hpp"

namespace zyphor {
namespace probe {

struct Inner {
  std::uint32_t level = 0;
};
// Holds one member of each shape the printer must tell apart: plain text, a record that may be
// null, a list of records and a flag that may be left out.
struct Record {
  std::string name;
  std::optional<Inner> best;
  std::vector<Inner> all;
  bool shown = false;
};
struct Picture {
  std::string picture;
};

}  // namespace probe

// The specialisations stand in the namespace of the Schema template and ahead of the handlers and
// tables below, because they must be declared before anything uses them for these types.
template <>
struct Schema<probe::Inner> {
  static constexpr std::string_view name = "Inner";
  static constexpr auto fields = std::tuple{field("level", &probe::Inner::level)};
};
template <>
struct Schema<probe::Record> {
  using T = probe::Record;
  static constexpr std::string_view name = "Record";
  // Two kinds of optional meet here. `best` is a std::optional, so its key is present and its
  // value may be null; `shown` goes through optional_field, so the key itself may be missing and
  // prints as `shown?`.
  static constexpr auto fields =
      std::tuple{field("name", &T::name), field("best", &T::best), field("all", &T::all),
                 optional_field("shown", &T::shown)};
};
template <>
struct Schema<probe::Picture> {
  static constexpr std::string_view name = "Picture";
  static constexpr auto fields = std::tuple{field("picture", &probe::Picture::picture)};
};

namespace {

// App& is supplied by the program and is not part of the contract, so just the record and the
// number show up as arguments.
Result<probe::Record> keep(App&, probe::Record record, std::int32_t) { return record; }
// The variant prints as a union and the optional around it adds null: `Picture | string | null`.
Result<std::optional<std::variant<probe::Picture, std::string>>> peek(App&) { return std::nullopt; }
Result<Unit> nothing(App&) { return Unit{}; }
// Answers later, so the printed result comes from the type inside Later and not from the void
// return. Later itself takes no argument name.
void ask(App&, bridge::Later<std::optional<std::string>>, std::vector<probe::Inner>) {}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(PageContract, TheCheckedInFileIsWhatTheNativeTablesPrint) {
  const auto file = std::filesystem::path(ZYPHOR_SOURCE_DIR) / page_contract::kContractFile;
  ASSERT_TRUE(std::filesystem::exists(file)) << file;
  // Compared inside EXPECT_TRUE, so a difference prints the short instruction below and not two
  // whole files.
  EXPECT_TRUE(read_text(file) == page_contract::typescript())
      << page_contract::kContractFile
      << " differs from what the native command tables print: run `ninja -C build "
         "page-contract-update` and commit the file";
}

TEST(PageContract, PrintsEachCallWithItsArgumentsResultAndRecords) {
  using enum bridge::RunsOn;
  // The names pair up in order with the parameters the page sends: "record" with the Record and
  // "pageNum" with the integer. C++ parameter names can't be read back, so they have to be given
  // here.
  const bridge::CommandTable commands = {
      bridge::command("keep", Task, &keep, {"record", "pageNum"}),
      bridge::command("peek", Task, &peek),
  };
  // The second table prints as ShellTable, apart from the commands, and its records join the same
  // shared set of interfaces.
  const bridge::CommandTable window = {
      bridge::command("nothing", MainThread, &nothing),
      bridge::command("ask", MainThread, &ask, {"levels"}),
  };
  const std::string text = page_contract::typescript(commands, window);
  const std::string expected_parts[] = {
      // Each record once, with its optional members marked.
      "export interface Record {\n  name: string\n  best: Inner | null\n  all: Inner[]\n"
      "  shown?: boolean\n}\n",
      "export interface Inner {\n  level: number\n}\n",
      "export interface Picture {\n  picture: string\n}\n",
      "export interface CommandTable {\n"
      "  keep: { args: { record: Record; pageNum: number }; result: Record }\n"
      "  peek: { args: NoArgs; result: Picture | string | null }\n}\n",
      "export const COMMAND_NAMES: readonly CommandName[] = [\n  'keep',\n  'peek',\n]\n",
      "export interface ShellTable {\n"
      "  nothing: { args: NoArgs; result: null }\n"
      "  ask: { args: { levels: Inner[] }; result: string | null }\n}\n",
      // The bridge's messages, with their backticks kept as text.
      "  invalidArgs: (command: string, key: string, reason: string) => "
      "`invalid args \\`${key}\\` for command \\`${command}\\`: ${reason}`,\n",
      "  commandNotFound: (name: string) => `Command ${name} not found`,\n",
      "  unknownWindowOperation: (name: string) => `Unknown window operation ${name}`,\n",
  };
  for (const auto& part : expected_parts) EXPECT_NE(text.find(part), std::string::npos) << part;
  // Inner is reached through `best`, `all` and the argument of `ask`. First and last position
  // being equal proves that it was printed once.
  EXPECT_EQ(text.find("export interface Inner"), text.rfind("export interface Inner"));
}

}  // namespace
}  // namespace zyphor
