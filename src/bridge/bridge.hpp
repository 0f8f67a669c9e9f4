#pragma once

// The command bridge: how a named call is declared, how its arguments are
// decoded and its answer encoded, and the dispatcher that runs a call's
// handler where it belongs and answers exactly once, with the result as JSON
// text or with one message string. The tables themselves are the program's
// wiring (app/command_table.hpp); this floor knows no command.

#include <array>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "bridge/app.hpp"
#include "bridge/page_type.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace asio {
class thread_pool;
}

namespace zyphor::bridge {

enum class RunsOn {
  MainThread,  // run by the caller's thread (the window's main thread)
  Task,        // its own task on the worker pool; answered when it ends
  // A task that waits on a game service: such tasks never take every worker
  // at once, so however slowly the services answer, the other commands still
  // find one free.
  ServiceTask,
};

// Which table a name is looked up in: the page's commands, or the window's
// own operations (title bar, dragging, dialogs, links).
enum class Surface { Command, Window };

// JSON text of the result, or the one message string of the failure.
using Reply = std::expected<std::string, std::string>;
using ReplyFn = std::function<void(Reply)>;

struct Command {
  std::string_view name;
  RunsOn runs_on;
  std::vector<std::string_view> keys;  // the argument keys, in parameter order
  // Decodes the arguments and runs the handler; `reply` is called once.
  std::function<void(App&, const Json& args, ReplyFn reply)> run;
  // The page's types of the arguments (in the order of `keys`) and of the
  // result, for the page's contract.
  std::vector<DescribeFn> arg_types;
  DescribeFn result_type;
};

// The bridge's own messages; every other failure is a handler's AppError.
std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason);
// The reason of invalid_args_message when the key is absent.
std::string missing_key_reason(std::string_view command, std::string_view key);
std::string not_found_message(std::string_view command);
std::string unknown_window_operation_message(std::string_view operation);
// A handler that dropped its answer, or stopped with something not an
// exception's text.
std::string unanswered_message();
std::string stopped_message();

// One call as the page's script sends it:
//   {"token": "<the page's secret>", "kind": "command" | "shell", "name": "...", "args": {...}}
struct Message {
  Surface surface;
  std::string name;
  Json args;  // an object unless the page sent something else
};

// The transport's own answers to a message it cannot pass on.
inline constexpr std::string_view kNotAMessage = "The command bridge expects a JSON message";
inline constexpr std::string_view kForeignCaller =
    "The command bridge answers only the program's own page";
inline constexpr std::string_view kNoCommand = "The command bridge message names no command";
std::string too_deep_message();

// Reads one message of the page. Nesting is bounded before anything else
// looks at the value, so a message no stack could copy is refused whole.
// `token` is the secret only the program's own page knows.
std::expected<Message, std::string> read_message(std::string_view text, std::string_view token);

namespace detail {

template <class T>
Reply encode_result(const Result<T>& result) {
  if (!result) return std::unexpected(result.error().message());
  return Codec<T>::encode(*result).dump();
}

template <class Arg>
using Value = std::remove_cvref_t<Arg>;

template <class... Args, std::size_t... I>
std::expected<std::tuple<Value<Args>...>, std::string> decode_args(
    std::string_view command, const std::array<std::string_view, sizeof...(Args)>& keys,
    const Json& args, std::index_sequence<I...>) {
  if constexpr (sizeof...(Args) == 0) {
    return std::tuple<>{};
  } else {
    std::tuple<std::optional<Value<Args>>...> slots;
    std::string failure;
    auto decode_one = [&]<std::size_t N>(std::integral_constant<std::size_t, N>) {
      using T = std::tuple_element_t<N, std::tuple<Value<Args>...>>;
      const std::string_view key = keys[N];
      auto found = args.is_object() ? args.find(key) : args.end();
      if (!args.is_object() || found == args.end()) {
        failure = invalid_args_message(command, key, missing_key_reason(command, key));
        return false;
      }
      auto decoded = Codec<T>::decode(*found);
      if (!decoded) {
        failure = invalid_args_message(command, key, decoded.error());
        return false;
      }
      std::get<N>(slots) = std::move(*decoded);
      return true;
    };
    // Left to right, stopping at the first key that does not decode.
    (decode_one(std::integral_constant<std::size_t, I>{}) && ...);
    if (!failure.empty()) return std::unexpected(std::move(failure));
    return std::tuple<Value<Args>...>{std::move(*std::get<I>(slots))...};
  }
}

}  // namespace detail

