/*
 * Carries a page's call from message text to exactly one reply. read_message checks the text and
 * yields the surface, name and arguments that dispatch takes; dispatch finds the command and runs
 * it on the calling thread, on the pool, or on the pool within a limited number of service slots.
 * Command runs go through run_guarded, which turns exceptions and lost replies into error answers.
 * The slot count and the waiting queue are shared between threads and change only under
 * service_mutex_.
 */
#include "bridge/bridge.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <future>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace zyphor::bridge {
namespace {

// Holds a call's reply until it is given, and gives it only once. Whoever
// holds the last reference when no answer was given answers with an error,
// so a handler that loses its answer still settles the page's promise.
class ReplyOnce {
 public:
  explicit ReplyOnce(ReplyFn reply) : reply_(std::move(reply)) {}
  ReplyOnce(const ReplyOnce&) = delete;
  ReplyOnce& operator=(const ReplyOnce&) = delete;
  ~ReplyOnce() { answer(std::unexpected(unanswered_message())); }

  void answer(Reply reply) {
    // The first answer wins and later ones are dropped, even when they come from different
    // threads. After a normal answer the destructor's own call ends here as well.
    if (answered_.exchange(true)) return;
    reply_(std::move(reply));
  }

 private:
  ReplyFn reply_;
  std::atomic<bool> answered_ = false;
};

void run_guarded(const Command& command, App& app, const Json& args, ReplyFn reply) {
  // Shared with the function given to the command, which may keep it and answer after run has
  // returned. If a command answers and then throws, the error is dropped because the reply is
  // already given.
  auto once = std::make_shared<ReplyOnce>(std::move(reply));
  try {
    command.run(app, args, [once](Reply answer) { once->answer(std::move(answer)); });
  } catch (const std::exception& error) {
    once->answer(std::unexpected(AppError::dynamic(error.what()).message()));
  } catch (...) {
    once->answer(std::unexpected(stopped_message()));
  }
}

}  // namespace

