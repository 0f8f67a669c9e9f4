#pragma once

// The command bridge: the table of named commands and the dispatcher that
// decodes a call's arguments, runs its handler where it belongs and answers
// exactly once, with the result as JSON text or with one message string.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "lib/app.hpp"
#include "lib/app_error.hpp"
#include "lib/codec.hpp"

namespace asio {
class thread_pool;
}

namespace zyphor::bridge {

enum class RunsOn {
  MainThread,  // answered synchronously by the caller's thread
  Task,        // its own task on the worker pool; answered when it ends
};

// JSON text of the result, or the one message string of the failure.
using Reply = std::expected<std::string, std::string>;

struct Command {
  std::string_view name;
  RunsOn runs_on;
  std::function<Reply(App&, const Json& args)> run;
};

std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason);
std::string not_found_message(std::string_view command);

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
        failure = invalid_args_message(
            command, key, fmt::format("command {} missing required key {}", command, key));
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

// Declares one command. The handler takes the App and then its arguments, in
// the order of `keys`; decoding follows the parameter types, so a missing
// key or a value of the wrong type never reaches the handler.
template <class R, class... Args>
Command command(std::string_view name, RunsOn runs_on, Result<R> (*handler)(App&, Args...),
                std::array<std::string_view, sizeof...(Args)> keys = {}) {
  return Command{name, runs_on, [name, handler, keys](App& app, const Json& args) -> Reply {
                   auto decoded = detail::decode_args<Args...>(name, keys, args,
                                                               std::index_sequence_for<Args...>{});
                   if (!decoded) return std::unexpected(std::move(decoded.error()));
                   return detail::encode_result<R>(std::apply(
                       [&](auto&&... values) { return handler(app, std::move(values)...); },
                       std::move(*decoded)));
                 }};
}

using CommandTable = std::vector<Command>;

// The program's commands, as one declaration (command_table.cpp).
CommandTable command_table();

class Dispatcher {
 public:
  using ReplyFn = std::function<void(Reply)>;

  Dispatcher(App& app, CommandTable table, asio::thread_pool& pool);

  // Answers through `reply` exactly once: at once for an unknown name, bad
  // arguments or a main-thread command, and from a worker thread for a task.
  // A handler that throws is answered with its error text.
  void dispatch(std::string_view name, const Json& args, ReplyFn reply);

  // Runs the call to its end on the calling thread; for the command line
  // and benchmarks.
  Reply call(std::string_view name, const Json& args);

  const Command* find(std::string_view name) const;

 private:
  App& app_;
  CommandTable table_;
  asio::thread_pool& pool_;
};

}  // namespace zyphor::bridge