// The answer of a handler that finishes later (a dialog the user closes):
// call it once with the result, from any thread. A Later dropped without an
// answer still answers the call, with an error.
template <class T>
class Later {
 public:
  explicit Later(ReplyFn reply) : reply_(std::move(reply)) {}
  void operator()(const Result<T>& result) const { reply_(detail::encode_result<T>(result)); }

 private:
  ReplyFn reply_;
};

// Declares one call. The handler takes the App and then its arguments, in
// the order of `keys`; decoding follows the parameter types, so a missing
// key or a value of the wrong type never reaches the handler.
template <class R, class... Args>
Command command(std::string_view name, RunsOn runs_on, Result<R> (*handler)(App&, Args...),
                std::array<std::string_view, sizeof...(Args)> keys = {}) {
  return Command{name,
                 runs_on,
                 {keys.begin(), keys.end()},
                 [name, handler, keys](App& app, const Json& args, const ReplyFn& reply) {
                   auto decoded = detail::decode_args<Args...>(name, keys, args,
                                                               std::index_sequence_for<Args...>{});
                   if (!decoded) return reply(std::unexpected(std::move(decoded.error())));
                   reply(detail::encode_result<R>(std::apply(
                       [&](auto&&... values) { return handler(app, std::move(values)...); },
                       std::move(*decoded))));
                 },
                 {&page_type<Args>...},
                 &page_type<R>};
}

// The same for a handler that answers later, through the Later it is given
// after the App.
template <class R, class... Args>
Command command(std::string_view name, RunsOn runs_on, void (*handler)(App&, Later<R>, Args...),
                std::array<std::string_view, sizeof...(Args)> keys = {}) {
  return Command{name,
                 runs_on,
                 {keys.begin(), keys.end()},
                 [name, handler, keys](App& app, const Json& args, ReplyFn reply) {
                   auto decoded = detail::decode_args<Args...>(name, keys, args,
                                                               std::index_sequence_for<Args...>{});
                   if (!decoded) return reply(std::unexpected(std::move(decoded.error())));
                   std::apply(
                       [&](auto&&... values) {
                         handler(app, Later<R>(std::move(reply)), std::move(values)...);
                       },
                       std::move(*decoded));
                 },
                 {&page_type<Args>...},
                 &page_type<R>};
}

using CommandTable = std::vector<Command>;

class Dispatcher {
 public:
  // At most `service_slots` service tasks run at once; the others wait, in
  // the order they came, for one of them to end.
  Dispatcher(App& app, CommandTable commands, CommandTable window_operations,
             asio::thread_pool& pool,
             std::size_t service_slots = std::numeric_limits<std::size_t>::max());

  // Answers through `reply` exactly once: at once for an unknown name, bad
  // arguments or a main-thread call that finishes at once, later for a
  // main-thread call that waits (a dialog), and from a worker thread for a
  // task. A handler that throws is answered with its error text.
  void dispatch(Surface surface, std::string_view name, const Json& args, ReplyFn reply);
  void dispatch(std::string_view name, const Json& args, ReplyFn reply) {
    dispatch(Surface::Command, name, args, std::move(reply));
  }

  // Runs the call on the calling thread and waits for its answer; for the
  // command line and benchmarks.
  Reply call(Surface surface, std::string_view name, const Json& args);
  Reply call(std::string_view name, const Json& args) { return call(Surface::Command, name, args); }

  const Command* find(Surface surface, std::string_view name) const;
  const CommandTable& table(Surface surface) const;

 private:
  App& app_;
  CommandTable commands_;
  CommandTable window_operations_;
  asio::thread_pool& pool_;

  void post_service_task(std::function<void()> run);
  void service_task_ended();

  std::size_t service_slots_;
  std::mutex service_mutex_;
  std::size_t service_tasks_running_ = 0;
  std::deque<std::function<void()>> service_tasks_waiting_;
};

}  // namespace zyphor::bridge
