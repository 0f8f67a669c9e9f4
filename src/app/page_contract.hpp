#pragma once

#include <string>

#include "bridge/bridge.hpp"

namespace zyphor::page_contract {

// Where the page keeps its contract, from the source tree's root.
inline constexpr const char* kContractFile = "ui/src/shell/commands.ts";

// The page's contract as TypeScript: the records the calls carry, the two
// tables (each call's argument object and result), and the bridge's own
// messages, all printed from the native declarations.
std::string typescript(const bridge::CommandTable& commands,
                       const bridge::CommandTable& window_operations);

// The same for the program's own tables.
std::string typescript();

}  // namespace zyphor::page_contract
