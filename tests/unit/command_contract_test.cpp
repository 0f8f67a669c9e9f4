// The page's typed map of the bridge (ui/src/shell/commands.ts) must name
// exactly the calls the native tables declare, with the same argument keys.
// The native tables are the source; this test fails on any difference, so
// the two can never drift apart unnoticed.
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_table.hpp"
#include "bridge/bridge.hpp"

namespace zyphor {
namespace {

using Keys = std::set<std::string>;
using Contract = std::map<std::string, Keys>;  // call name -> argument keys

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A small reader for the shapes the page's map is written in: interfaces
// whose members are `name: { args: <type>; result: <type> }`, where <type>
// is an object literal, the name of an interface of the same file, NoArgs,
// or several of them joined by `&`.
class TypeMap {
 public:
  explicit TypeMap(std::string text) : text_(std::move(text)) {}

  // The text between the braces of `interface <name> {`.
  std::string interface_body(std::string_view name) const {
    const std::string head = "interface " + std::string(name) + " {";
    const auto start = text_.find(head);
    if (start == std::string::npos) return {};
    return braced(text_, start + head.size() - 1);
  }

  // The members of an object type's body, each with its type text.
  static std::map<std::string, std::string> members(std::string_view body) {
    std::map<std::string, std::string> out;
    std::size_t i = 0;
    while (i < body.size()) {
      skip_space_and_comments(body, i);
      std::size_t name_start = i;
      while (i < body.size() &&
             (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '_'))
        ++i;
      std::string name(body.substr(name_start, i - name_start));
      if (name.empty()) {
        ++i;  // an index signature or a stray character: not a member we read
        continue;
      }
      if (i < body.size() && body[i] == '?') ++i;
      if (i >= body.size() || body[i] != ':') continue;
      ++i;
      std::size_t type_start = i;
      int depth = 0;
      while (i < body.size()) {
        const char c = body[i];
        if (c == '{' || c == '[' || c == '(' || c == '<') ++depth;
        if (c == '}' || c == ']' || c == ')' || c == '>') --depth;
        if (depth == 0 && (c == ';' || c == '\n' || c == ',')) break;
        ++i;
      }
      out[name] = trim(body.substr(type_start, i - type_start));
    }
    return out;
  }

  // The keys of an argument type: the union of the keys of its `&` parts.
  Keys keys_of(std::string_view type) const {
    Keys keys;
    for (const auto& part : split_intersection(type)) {
      if (part.starts_with("{")) {
        for (const auto& [key, _] : members(braced(part, 0))) keys.insert(key);
      } else if (part != "NoArgs") {
        for (const auto& [key, _] : members(interface_body(part))) keys.insert(key);
      }
    }
    return keys;
  }

  Contract contract(std::string_view table) const {
    Contract out;
    for (const auto& [name, entry] : members(interface_body(table))) {
      const auto fields = members(braced(entry, 0));
      auto args = fields.find("args");
      out[name] = args == fields.end() ? Keys{"<no args>"} : keys_of(args->second);
    }
    return out;
  }

 private:
  static std::string braced(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '{') ++depth;
      if (text[i] == '}' && --depth == 0) return std::string(text.substr(open + 1, i - open - 1));
    }
    return {};
  }
  static std::vector<std::string> split_intersection(std::string_view type) {
    std::vector<std::string> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= type.size(); ++i) {
      if (i < type.size() && type[i] == '{') ++depth;
      if (i < type.size() && type[i] == '}') --depth;
      if (i == type.size() || (depth == 0 && type[i] == '&')) {
        parts.push_back(trim(type.substr(start, i - start)));
        start = i + 1;
      }
    }
    return parts;
  }
  static void skip_space_and_comments(std::string_view text, std::size_t& i) {
    for (;;) {
      while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
      if (text.substr(i).starts_with("//")) {
        i = text.find('\n', i);
        if (i == std::string_view::npos) i = text.size();
      } else if (text.substr(i).starts_with("/*")) {
        i = text.find("*/", i);
        i = i == std::string_view::npos ? text.size() : i + 2;
      } else {
        return;
      }
    }
  }
  static std::string trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
      text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
      text.remove_suffix(1);
    return std::string(text);
  }

  std::string text_;
};

Contract native_contract(const bridge::CommandTable& table) {
  Contract out;
  for (const auto& command : table)
    out[std::string(command.name)] = {command.keys.begin(), command.keys.end()};
  return out;
}

const TypeMap& page_map() {
  static const TypeMap map(
      read_text(std::filesystem::path(ZYPHOR_SOURCE_DIR) / "ui" / "src" / "shell" / "commands.ts"));
  return map;
}

TEST(CommandContract, ThePageKnowsEveryCommandWithItsArgumentKeys) {
  EXPECT_EQ(page_map().contract("CommandTable"), native_contract(bridge::command_table()));
}

TEST(CommandContract, ThePageKnowsEveryWindowOperationWithItsArgumentKeys) {
  EXPECT_EQ(page_map().contract("ShellTable"), native_contract(bridge::window_operations()));
}

TEST(CommandContract, TheReaderSeesAMissingOrChangedCommand) {
  const TypeMap map(R"ts(
    type NoArgs = Record<string, never>
    export interface Pair { planId: string; name?: string }
    export interface Table {
      // a comment
      first: { args: NoArgs; result: null }
      second: {
        args: Pair & { savePath: string; filters: { name: string; extensions: string[] }[] }
        result: string | null
      }
    }
  )ts");
  EXPECT_EQ(map.contract("Table"),
            (Contract{{"first", {}}, {"second", {"planId", "name", "savePath", "filters"}}}));
}

}  // namespace
}  // namespace zyphor
