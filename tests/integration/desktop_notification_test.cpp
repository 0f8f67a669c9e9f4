// A notification travelling over a real session bus to a notification
// service: a private dbus-daemon, and a small service in this process that
// owns org.freedesktop.Notifications on it and records what it is sent.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "platform/linux/notifier.hpp"
#include "state/timer_state.hpp"

namespace zyphor::platform::linux_desktop {
namespace {

// Serves both as the bus name that own_name claims and as the interface of the signal that press
// emits, so it has to stay equal to the interface name in the XML below.
constexpr const char* kServiceName = "org.freedesktop.Notifications";
// GDBus checks each incoming call against this description before on_call runs. The input
// arguments of Notify add up to (susssasa{sv}i), the tuple that on_notify unpacks, so a change
// here needs the same change there.
constexpr const char* kInterface = R"(
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" name="app_name" direction="in"/>
      <arg type="u" name="replaces_id" direction="in"/>
      <arg type="s" name="app_icon" direction="in"/>
      <arg type="s" name="summary" direction="in"/>
      <arg type="s" name="body" direction="in"/>
      <arg type="as" name="actions" direction="in"/>
      <arg type="a{sv}" name="hints" direction="in"/>
      <arg type="i" name="expire_timeout" direction="in"/>
      <arg type="u" name="id" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg type="u" name="id" direction="in"/>
    </method>
    <method name="GetCapabilities">
      <arg type="as" name="capabilities" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg type="s" name="name" direction="out"/>
      <arg type="s" name="vendor" direction="out"/>
      <arg type="s" name="version" direction="out"/>
      <arg type="s" name="spec_version" direction="out"/>
    </method>
    <signal name="NotificationClosed">
      <arg type="u" name="id"/>
      <arg type="u" name="reason"/>
    </signal>
    <signal name="ActionInvoked">
      <arg type="u" name="id"/>
      <arg type="s" name="action_key"/>
    </signal>
  </interface>
</node>)";

// One Notify call as the test sees it. The strings are copies, because the message they came from
// is released after the call. Of the hints only the keys are kept.
struct Received {
  std::string app_name;
  std::string icon;
  std::string summary;
  std::string body;
  std::vector<std::string> actions;
  std::vector<std::string> hints;
};

// Takes ownership of the error and frees it, so the caller must not touch the pointer afterwards.
// Null is accepted, since some GIO calls return nothing without setting an error.
std::string error_text(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

// A session bus of our own, gone when the test ends.
class PrivateBus {
 public:
  // A constructor can't return an error, so a failed start leaves its reason in failure_ and an
  // empty address. The caller checks failure() before using the bus.
  PrivateBus() {
    GError* error = nullptr;
    // --print-address writes the address to the pipe read below, and --nofork keeps the daemon as
    // the direct child, so that the destructor ends the daemon itself and not just a launcher.
    process_ = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                              G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                                &error, "dbus-daemon", "--session", "--print-address", "--nofork",
                                nullptr);
    if (process_ == nullptr) {
      failure_ = "dbus-daemon could not be started: " + error_text(error);
      return;
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_));
    // Blocks until the daemon has printed its address, which also means that no polling for its
    // start is needed. If the daemon exits first, the stream ends: the line is null with no error
    // set, and the text becomes "unknown error".
    char* line = g_data_input_stream_read_line(lines, nullptr, nullptr, &error);
    g_object_unref(lines);
    if (line == nullptr) {
      failure_ = "dbus-daemon printed no address: " + error_text(error);
      return;
    }
    address_ = line;
    g_free(line);
  }
  ~PrivateBus() {
    if (process_ != nullptr) {
      // Waiting after the kill reaps the child, so the daemon is really gone when the destructor
      // returns.
      g_subprocess_force_exit(process_);
      g_subprocess_wait(process_, nullptr, nullptr);
      g_object_unref(process_);
    }
  }
  const std::string& address() const { return address_; }
  const std::string& failure() const { return failure_; }

 private:
  GSubprocess* process_ = nullptr;
  std::string address_;
  std::string failure_;
};

