/*
 * Looks a command up by name, runs its handler and hands back the outcome. Calls through dispatch
 * and call meet in run_guarded, so both turn a thrown exception into an error reply. The App and
 * the pool are held by reference and must outlive the Dispatcher.
 */
#include "lib/bridge.hpp"

#include <exception>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace zyphor::bridge {
namespace {

Reply run_guarded(const Command& command, App& app, const Json& args) {
  try {
    // A handler's own failure passes through unchanged. The catches matter most on the pool, where
    // an exception leaving a posted task would end the process.
    return command.run(app, args);
  } catch (const std::exception& error) {
    return std::unexpected(AppError::dynamic(error.what()).message());
  } catch (...) {
    return std::unexpected(AppError::dynamic("the command stopped unexpectedly").message());
  }
}

}  // namespace

std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string not_found_message(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

Dispatcher::Dispatcher(App& app, CommandTable table, asio::thread_pool& pool)
    : app_(app), table_(std::move(table)), pool_(pool) {}

const Command* Dispatcher::find(std::string_view name) const {
  for (const auto& command : table_) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Dispatcher::dispatch(std::string_view name, const Json& args, ReplyFn reply) {
  const Command* command = find(name);
  if (command == nullptr) {
    reply(std::unexpected(not_found_message(name)));
    return;
  }
  if (command->runs_on == RunsOn::MainThread) {
    reply(run_guarded(*command, app_, args));
    return;
  }
  // args is copied because the caller's object may be gone when the task starts. The this and
  // command pointers are not protected that way: the Dispatcher must outlive its queued tasks, and
  // table_ must stay unchanged.
  asio::post(pool_, [this, command, args, reply = std::move(reply)]() mutable {
    reply(run_guarded(*command, app_, args));
  });
}

Reply Dispatcher::call(std::string_view name, const Json& args) {
  const Command* command = find(name);
  if (command == nullptr) return std::unexpected(not_found_message(name));
  // Ignores runs_on, so a Task command also blocks the caller here.
  return run_guarded(*command, app_, args);
}

}  // namespace zyphor::bridge