// The page contract calls these message functions with marker strings as arguments and turns the
// markers it finds into template substitutions, so the arguments must reach the text unchanged.
std::string invalid_args_message(std::string_view command, std::string_view key,
                                 std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

std::string not_found_message(std::string_view command) {
  return fmt::format("Command {} not found", command);
}

std::string unknown_window_operation_message(std::string_view operation) {
  return fmt::format("Unknown window operation {}", operation);
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
  return fmt::format("command {} missing required key {}", command, key);
}

std::string unanswered_message() {
  return AppError::dynamic("the call ended without an answer").message();
}

std::string stopped_message() {
  return AppError::dynamic("the command stopped unexpectedly").message();
}

std::string too_deep_message() {
  return fmt::format("The command bridge message is nested deeper than {} levels",
                     codec::kMaxNesting);
}

std::expected<Message, std::string> read_message(std::string_view text, std::string_view token) {
  auto parsed = codec::parse_json<Json>(text);
  if (!parsed) {
    // The parser reports failures only as text, so excessive nesting is told apart by comparing
    // with the codec's own message.
    if (parsed.error() == codec::too_deep_text()) return std::unexpected(too_deep_message());
    return std::unexpected(std::string(kNotAMessage));
  }
  Json& message = *parsed;
  if (!message.is_object()) return std::unexpected(std::string(kNotAMessage));
  auto sent_token = message.find("token");
  if (sent_token == message.end() || !sent_token->is_string() ||
      sent_token->get_ref<const std::string&>() != token) {
    return std::unexpected(std::string(kForeignCaller));
  }
  auto kind = message.find("kind");
  auto name = message.find("name");
  if (kind == message.end() || !kind->is_string() || name == message.end() || !name->is_string()) {
    return std::unexpected(std::string(kNoCommand));
  }
  Surface surface;
  if (*kind == "command") {
    surface = Surface::Command;
  } else if (*kind == "shell") {
    surface = Surface::Window;
  } else {
    return std::unexpected(std::string(kNoCommand));
  }
  Message read{surface, name->get<std::string>(), Json::object()};
  // Without "args" the command gets an empty object. A value of another type is passed on as it
  // is, since nothing here checks it.
  if (auto args = message.find("args"); args != message.end()) read.args = std::move(*args);
  return read;
}

// At least one slot is kept: with none, the first service task would queue and no ending task
// would ever start it.
Dispatcher::Dispatcher(App& app, CommandTable commands, CommandTable window_operations,
                       asio::thread_pool& pool, std::size_t service_slots)
    : app_(app),
      commands_(std::move(commands)),
      window_operations_(std::move(window_operations)),
      pool_(pool),
      service_slots_(std::max<std::size_t>(1, service_slots)) {}

const CommandTable& Dispatcher::table(Surface surface) const {
  return surface == Surface::Command ? commands_ : window_operations_;
}

const Command* Dispatcher::find(Surface surface, std::string_view name) const {
  for (const auto& command : table(surface)) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

void Dispatcher::dispatch(Surface surface, std::string_view name, const Json& args, ReplyFn reply) {
  const Command* command = find(surface, name);
  if (command == nullptr) {
    reply(std::unexpected(surface == Surface::Command ? not_found_message(name)
                                                      : unknown_window_operation_message(name)));
    return;
  }
  if (command->runs_on == RunsOn::MainThread) {
    run_guarded(*command, app_, args, std::move(reply));
    return;
  }
  if (command->runs_on == RunsOn::ServiceTask) {
    post_service_task([this, command, args, reply = std::move(reply)]() mutable {
      run_guarded(*command, app_, args, std::move(reply));
    });
    return;
  }
  // The arguments are copied because the caller's may be gone when the task runs. The command
  // pointer stays good as the tables do not change after construction, but the dispatcher must
  // outlive the pool's work, which Program's destructor ensures by joining first.
  asio::post(pool_, [this, command, args, reply = std::move(reply)]() mutable {
    run_guarded(*command, app_, args, std::move(reply));
  });
}

void Dispatcher::post_service_task(std::function<void()> run) {
  {
    std::lock_guard lock(service_mutex_);
    if (service_tasks_running_ >= service_slots_) {
      service_tasks_waiting_.push_back(std::move(run));
      return;
    }
    ++service_tasks_running_;
  }
  asio::post(pool_, [this, run = std::move(run)] {
    // The slot is held until run returns, not until the reply is given. A throwing command is
    // caught in run_guarded, so the slot still gets passed on.
    run();
    service_task_ended();
  });
}

// The slot goes to the task that waited longest, or is given back.
void Dispatcher::service_task_ended() {
  std::function<void()> next;
  {
    std::lock_guard lock(service_mutex_);
    if (service_tasks_waiting_.empty()) {
      --service_tasks_running_;
      return;
    }
    // The running count stays as it is, because the slot changes hands. With 3 slots taken and 2
    // tasks waiting, one ending leaves 3 taken and 1 waiting.
    next = std::move(service_tasks_waiting_.front());
    service_tasks_waiting_.pop_front();
  }
  // Posted rather than called here, so that tasks already queued in the pool get their turn and a
  // long queue does not nest calls.
  asio::post(pool_, [this, next = std::move(next)] {
    next();
    service_task_ended();
  });
}

Reply Dispatcher::call(Surface surface, std::string_view name, const Json& args) {
  const Command* command = find(surface, name);
  if (command == nullptr) {
    return std::unexpected(surface == Surface::Command ? not_found_message(name)
                                                       : unknown_window_operation_message(name));
  }
  // Ignores runs_on: the command starts on the calling thread, which then blocks until the reply
  // arrives. A command that drops its reply cannot leave get() waiting, because ReplyOnce answers
  // for it, and set_value, which throws when called twice, is reached only once.
  auto answer = std::make_shared<std::promise<Reply>>();
  std::future<Reply> answered = answer->get_future();
  run_guarded(*command, app_, args, [answer](Reply reply) { answer->set_value(std::move(reply)); });
  return answered.get();
}

}  // namespace zyphor::bridge