// Answers the notification interface from its own thread and main context.
class NotificationService {
 public:
  // The test thread blocks in its own bus calls, so the answers have to come from another thread.
  // Connection and object are set up here first, and the thread starts only when both exist.
  explicit NotificationService(const std::string& address) {
    context_ = g_main_context_new();
    loop_ = g_main_loop_new(context_, FALSE);
    // GDBus dispatches an object's method calls on the context that was the thread default when
    // the object was registered. Without this push they would go to the default context, which the
    // test thread seldom runs.
    g_main_context_push_thread_default(context_);
    GError* error = nullptr;
    // The message-bus flag makes the connection say Hello during setup and get its unique name.
    // Without that, the daemon would not accept the RequestName call in own_name.
    connection_ = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection_ != nullptr) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterface, nullptr);
      static const GDBusInterfaceVTable vtable = {
          &NotificationService::on_call, nullptr, nullptr, {}};
      registration_ =
          g_dbus_connection_register_object(connection_, "/org/freedesktop/Notifications",
                                            node->interfaces[0], &vtable, this, nullptr, &error);
      // The registration holds its own reference to the interface description, so the parsed node
      // can be dropped at once.
      g_dbus_node_info_unref(node);
    }
    g_main_context_pop_thread_default(context_);
    // Zero is never a valid registration id. On this path no thread is started, which the
    // destructor recognises by thread_ not being joinable.
    if (connection_ == nullptr || registration_ == 0) {
      failure_ = "the test service could not join the bus: " + error_text(error);
      return;
    }
    // The lambda works on this object's context and loop, so the object must outlive the thread;
    // the destructor joins it before releasing either.
    thread_ = std::thread([this] {
      g_main_context_push_thread_default(context_);
      g_main_loop_run(loop_);
      g_main_context_pop_thread_default(context_);
    });
  }

  // The loop stops and the thread is joined first, so no on_call can be running while the object
  // is unregistered. After leave_bus the second close merely reports that the connection is
  // closed, and that result is ignored.
  ~NotificationService() {
    if (thread_.joinable()) {
      g_main_loop_quit(loop_);
      thread_.join();
    }
    if (connection_ != nullptr) {
      if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
      g_dbus_connection_close_sync(connection_, nullptr, nullptr);
      g_object_unref(connection_);
    }
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }

  // Takes the notification service's name on the bus.
  bool own_name() {
    GError* error = nullptr;
    // The object is already registered by now, so a client that finds the name also finds
    // something to answer it. If another connection held the name, the reply would be a code other
    // than 1 and the result false.
    GVariant* reply = g_dbus_connection_call_sync(
        connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", kServiceName, 4u /* do not queue */),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
    if (reply == nullptr) {
      ADD_FAILURE() << error_text(error);
      return false;
    }
    guint32 code = 0;
    g_variant_get(reply, "(u)", &code);
    g_variant_unref(reply);
    return code == 1;  // the primary owner
  }

  // Whether the service draws buttons; set before the notification is sent.
  void offer_actions(bool offered) { offers_actions_ = offered; }

  // The player presses a notification's button.
  bool press(guint32 id, const char* action) {
    GError* error = nullptr;
    // The null destination makes this a broadcast. Success means only that the signal was queued,
    // not that the listener has handled it, so a caller has to wait for the effect.
    const bool sent = g_dbus_connection_emit_signal(
        connection_, nullptr, "/org/freedesktop/Notifications", kServiceName, "ActionInvoked",
        g_variant_new("(us)", id, action), &error);
    if (!sent) ADD_FAILURE() << error_text(error);
    return sent;
  }

  // Closing the connection also gives up the bus name. What was recorded stays readable through
  // received().
  void leave_bus() { g_dbus_connection_close_sync(connection_, nullptr, nullptr); }

  // A non-empty message turns every later Notify into an error with that text; an empty one
  // restores normal answers.
  void refuse_with(std::string message) {
    std::lock_guard lock(mutex_);
    refusal_ = std::move(message);
  }

  // Returns a copy taken under the lock, so a caller has to ask again to see later notifications.
  std::vector<Received> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

  const std::string& failure() const { return failure_; }

 private:
  // Runs on the service thread, with data being the pointer given at registration. Each branch
  // answers the invocation exactly once; an unanswered call would leave the sender waiting for its
  // time-out.
  static void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationService*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      // The first null ends the list. With actions off the array is {"body", null, null} and one
      // capability is reported; with actions on, two are.
      const char* caps[] = {"body", self->offers_actions_ ? "actions" : nullptr, nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", caps));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(
          invocation, g_variant_new("(ssss)", "test-service", "zyphor", "1.0", "1.2"));
    } else if (name == "CloseNotification") {
      // A null value sends an empty reply, which fits a method with no output arguments.
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "Notify") {
      self->on_notify(parameters, invocation);
    } else {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
    }
  }

  void on_notify(GVariant* parameters, GDBusMethodInvocation* invocation) {
    const char *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    gint32 timeout = 0;
    GVariantIter* actions = nullptr;
    GVariantIter* hints = nullptr;
    // The format has to cover the whole tuple, so the replaced id and the time-out are read
    // although nothing uses them. The &s strings point into parameters, while the two iterators
    // are allocated and must be freed.
    g_variant_get(parameters, "(&su&s&s&sasa{sv}i)", &app, &replaces, &icon, &summary, &body,
                  &actions, &hints, &timeout);
    Received got{app, icon, summary, body, {}, {}};
    const char* text = nullptr;
    while (g_variant_iter_next(actions, "&s", &text)) got.actions.emplace_back(text);
    GVariant* value = nullptr;
    // Each step hands out a new reference to the value, which has to be released even though only
    // the key is kept.
    while (g_variant_iter_next(hints, "{&sv}", &text, &value)) {
      got.hints.emplace_back(text);
      g_variant_unref(value);
    }
    g_variant_iter_free(actions);
    g_variant_iter_free(hints);

    // Held to the end, so that the id in the reply matches the entry just added. The entry is
    // stored before the refusal is looked at, so refused notifications count too.
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(got));
    if (!refusal_.empty()) {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.Notifications.Error.Refused", refusal_.c_str());
      return;
    }
    // The id is the number of notifications so far: the first gets 1 and the third gets 3.
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(u)", static_cast<guint32>(received_.size())));
  }

  GMainContext* context_ = nullptr;
  GMainLoop* loop_ = nullptr;
  GDBusConnection* connection_ = nullptr;
  guint registration_ = 0;
  std::thread thread_;
  std::string failure_;
  // Guards received_ and refusal_, which both the test thread and the service thread use.
  // offers_actions_ is read outside the lock and is atomic for that reason.
  std::mutex mutex_;
  std::vector<Received> received_;
  std::string refusal_;
  std::atomic<bool> offers_actions_ = false;
};

