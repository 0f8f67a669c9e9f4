#pragma once

#include "bridge/bridge.hpp"

namespace zyphor::bridge {

// The program's commands and the window's operations, each one declaration
// (command_table.cpp).
CommandTable command_table();
CommandTable window_operations();

}  // namespace zyphor::bridge
