/*
 * Checks the timer commands at several levels: the boundary functions called directly, the
 * commands called with JSON through an in-process dispatcher, and the built executable run as a
 * child process. One catalogue text serves as input at each of these levels. Calculating states
 * only answers, while updating the notification settings changes the scheduler state that a later
 * read or snapshot shows. Refused input is pinned by its full message, since callers see that
 * text.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "commands/timer.hpp"
#include "state/timer_state.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/timer_fixture.hpp"

namespace zyphor {
namespace {

using namespace std::chrono;

// Kept as text because the tests splice it into larger JSON strings as the value of "timers". It
// must therefore be a complete JSON array.
const std::string kCatalogue = testing::timer_catalogue_text();

// The streamed error() is evaluated only when the check fails, so it is not called on a good
// result. After a failure the list is empty and the caller's own checks fail too.
std::vector<modules::timer::TimerDefinition> catalogue() {
  auto decoded = decode<std::vector<modules::timer::TimerDefinition>>(Json::parse(kCatalogue));
  EXPECT_TRUE(decoded.has_value()) << decoded.error();
  return decoded.value_or(std::vector<modules::timer::TimerDefinition>{});
}

// The data root is a path that should not exist, so these tests do not lean on stored files.
// program comes first because app and dispatcher refer into it.
struct TimerCommands : ::testing::Test {
  startup::Program program{App{.paths = Paths::under("/nonexistent")}, {}};
  App& app = program.app();
  bridge::Dispatcher& dispatcher = program.dispatcher();

  // Takes JSON text, so a case shows what a caller would send. The text must be well-formed, as a
  // parse error here throws and is not turned into a reply.
  bridge::Reply call(std::string_view name, const std::string& args) {
    return dispatcher.call(name, Json::parse(args));
  }
};

// The same cases the interface's in-memory host is checked against.
TEST_F(TimerCommands, SharedCasesFindTheSameBoundariesAsTheInterface) {
  const Json& fixture = testing::timer_fixture();
  for (const auto& c : fixture.at("boundaries")) {
    SCOPED_TRACE(c.at("name").get<std::string>());
    auto schedule = decode<modules::timer::TimerSchedule>(c.at("schedule"));
    ASSERT_TRUE(schedule.has_value()) << schedule.error();
    // The current time comes from the fixture, so the result does not depend on when the test
    // runs.
    auto boundary = modules::timer::next_boundary(
        *schedule, testing::instant_of(c.at("now").get<std::string>()));
    ASSERT_TRUE(boundary.has_value()) << boundary.error();
    EXPECT_EQ(modules::timer::to_rfc3339(boundary->next_boundary),
              c.at("nextBoundary").get<std::string>());
    EXPECT_EQ(boundary->is_open, c.at("isOpen").get<bool>());
  }

  const Json& expected = fixture.at("catalogueStates");
  auto states = modules::timer::timer_states(
      catalogue(), testing::instant_of(expected.at("now").get<std::string>()));
  ASSERT_TRUE(states.has_value()) << states.error();
  // The states go through text and back, so they are compared in the form a caller of the command
  // would read.
  EXPECT_EQ(Json::parse(encode(*states).dump()), expected.at("states"));
}

TEST_F(TimerCommands, CalculateAnswersOneStatePerTimerInOrder) {
  auto reply = call("calculate_timer_states", R"({"timers":)" + kCatalogue + "}");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  // The keys come in the documented order.
  EXPECT_TRUE(reply->starts_with(R"([{"id":"daily-reset","nextBoundary":")")) << *reply;
  // From here on the reply is compared as parsed values. The prefix check above uses the raw text
  // and stops just before the first boundary's value, which depends on the clock.
  const Json states = Json::parse(*reply);
  // Stops the test on a wrong count, since the loop uses the same index in both lists.
  ASSERT_EQ(states.size(), 11u);
  const auto timers = Json::parse(kCatalogue);
  for (std::size_t i = 0; i < states.size(); ++i) {
    EXPECT_EQ(states[i]["id"], timers[i]["id"]);
    EXPECT_TRUE(states[i]["isOpen"].is_boolean());
    // Boundaries fall on whole minutes and are written in UTC: a time such as 21:00:00+00:00
    // passes, while 21:00:30+00:00 or an offset of +01:00 does not.
    EXPECT_TRUE(states[i]["nextBoundary"].get<std::string>().ends_with(":00+00:00"));
  }
  // No timers is a valid request and answers an empty list.
  EXPECT_EQ(*call("calculate_timer_states", R"({"timers":[]})"), "[]");
}

TEST_F(TimerCommands, ABoundaryErrorFailsTheWholeList) {
  // Timer a is valid, and hour 99 of timer b still decodes as an unsigned number. The failure
  // comes only when the boundary is computed, and a's state is then not returned either.
  auto reply = call("calculate_timer_states", R"({"timers":[
    {"id":"a","label":"A","shortLabel":"A","icon":"i","schedule":{"type":"daily","hour":21,"minute":0}},
    {"id":"b","label":"B","shortLabel":"B","icon":"i","schedule":{"type":"weekly","weekday":1,"hour":99,"minute":0}}]})");
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error(), "General application error: Failed to compute weekly boundary");
}

TEST_F(TimerCommands, UndecodableTimersAreRefusedWithTheBridgesMessage) {
  // Wraps one schedule in an otherwise complete timer, so the schedule is the only thing wrong. It
  // is inserted as raw JSON, which lets a case pass a bare string in place of an object.
  auto timers_with = [](const std::string& schedule, const std::string& extra = "") {
    return R"({"timers":[{"id":"a","label":"A",)" + extra +
           R"("shortLabel":"A","icon":"i","schedule":)" + schedule + "}]}";
  };
  // The same prefix holds for each case, however deep the fault lies: the message names the
  // argument, not the path to the field.
  const std::string prefix = "invalid args `timers` for command `calculate_timer_states`: ";
  struct Case {
    std::string args;
    std::string reason;
  };
  // The cases go from the schedule's type tag to its numbers, lists and the timer's own fields.
  // The tag is case-sensitive, so "Daily" is unknown. Numbers are not converted from strings or
  // fractions, and 4294967296 is one more than the largest 32-bit unsigned value, 4294967295. In
  // the last case the argument itself is absent because its key is misspelled.
  const std::vector<Case> cases = {
      {timers_with(R"({"hour":21,"minute":0})"), "missing field `type`"},
      {timers_with(R"({"type":"hourly","hour":21,"minute":0})"),
       "unknown variant `hourly`, expected one of `daily`, `weekly`, `weekly-multi`, "
       "`weekly-range`, `daily-multi`, `weekly-times`"},
      {timers_with(R"({"type":"Daily","hour":21,"minute":0})"),
       "unknown variant `Daily`, expected one of `daily`, `weekly`, `weekly-multi`, "
       "`weekly-range`, `daily-multi`, `weekly-times`"},
      {timers_with(R"({"type":5})"), "invalid type: integer `5`, expected variant identifier"},
      {timers_with(R"("daily")"),
       "invalid type: string \"daily\", expected internally tagged enum TimerSchedule"},
      {timers_with(R"({"type":"daily","minute":0})"), "missing field `hour`"},
      {timers_with(R"({"type":"daily","hour":"21","minute":0})"),
       "invalid type: string \"21\", expected u32"},
      {timers_with(R"({"type":"daily","hour":-1,"minute":0})"),
       "invalid value: integer `-1`, expected u32"},
      {timers_with(R"({"type":"daily","hour":21.5,"minute":0})"),
       "invalid type: floating point `21.5`, expected u32"},
      {timers_with(R"({"type":"weekly","weekday":4294967296,"hour":1,"minute":0})"),
       "invalid value: integer `4294967296`, expected u32"},
      {timers_with(R"({"type":"weekly-multi","weekdays":5,"hour":1,"minute":0})"),
       "invalid type: integer `5`, expected a sequence"},
      {timers_with(
           R"({"type":"weekly-range","openWeekday":1,"openHour":1,"openMinute":0,"closeWeekday":5,"closeHour":13})"),
       "missing field `closeMinute`"},
      {timers_with(R"({"type":"daily-multi","times":[{"hour":22}]})"), "missing field `minute`"},
      {timers_with(R"({"type":"daily-multi","times":[22]})"),
       "invalid type: integer `22`, expected struct TimeOfDay"},
      {timers_with(R"({"type":"daily-multi","times":[],"windowHours":"22"})"),
       "invalid type: string \"22\", expected u32"},
      {timers_with(R"({"type":"weekly-times","times":[{"hour":1,"minute":0}]})"),
       "missing field `weekday`"},
      {R"({"timers":[{"id":"a","label":"A","icon":"i","schedule":{"type":"daily","hour":1,"minute":0}}]})",
       "missing field `shortLabel`"},
      {R"({"timers":[{"id":7,"label":"A","shortLabel":"A","icon":"i","schedule":{"type":"daily","hour":1,"minute":0}}]})",
       "invalid type: integer `7`, expected a string"},
      {R"({"timers":{}})", "invalid type: map, expected a sequence"},
      {R"({"timer":[]})", "command calculate_timer_states missing required key timers"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto reply = call("calculate_timer_states", c.args);
    // If a case is accepted by mistake, the reply is printed to show what was made of it.
    ASSERT_FALSE(reply.has_value()) << *reply;
    EXPECT_EQ(reply.error(), prefix + c.reason);
  }
}

TEST_F(TimerCommands, AcceptsEveryKindWithUnknownKeysIgnored) {
  // Extra keys stand at each level: beside the list, in a timer, in a schedule and in a time of
  // day. A key that belongs to another kind, such as weekday in a daily schedule, is ignored as
  // well. A null windowHours is accepted.
  auto reply = call("calculate_timer_states", R"({"timers":[
    {"id":"a","label":"A","shortLabel":"A","icon":"i","color":"red",
     "schedule":{"type":"daily","hour":21,"minute":0,"weekday":3,"note":"x"}},
    {"id":"b","label":"B","shortLabel":"B","icon":"i",
     "schedule":{"type":"daily-multi","times":[{"hour":22,"minute":0,"extra":1}],"windowHours":null}}],
    "other":1})");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(Json::parse(*reply).size(), 2u);

  // What is decoded encodes back to the same timers.
  const auto timers = catalogue();
  // A field lost or renamed by either the encoder or the decoder would make the two lists differ.
  EXPECT_EQ(
      decode<std::vector<modules::timer::TimerDefinition>>(Json::parse(encode(timers).dump())),
      timers);
}

TEST_F(TimerCommands, UpdateNotificationSettingsArmsTheSchedulerState) {
  // The ids are deliberately out of catalogue order, and "nope" matches no timer.
  std::string args = std::string(R"({"payload":{"global_enabled":true,"timers":)") + kCatalogue +
                     R"(,"enabled_ids":["mirage-boat","daily-reset","nope"]}})";
  auto reply = call("update_notification_settings", args);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_EQ(*reply, "null");
  const auto record = app.timers->snapshot();
  EXPECT_TRUE(record.global_enabled);
  // Three ids were sent and two timers are armed: the unknown id is dropped without an error.
  // daily-reset comes first although it was named second, because it leads the catalogue.
  ASSERT_EQ(record.scheduled.size(), 2u);
  EXPECT_EQ(record.scheduled[0].id, "daily-reset");
  EXPECT_EQ(record.scheduled[1].label, "Mirage Boat");

  const std::string prefix = "invalid args `payload` for command `update_notification_settings`: ";
  struct Case {
    std::string args;
    std::string message;
  };
  // The payload's own keys are written with underscores, while timers inside it keep names such as
  // shortLabel. A fault inside a timer is still reported under payload, the argument of the
  // command.
  const std::vector<Case> cases = {
      {R"({"payload":{"global_enabled":true,"timers":[]}})",
       prefix + "missing field `enabled_ids`"},
      {R"({"payload":{"global_enabled":"yes","timers":[],"enabled_ids":[]}})",
       prefix + "invalid type: string \"yes\", expected a boolean"},
      {R"({"payload":{"global_enabled":true,"timers":[{"id":"a"}],"enabled_ids":[]}})",
       prefix + "missing field `label`"},
      {R"({"payload":{"global_enabled":false,"timers":[],"enabled_ids":[1]}})",
       prefix + "invalid type: integer `1`, expected a string"},
      {R"({"payload":[]})",
       prefix + "invalid type: sequence, expected struct NotificationUpdatePayload"},
      {R"({"globalEnabled":true})",
       "invalid args `payload` for command `update_notification_settings`: command "
       "update_notification_settings missing required key payload"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    auto failed = call("update_notification_settings", c.args);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), c.message);
  }
  // None of the refused calls reached the state.
  EXPECT_TRUE(app.timers->snapshot().global_enabled);
  // One refused payload had global_enabled false and no timers. Finding the switch on and both
  // timers armed shows that a payload is decoded in full before any of it is applied.
  EXPECT_EQ(app.timers->snapshot().scheduled.size(), 2u);
}

// A page loaded again reads where the scheduler is.
TEST_F(TimerCommands, GetNotificationSettingsAnswersTheArmedTimers) {
  // Before any update the answer is a complete record, switched off and without ids, and not an
  // error.
  EXPECT_EQ(call("get_notification_settings", "{}"),
            bridge::Reply(R"({"global_enabled":false,"enabled_ids":[]})"));
  ASSERT_TRUE(call("update_notification_settings",
                   R"({"payload":{"global_enabled":true,"timers":)" + kCatalogue +
                       R"(,"enabled_ids":["mirage-boat","daily-reset"]}})")
                  .has_value());
  // The ids come back in the order in which they were armed, not in the order requested, so a page
  // must not rely on getting its own order back.
  EXPECT_EQ(
      call("get_notification_settings", "{}"),
      bridge::Reply(R"({"global_enabled":true,"enabled_ids":["daily-reset","mirage-boat"]})"));
}

TEST(TimerCommandsWithoutScheduler, UpdateSaysWhyItCannotArm) {
  // The app is built without startup::Program, and the command function is called directly. The
  // error has to come back as a value that explains the cause.
  App app{.paths = Paths::under("/nonexistent")};
  auto reply = commands::timer::update_notification_settings(app, {.global_enabled = true});
  EXPECT_EQ(reply, std::unexpected(AppError::general("Notifications are unavailable: the timer "
                                                     "scheduler was not set up")));
}

TEST(TimerCommandLine, InvokeAnswersTimerCommands) {
  testing::TempDir home;
  // Points the child's data and state folders into the temporary directory, so the run does not
  // touch those of the user.
  const std::map<std::string, std::string> env = {{"XDG_DATA_HOME", (home / "data").string()},
                                                  {"XDG_STATE_HOME", (home / "state").string()}};
  auto states = testing::run_process(
      {ZYPHOR_EXECUTABLE, "invoke", "calculate_timer_states", R"({"timers":)" + kCatalogue + "}"},
      env);
  // Checked before parsing, because output from a failed run would make the parse throw and hide
  // the error text.
  ASSERT_EQ(states.exit_code, 0) << states.err;
  EXPECT_EQ(Json::parse(states.out).size(), 11u);

  auto update =
      testing::run_process({ZYPHOR_EXECUTABLE, "invoke", "update_notification_settings",
                            std::string(R"({"payload":{"global_enabled":true,"timers":)") +
                                kCatalogue + R"(,"enabled_ids":["daily-reset"]}})"},
                           env);
  ASSERT_EQ(update.exit_code, 0) << update.err;
  // A command without a result still prints its JSON null, followed by a newline.
  EXPECT_EQ(update.out, "null\n");

  // Hour 24 decodes as a number but is not an hour of the day, so the run gets as far as the
  // calculation and fails there.
  auto failed = testing::run_process(
      {ZYPHOR_EXECUTABLE, "invoke", "calculate_timer_states",
       R"({"timers":[{"id":"a","label":"A","shortLabel":"A","icon":"i","schedule":{"type":"daily","hour":24,"minute":0}}]})"},
      env);
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_TRUE(failed.err.ends_with("General application error: Failed to compute daily boundary\n"))
      << failed.err;
  // The log and the final error share the error stream. The error must be its last line, while the
  // log entry may stand anywhere before it and shows the rejected time unpadded, as 24:0.
  EXPECT_NE(failed.err.find(
                "[Zyphor_lib::modules::timer][ERROR] Failed to compute daily boundary for 24:0"),
            std::string::npos);
}

}  // namespace
}  // namespace zyphor