// Looks at the names alone, so a sound or image hint counts whatever its value is.
bool has_media_hint(const Received& got) {
  for (const auto& hint : got.hints) {
    if (hint == "sound-file" || hint == "sound-name" || hint == "image-path" ||
        hint == "image-data" || hint == "image_data" || hint == "icon_data") {
      return true;
    }
  }
  return false;
}

// libnotify keeps its connection to the session bus for the life of the
// process, so the whole exchange runs as one test on one bus.
TEST(DesktopNotifications, ReachTheSessionsNotificationService) {
  // Declared before the service so that it is destroyed after it: the service can then close its
  // connection while the daemon still runs.
  PrivateBus bus;
  ASSERT_EQ(bus.failure(), "");
  NotificationService service(bus.address());
  ASSERT_EQ(service.failure(), "");
  ASSERT_TRUE(service.own_name());
  // Has to precede the first connection of the notifier, which finds the session bus through this
  // variable.
  ASSERT_EQ(setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1), 0);

  LibnotifyNotifier notifier;

  // A due timer, announced by the scheduler through the real notifier.
  zyphor::state::TimerSchedulerState state;
  auto arena = decode<modules::timer::TimerSchedule>(
      Json::parse(R"({"type":"daily-multi","times":[{"hour":22,"minute":0}],"windowHours":22})"));
  ASSERT_TRUE(arena.has_value());
  const modules::timer::Instant ten_pm{
      std::chrono::sys_days{std::chrono::year{2025} / 12 / 17} + std::chrono::hours{22}, 0};
  // The boundary is set by hand to 22:00, so the tick at 22:00:15 finds it just passed and
  // announces the start.
  state.with_record([&](zyphor::state::SchedulerRecord& record) {
    record.global_enabled = true;
    record.scheduled.push_back(
        {.id = "arena-1v1", .label = "Arena 1v1", .schedule = *arena, .next_boundary = ten_pm});
  });
  zyphor::state::tick(state, notifier, *modules::timer::add_seconds(ten_pm, 15));

  // No wait is needed: on_notify records the call before it replies, and the notifier has its
  // reply by the time tick returns.
  auto received = service.received();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].app_name, "Vexra Toolkit");
  EXPECT_EQ(received[0].summary, "Vexra Toolkit: Timer Event");
  EXPECT_EQ(received[0].body, "Arena 1v1 is starting!");
  EXPECT_EQ(received[0].icon, "");
  EXPECT_TRUE(received[0].actions.empty());
  EXPECT_FALSE(has_media_hint(received[0]));

  // A reminder ten minutes ahead, with one timer's bell off: only the other
  // reaches the service.
  auto daily = decode<modules::timer::TimerSchedule>(
      Json::parse(R"({"type":"daily","hour":21,"minute":0})"));
  ASSERT_TRUE(daily.has_value());
  const modules::timer::TimerDefinition timers[] = {
      {.id = "daily-reset", .label = "Daily Reset", .schedule = *daily},
      {.id = "arena-1v1", .label = "Arena 1v1", .schedule = *arena},
  };
  const auto eight_am = *modules::timer::add_seconds(ten_pm, -14 * 3600);
  // The list names the timers whose bell is on, here Daily Reset alone, and the final 10 is the
  // lead time in minutes.
  ASSERT_TRUE(zyphor::state::update_notifications(
      state, true, {std::begin(timers), std::end(timers)}, {"daily-reset"},
      [&] { return eight_am; }, 10));
  // Minutes of the day: 20:50 and 21:50, each ten minutes before a start. For the first, (1250 -
  // 480) * 60 + 5 gives 46205 seconds after 08:00, which is 20:50:05. The second would announce
  // Arena 1v1, whose bell is off.
  for (const int minutes : {20 * 60 + 50, 21 * 60 + 50}) {
    zyphor::state::tick(state, notifier,
                        *modules::timer::add_seconds(eight_am, (minutes - 8 * 60) * 60 + 5));
  }
  received = service.received();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[1].body, "Daily Reset starts in 10 minutes");

  // Where the service draws buttons, a reminder offers "Open Timers", which
  // reaches the window's handler on the main loop.
  bool opened = false;
  notifier.on_open_timers([&] { opened = true; });
  service.offer_actions(true);
  ASSERT_TRUE(notifier.show("Vexra Toolkit: Timer Event", "Daily Reset is starting!"));
  received = service.received();
  ASSERT_EQ(received.size(), 3u);
  // Actions travel as pairs of key and label. The key is what comes back in ActionInvoked.
  EXPECT_EQ(received[2].actions, (std::vector<std::string>{"open-timers", "Open Timers"}));
  // This was the third notification recorded, so its id is 3.
  ASSERT_TRUE(service.press(3, "open-timers"));
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The handler runs only when the default main context is turned, and nothing else turns it here.
  // The iterations don't block, so the ten-second limit is still checked when no signal arrives.
  while (!opened && std::chrono::steady_clock::now() < limit) {
    g_main_context_iteration(nullptr, FALSE);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(opened);
  // Without a handler (no window) there is no button.
  notifier.on_open_timers(nullptr);
  ASSERT_TRUE(notifier.show("Vexra Toolkit: Timer Event", "Daily Reset is starting!"));
  EXPECT_TRUE(service.received().at(3).actions.empty());
  service.offer_actions(false);

  // The service's own refusal comes back as the failure text.
  service.refuse_with("Too many notifications");
  // The service records this call as its fifth and then refuses it. The text is searched for
  // rather than compared, since the error may carry more around it.
  auto refused = notifier.show("Vexra Toolkit: Timer Event", "Daily Reset is starting!");
  ASSERT_FALSE(refused.has_value());
  EXPECT_NE(refused.error().find("Too many notifications"), std::string::npos) << refused.error();

  // With the service gone from the bus, the bus's answer is the failure.
  service.refuse_with("");
  service.leave_bus();
  auto unserved = notifier.show("Vexra Toolkit: Timer Event", "Daily Reset is starting!");
  ASSERT_FALSE(unserved.has_value());
  EXPECT_NE(unserved.error().find("was not provided by any .service files"), std::string::npos)
      << unserved.error();
  // Two from the ticks and three from show, the refused one included. The last attempt found no
  // service and left no entry.
  EXPECT_EQ(service.received().size(), 5u);

  unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

}  // namespace
}  // namespace zyphor::platform::linux_desktop
