#include "app/page_contract.hpp"

#include <string_view>

#include <fmt/format.h>

#include "app/command_table.hpp"

namespace zyphor::page_contract {
namespace {

// A message function of the bridge as a TypeScript arrow function: the
// native function is called with the placeholders' own names, which then
// become the template literal's substitutions.
std::string message_function(std::string_view name, std::initializer_list<std::string_view> params,
                             const std::string& filled) {
  std::string body;
  for (std::size_t i = 0; i < filled.size(); ++i) {
    bool substituted = false;
    for (auto param : params) {
      const std::string marker = "\x01" + std::string(param) + "\x02";
      if (filled.compare(i, marker.size(), marker) == 0) {
        body += "${" + std::string(param) + "}";
        i += marker.size() - 1;
        substituted = true;
        break;
      }
    }
    if (substituted) continue;
    const char c = filled[i];
    if (c == '`' || c == '\\' || (c == '$' && i + 1 < filled.size() && filled[i + 1] == '{'))
      body += '\\';
    body += c;
  }
  std::string signature;
  for (auto param : params)
    signature += (signature.empty() ? "" : ", ") + std::string(param) + ": string";
  return "  " + std::string(name) + ": (" + signature + ") => `" + body + "`,\n";
}

std::string placeholder(std::string_view name) { return "\x01" + std::string(name) + "\x02"; }

std::string quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

std::string table(std::string_view name, const bridge::CommandTable& calls,
                  bridge::PageTypes& types) {
  std::string out = "export interface " + std::string(name) + " {\n";
  for (const auto& call : calls) {
    std::string args;
    for (std::size_t i = 0; i < call.keys.size(); ++i) {
      args += fmt::format("{}{}: {}", args.empty() ? "{ " : "; ", call.keys[i],
                          call.arg_types[i](types));
    }
    if (args.empty())
      args = "NoArgs";
    else
      args += " }";
    out +=
        fmt::format("  {}: {{ args: {}; result: {} }}\n", call.name, args, call.result_type(types));
  }
  return out + "}\n";
}

}  // namespace

std::string typescript(const bridge::CommandTable& commands,
                       const bridge::CommandTable& window_operations) {
  bridge::PageTypes types;
  const std::string command_table = table("CommandTable", commands, types);
  const std::string shell_table = table("ShellTable", window_operations, types);

  std::string out =
      "// The page's contract with the native host, printed from the native command\n"
      "// tables by `page-contract` (src/app/page_contract.cpp): every call the page\n"
      "// may send, its argument object and its result, the records they carry, and\n"
      "// the bridge's own messages. Do not edit: change the native declaration and\n"
      "// run `ninja -C build page-contract-update`; the native tests fail while\n"
      "// this file differs from what the tables print.\n"
      "\n"
      "export type JsonValue = string | number | boolean | null | JsonValue[] | { [key: string]: "
      "JsonValue }\n"
      "export type JsonObject = { [key: string]: JsonValue }\n"
      "export type NoArgs = Record<string, never>\n";
  for (const auto& declaration : types.declarations()) out += "\n" + declaration.text;
  out += "\n" + command_table;
  out +=
      "\n"
      "export type CommandName = keyof CommandTable\n"
      "export type CommandArgs<K extends CommandName> = CommandTable[K]['args']\n"
      "export type CommandResult<K extends CommandName> = CommandTable[K]['result']\n"
      "\n"
      "export const COMMAND_NAMES: readonly CommandName[] = [\n";
  for (const auto& command : commands) out += "  " + quoted(command.name) + ",\n";
  out += "]\n\n" + shell_table;
  out +=
      "\n"
      "export type ShellName = keyof ShellTable\n"
      "export type ShellArgs<K extends ShellName> = ShellTable[K]['args']\n"
      "export type ShellResult<K extends ShellName> = ShellTable[K]['result']\n"
      "\n"
      "export const SHELL_NAMES: readonly ShellName[] = [\n";
  for (const auto& operation : window_operations) out += "  " + quoted(operation.name) + ",\n";
  out +=
      "]\n"
      "\n"
      "/** The messages the bridge itself answers with; every other failure is a command's own. "
      "*/\n"
      "export const BRIDGE_MESSAGES = {\n";
  out +=
      message_function("commandNotFound", {"name"}, bridge::not_found_message(placeholder("name")));
  out += message_function("unknownWindowOperation", {"name"},
                          bridge::unknown_window_operation_message(placeholder("name")));
  out += message_function("invalidArgs", {"command", "key", "reason"},
                          bridge::invalid_args_message(placeholder("command"), placeholder("key"),
                                                       placeholder("reason")));
  out += message_function("missingKey", {"command", "key"},
                          bridge::missing_key_reason(placeholder("command"), placeholder("key")));
  out += message_function("notAMessage", {}, std::string(bridge::kNotAMessage));
  out += message_function("foreignCaller", {}, std::string(bridge::kForeignCaller));
  out += message_function("noCommand", {}, std::string(bridge::kNoCommand));
  out += message_function("tooDeep", {}, bridge::too_deep_message());
  out += message_function("unanswered", {}, bridge::unanswered_message());
  out += message_function("stopped", {}, bridge::stopped_message());
  return out + "} as const\n";
}

std::string typescript() {
  return typescript(bridge::command_table(), bridge::window_operations());
}

}  // namespace zyphor::page_contract
