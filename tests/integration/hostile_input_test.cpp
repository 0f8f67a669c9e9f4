// Hostile input against the real program: the real dispatcher and command
// table, real files in temporary folders, real HTTP servers on 127.0.0.1.
// Each table holds the ways one class of input has hurt the program, as an
// attacker or an unlucky user would send them; every row must end in a
// clear answer, in time, with the process whole.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <random>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <asio/thread_pool.hpp>

#include "api/community.hpp"
#include "api/config.hpp"
#include "api/face.hpp"
#include "api/player.hpp"
#include "api/wire.hpp"
#include "app/startup.hpp"
#include "bridge/bridge.hpp"
#include "core/files.hpp"
#include "integration/picture_server.hpp"
#include "modules/share.hpp"
#include "support/log_capture.hpp"
#include "support/loopback.hpp"
#include "support/pictures.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace zyphor {
namespace {

namespace fs = std::filesystem;
namespace http = api::http;
using bridge::Reply;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Sends commands, given as JSON text, to the real dispatcher and checks the answer along with what
// is left on the disk and in the log. The tests go from planted files through page messages and
// interrupted writes to services that misbehave, and end with memory ceilings. Two helpers keep a
// bad row from taking the test program with it: `within` puts a time limit on a call, and
// `peak_of` runs work in a forked child and measures its memory. Tests that need a service point
// `services` at a local server after it has started, since its address is taken from the running
// server.
struct HostileInput : ::testing::Test {
  testing::TempDir dir;
  // Built after `dir` and destroyed before it, so the program does not outlive its folders.
  startup::Program program{App{.paths = Paths::under(dir.path())}, {}};
  bridge::Dispatcher& dispatcher = program.dispatcher();
  // The path alone. Tests that plant files here create the folder themselves.
  fs::path data = *program.app().paths.app_data_dir();

  Reply call(std::string_view name, const std::string& args) {
    return dispatcher.call(name, Json::parse(args));
  }
};

// Runs `work` on a thread of its own and waits at most `limit` for it. A
// call stuck on a named pipe is freed by opening the pipe's other end, so a
// failing row fails the test instead of hanging it.
template <class T>
std::optional<T> within(std::chrono::seconds limit, std::function<T()> work,
                        const fs::path& pipe_to_free = {}) {
  // Shared with the thread, which may still be running when this function has given up on it. A
  // promise on this stack would be gone by the time the late answer is set.
  auto result = std::make_shared<std::promise<T>>();
  auto answered = result->get_future();
  // Detached, because joining a stuck thread would hang the test in its turn. `work` must not
  // throw: nothing on that thread catches, and the process would end.
  std::thread([result, work = std::move(work)] { result->set_value(work()); }).detach();
  if (answered.wait_for(limit) == std::future_status::ready) return answered.get();
  if (!pipe_to_free.empty()) {
    // Without O_NONBLOCK this open could wait too. With it the open fails at once when nobody is
    // reading, and when a reader is waiting it succeeds, and closing it gives the reader an end of
    // file.
    int fd = ::open(pipe_to_free.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
    // Gives the freed call time to finish while the things it refers to in the caller still exist.
    // Its answer is dropped, as it came too late.
    answered.wait_for(std::chrono::seconds(5));
  }
  return std::nullopt;
}

// ---- special files where a store's file belongs ---------------------------

enum class Special { Pipe, Folder };

void make_special(const fs::path& path, Special kind) {
  // Stores such as `face_cache` have no folder yet when a row plants its file.
  fs::create_directories(path.parent_path());
  if (kind == Special::Pipe) {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
  } else {
    fs::create_directories(path);
  }
}

// Opening a pipe can block and a folder cannot be read as a file. Settings and checklist answer
// with an error, while the face cache and the favorites treat such an entry as if it were not
// there.
TEST_F(HostileInput, ASpecialFileWhereAStoreFileBelongsIsAnsweredAtOnce) {
  struct Row {
    const char* name;
    const char* file;  // below the data folder
    Special kind;
    const char* command;
    const char* args;
    Reply expected;
  };
  // Kept in a variable of its own because two rows hold a pointer to its characters, so it must
  // live as long as the table.
  const std::string settings =
      R"({"settings":{"cache":{"clear_cache":false,"cache_size_limit_mb":750,)"
      R"("offline_save_face_codes":true},"general":{"dense_mode":false}}})";
  const Row rows[] = {
      {"settings read from a pipe", "config.toml", Special::Pipe, "get_settings", "{}",
       std::unexpected("IO error: config.toml is a named pipe, not a regular file")},
      {"settings written over a pipe", "config.toml", Special::Pipe, "update_settings",
       settings.c_str(),
       std::unexpected("IO error: config.toml is a named pipe, not a regular file")},
      {"settings read from a folder", "config.toml", Special::Folder, "get_settings", "{}",
       std::unexpected("IO error: Is a directory (os error 21)")},
      {"settings written over a folder", "config.toml", Special::Folder, "update_settings",
       settings.c_str(), std::unexpected("IO error: Is a directory (os error 21)")},
      {"checklist read from a pipe", "checklist_prefs.json", Special::Pipe, "get_checklist_prefs",
       "{}", std::unexpected("IO error: checklist_prefs.json is a named pipe, not a regular file")},
      {"checklist written over a pipe", "checklist_prefs.json", Special::Pipe,
       "save_checklist_prefs", R"({"prefs":{}})",
       std::unexpected("IO error: checklist_prefs.json is a named pipe, not a regular file")},
      {"checklist read from a folder", "checklist_prefs.json", Special::Folder,
       "get_checklist_prefs", "{}", std::unexpected("IO error: Is a directory (os error 21)")},
      {"cached face read from a pipe", "face_cache/ART1.json", Special::Pipe, "get_face_from_cache",
       R"({"planId":"ART1"})", "null"},
      {"cached face read from a folder", "face_cache/ART1.json", Special::Folder,
       "get_face_from_cache", R"({"planId":"ART1"})", "null"},
      {"a pipe among the favorites", "saved_faces/ART1_1.json", Special::Pipe, "get_all_favorites",
       "{}", "[]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = data / row.file;
    make_special(path, row.kind);
    const std::string command = row.command;
    const std::string args = row.args;
    // The type is named because it cannot be deduced from a lambda. In the folder rows `path` is
    // passed as well, which does no harm: a folder cannot be opened for writing.
    auto reply = within<Reply>(
        std::chrono::seconds(5), [&] { return call(command, args); }, path);
    ASSERT_TRUE(reply.has_value()) << "no answer within 5 s";
    EXPECT_EQ(*reply, row.expected);
    // Rows share file names, and `mkfifo` fails if the path still exists.
    fs::remove_all(path);
  }
}

TEST_F(HostileInput, AServicesFileThatIsAPipeIsIgnoredWithAWarning) {
  const fs::path pipe = dir / "services.toml";
  make_special(pipe, Special::Pipe);
  // In place before the file is loaded, since the warning is written during the load.
  testing::LogCapture log;
  auto config = within<api::ServiceConfig>(
      std::chrono::seconds(5),
      [&] {
        // Stands in for the environment, so the test neither reads nor changes the real one. It
        // knows a single name, and the rest count as unset.
        return api::load_service_config(program.app().paths,
                                        [&](std::string_view name) -> std::optional<std::string> {
                                          if (name == "ZYPHOR_SERVICES_FILE") return pipe.string();
                                          return std::nullopt;
                                        });
      },
      pipe);
  ASSERT_TRUE(config.has_value()) << "the services file held the start for more than 5 s";
  // The load still gives a configuration, without an address for the face plans, so a bad services
  // file does not stop the start.
  EXPECT_FALSE(config->face_plan.has_value());
  EXPECT_THAT(log.lines(),
              ::testing::Contains(HasSubstr("services.toml is a named pipe, not a regular file")));
}

// ---- store files far larger than any the program writes ------------------------

// Sparse: they claim 40 GiB and take nothing on the disk. Read whole, each
// would stop its command with "std::bad_alloc", or hold it for minutes.
constexpr std::uint64_t kHugeFile = 40ULL << 30;

// The size is refused before the content matters. What follows depends on the store: the two pages
// backed by config.toml get defaults with an `unreadable` note, the checklist gets an error, and
// the cache and favorites go on as if the entry were missing.
TEST_F(HostileInput, AHugeStoreFileIsRefusedByItsSizeAtOnceWithAClearAnswer) {
  struct Row {
    const char* name;
    const char* file;  // below the data folder
    const char* command;
    const char* args;
    Reply expected;
  };
  const Row rows[] = {
      {"settings", "config.toml", "get_settings", "{}",
       R"({"cache":{"clear_cache":false,"cache_size_limit_mb":500,"offline_save_face_codes":false},)"
       R"("general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,)"
       R"("start_at_login":false},"unreadable":"config.)"
       R"(toml is too large: 40.0 GiB, more than 1.0 MiB. The defaults are shown; saving replaces )"
       R"(the whole file."})"},
      {"reminders", "config.toml", "get_reminder_settings", "{}",
       R"({"minutes_before":0,"muted_timers":[],"unreadable":"config.toml is too large: 40.0 GiB, )"
       R"(more than 1.0 MiB. The defaults are shown; changing a reminder replaces the whole )"
       R"(file."})"},
      {"checklist", "checklist_prefs.json", "get_checklist_prefs", "{}",
       std::unexpected(
           "IO error: checklist_prefs.json is too large: 40.0 GiB, more than 16.0 MiB")},
      {"cached face", "face_cache/ART1.json", "get_face_from_cache", R"({"planId":"ART1"})",
       "null"},
      {"the only favorite", "saved_faces/ART1_1.json", "get_all_favorites", "{}", "[]"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const fs::path path = data / row.file;
    // The leading brace makes the file look like the start of JSON. The rest is a hole that would
    // read as zeros.
    testing::write_sparse_file(path, kHugeFile, "{");
    const std::string command = row.command;
    const std::string args = row.args;
    auto reply = within<Reply>(std::chrono::seconds(5), [&] { return call(command, args); });
    ASSERT_TRUE(reply.has_value()) << "no answer within 5 s";
    EXPECT_EQ(*reply, row.expected);
    fs::remove_all(path);
  }
}

// One oversized file among good ones must not spoil reading, removing, exporting or importing the
// others, and must not be deleted either.
TEST_F(HostileInput, AHugeFavoriteIsSkippedWithOneWarningAndTheOthersStillWork) {
  for (const char* code : {"CODE-A", "CODE-B"}) {
    ASSERT_TRUE(call("save_favorite", Json{{"metadata",
                                            {{"plan_id", std::string("ART-") + code},
                                             {"author_name", "Ann"},
                                             {"face_code", code},
                                             {"image_url", ""}}}}
                                          .dump()));
  }
  const fs::path huge = data / "saved_faces" / "ART9_1.json";
  testing::write_sparse_file(huge, kHugeFile, "{");
  // Starts after the two saves, so it holds just what the reads below write.
  testing::LogCapture log;
  auto codes = [&] {
    auto reply = call("get_all_favorites", "{}");
    std::vector<std::string> found;
    // A failed command gives an empty list, which then fails the comparison instead of stopping on
    // a missing value.
    if (!reply) return found;
    for (const auto& record : Json::parse(*reply)) found.push_back(record["face_code"]);
    std::ranges::sort(found);
    return found;
  };
  EXPECT_EQ(codes(), (std::vector<std::string>{"CODE-A", "CODE-B"}));
  // Read a second time on purpose: the check that follows expects one warning in total, so the
  // repeat must stay silent.
  EXPECT_EQ(codes(), (std::vector<std::string>{"CODE-A", "CODE-B"}));
  EXPECT_THAT(
      log.lines(),
      ::testing::ElementsAre(HasSubstr("[WARN] Skipping " + huge.string() +
                                       ": ART9_1.json is too large: 40.0 GiB, more than 1.0 MiB")));

  EXPECT_EQ(call("remove_favorite", R"({"faceCode":"CODE-A"})"), Reply("\"Removed successfully\""));
  const fs::path backup = dir / "backup.json";
  // Two favorites were saved and one removed, which leaves one to export. The oversized file does
  // not count.
  ASSERT_EQ(call("export_favorites", Json{{"path", backup.string()}}.dump()), Reply("1"));
  // Taken out of the store so that the import has something to bring back. Otherwise it would
  // answer that CODE-B is already saved.
  ASSERT_EQ(call("remove_favorite", R"({"faceCode":"CODE-B"})"), Reply("\"Removed successfully\""));
  EXPECT_EQ(call("import_favorites", Json{{"path", backup.string()}}.dump()),
            Reply(R"({"imported":1,"already_saved":0})"));
  EXPECT_EQ(codes(), (std::vector<std::string>{"CODE-B"}));
  EXPECT_TRUE(fs::exists(huge));

  // Nothing is written that the store would pass over when reading it back.
  auto too_large = call("save_favorite", Json{{"metadata",
                                               {{"plan_id", "ART-BIG"},
                                                {"author_name", "Ann"},
                                                {"face_code", std::string(2 << 20, 'x')},
                                                {"image_url", ""}}}}
                                             .dump());
  // The code alone is 2 MiB, against the 1 MiB above which a favorite is skipped on reading. Both
  // sides must keep the same limit, or a save would succeed and the face would then be missing
  // from the list.
  ASSERT_FALSE(too_large);
  EXPECT_THAT(too_large.error(), HasSubstr("the face is too large to keep: 2.0 MiB, more "
                                           "than 1.0 MiB"));
}

TEST_F(HostileInput, AHugeConfigTomlIsReplacedByTheNextSaveOfEitherPage) {
  const fs::path config = data / "config.toml";
  // Sent to the program and expected back word for word, so keys and spacing have to match what
  // `get_settings` writes.
  const std::string settings =
      R"({"cache":{"clear_cache":false,"cache_size_limit_mb":750,"offline_save_face_codes":true},)"
      R"("general":{"dense_mode":false,"graphics_acceleration":"automatic","keep_running":false,)"
      R"("start_at_login":false}})";
  testing::write_sparse_file(config, kHugeFile);
  EXPECT_EQ(call("update_settings", R"({"settings":)" + settings + "}"), Reply("null"));
  EXPECT_EQ(call("get_settings", "{}"), Reply(settings));

  // Made huge again, because the first save has already replaced it and the reminders have to meet
  // the same obstacle.
  testing::write_sparse_file(config, kHugeFile);
  EXPECT_EQ(call("update_reminder_settings",
                 R"({"reminders":{"minutes_before":5,"muted_timers":["arena-1v1"]}})"),
            Reply("null"));
  EXPECT_EQ(call("get_reminder_settings", "{}"),
            Reply(R"({"minutes_before":5,"muted_timers":["arena-1v1"]})"));
  // A few settings fit well below a kilobyte. Writing over the start of the old file would have
  // left its length at 40 GiB.
  EXPECT_LT(fs::file_size(config), 1024u);
}

TEST_F(HostileInput, AHugeServicesFileIsIgnoredAtOnceWithAWarning) {
  const fs::path huge = dir / "services.toml";
  // The file opens with a proper setting, so an unset `face_plan` below shows that no part of an
  // oversized file is used.
  testing::write_sparse_file(huge, kHugeFile, "face_plan_url = \"https://plans.example\"\n");
  testing::LogCapture log;
  auto config = within<api::ServiceConfig>(std::chrono::seconds(5), [&] {
    return api::load_service_config(program.app().paths,
                                    [&](std::string_view name) -> std::optional<std::string> {
                                      if (name == "ZYPHOR_SERVICES_FILE") return huge.string();
                                      return std::nullopt;
                                    });
  });
  ASSERT_TRUE(config.has_value()) << "the services file held the start for more than 5 s";
  EXPECT_FALSE(config->face_plan.has_value());
  EXPECT_THAT(
      log.lines(),
      ::testing::Contains(HasSubstr("services.toml is too large: 40.0 GiB, more than 1.0 MiB")));
}

// ---- what the page sends ----------------------------------------------------

std::string nested_arrays(std::size_t depth) {
  // The brackets enclose a single zero: a depth of 2 gives [[0]].
  return std::string(depth, '[') + "0" + std::string(depth, ']');
}

TEST_F(HostileInput, AMessageNestedAHundredThousandLevelsIsRefusedWhole) {
  // Read as the window's transport reads it, then passed on as it would be:
  // copying, storing or writing such a value would overflow the stack.
  const std::string text = R"({"token":"t","kind":"command","name":"save_checklist_prefs",)"
                           R"("args":{"prefs":)" +
                           nested_arrays(100'000) + "}}";
  auto message = bridge::read_message(text, "t");
  // A refusal while reading and one from the dispatcher both end up in `reply`, so a single
  // comparison covers the path a message takes.
  Reply reply = message ? dispatcher.call(message->surface, message->name, message->args)
                        : Reply(std::unexpected(message.error()));
  EXPECT_EQ(reply,
            Reply(std::unexpected("The command bridge message is nested deeper than 1024 levels")));
  EXPECT_FALSE(fs::exists(data / "checklist_prefs.json"));
}

TEST_F(HostileInput, OutsideTextNeverForgesALogLine) {
  testing::LogCapture log;
  // A line break, then text in the shape of a log entry. Written raw, it would look like an error
  // the program had reported itself.
  const std::string forged = "ART1\n[2025-01-31][13:45:10][Zyphor_lib::api::face][ERROR] forged";
  // No face service is configured, so the request fails and is logged with
  // the ID the page sent.
  auto reply = call("fetch_plan", Json{{"planId", forged}}.dump());
  ASSERT_FALSE(reply.has_value());
  auto lines = log.lines();
  // Everything went into one entry. A second one here would be the forged one.
  ASSERT_EQ(lines.size(), 1u);
  // The line break appears as a backslash and an n, so the text is kept for whoever reads the log
  // but can no longer start a line.
  EXPECT_THAT(lines[0], HasSubstr("1\\n[2025-01-31][13:45:10][Zyphor_lib::api::face][ERROR] "
                                  "forged: no address"));
  for (const auto& line : lines) EXPECT_EQ(line.find('\n'), std::string::npos);
}

// ---- whole-file writes cut short ---------------------------------------------

// The program's temporaries in a folder.
std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> found;
  // With an error code the iterator does not throw on a missing folder: the loop has no turns and
  // the list stays empty.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    const std::string name = entry.path().filename().string();
    if (name.find(".zyphor-") != std::string::npos) found.push_back(name);
  }
  return found;
}

// Processes are killed while they replace the same file over and over. Whatever the moment, the
// file must be one whole document, and a later start must clear away what the dead writers left.
TEST_F(HostileInput, WritersKilledMidWriteLeaveNoCorruptFileAndNoTemporaryAfterTheNextStart) {
  fs::create_directories(data);
  const fs::path file = data / "checklist_prefs.json";
  // Two valid documents, large enough that a write takes a while.
  const std::string a = Json{{"pinned", std::string(4 << 20, 'a')}}.dump(2);
  // Different in letter and length, so neither a mixture nor a cut-off copy can be taken for one
  // of the two.
  const std::string b = Json{{"pinned", std::string(6 << 20, 'b')}}.dump(2);
  // Puts a whole document in place first, so there is something to read even if no writer
  // finishes.
  ASSERT_TRUE(files::write_whole_file(file, a));

  std::vector<pid_t> writers;
  for (int i = 0; i < 6; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // The child stays in this loop until it is killed and so never returns into the test code.
      // Adding `i` makes neighbouring writers begin with different documents: writer 0 with `b`,
      // writer 1 with `a`.
      for (int round = 0;; ++round) (void)files::write_whole_file(file, (round + i) % 2 ? a : b);
    }
    writers.push_back(pid);
  }
  // Killed at random moments, until at least one of them left a temporary.
  std::mt19937 random(42);
  bool left_behind = false;
  for (pid_t pid : writers) {
    // Waits until a temporary shows that a write is under way, for about a second at least before
    // it gives up: 2000 turns of 500 microseconds.
    for (int wait = 0; wait < 2000 && temporaries(data).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Up to two more milliseconds, different for each writer, so the kills fall at different
    // points of a write.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 2000));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    left_behind = left_behind || !temporaries(data).empty();
  }
  // Without a temporary having been seen, the tidying checked at the end would prove nothing.
  ASSERT_TRUE(left_behind) << "no writer was caught in the middle of a write";
  // Read after the last writer has been waited for, so nobody is changing the file any more.
  const std::string survived = testing::read_file(file);
  // Not compared with EXPECT_EQ, which would print megabytes when it fails.
  EXPECT_TRUE(survived == a || survived == b)
      << "a corrupt file of " << survived.size() << " bytes";

  // The next start of the program: its first use of the folder tidies it.
  auto next = testing::run_process({ZYPHOR_EXECUTABLE, "invoke", "get_checklist_prefs"},
                                   {{"XDG_DATA_HOME", (dir / "data").string()},
                                    {"XDG_STATE_HOME", (dir / "state").string()},
                                    {"XDG_CONFIG_HOME", (dir / "config").string()}});
  // The command reads the surviving file as well, so success here means that it is also valid to
  // the program.
  EXPECT_EQ(next.exit_code, 0) << next.err;
  EXPECT_THAT(temporaries(data), ::testing::IsEmpty());
}

// A temporary is removed when its name fits the program's pattern and it is abandoned: the process
// in the name is gone, or the file is too old.
TEST_F(HostileInput, ALiveWritersTemporaryIsLeftAloneAndOnlyTheProgramsOwnAreRemoved) {
  fs::create_directories(data);
  const std::string mine_dead = ".config.toml.zyphor-999999999-Ab3dEf";  // no such process
  // Carries this test's own process number, which is certainly alive while the test runs.
  const std::string mine_alive = fmt::format(".config.toml.zyphor-{}-Qw9rTy", ::getpid());
  // Near misses: one without the program's mark, two without the leading dot, and one with no file
  // name before the mark. A looser pattern would delete a user's file.
  const std::vector<std::string> others = {".config.toml.Ab3dEf", "config.toml.zyphor-1-x",
                                           ".zyphor-1-abcdef", "notes.zyphor-999999999-Ab3dEf"};
  for (const auto& name : others) testing::write_file(data / name, "the user's");
  testing::write_file(data / mine_dead, "half");
  testing::write_file(data / mine_alive, "in progress");
  EXPECT_EQ(files::remove_stale_temporaries(data), 1u);
  EXPECT_FALSE(fs::exists(data / mine_dead));
  EXPECT_TRUE(fs::exists(data / mine_alive));
  for (const auto& name : others) EXPECT_TRUE(fs::exists(data / name)) << name;

  // A minute later even a live process's temporary is stale.
  fs::last_write_time(data / mine_alive,
                      fs::file_time_type::clock::now() - std::chrono::minutes(2));
  // Its time was set back two minutes, past the one-minute limit, so the live process no longer
  // protects it.
  EXPECT_EQ(files::remove_stale_temporaries(data), 1u);
  EXPECT_FALSE(fs::exists(data / mine_alive));
}

// On a disk with no room the new content cannot be stored, and the old file has to stay readable.
// A small memory disk makes this quick to arrange.
TEST_F(HostileInput, AFullDiskKeepsTheOldFilesAndLeavesNoTemporary) {
  const fs::path disk = dir / "small-disk";
  fs::create_directories(disk);
  // Mounting needs rights that an ordinary user lacks, so the test is skipped there instead of
  // failing.
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno)
                 << "); the full disk is checked where it can";
  }
  // Declared before `local`, so it runs after that program has gone, and before the fixture
  // removes the folder. MNT_DETACH lets the unmount succeed even if something still holds a file
  // open.
  struct Unmount {
    fs::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  startup::Program local{App{.paths = Paths::under(disk)}, {}};
  const fs::path local_data = *local.app().paths.app_data_dir();
  // The old content that must survive. It is saved while there is still room.
  ASSERT_EQ(local.dispatcher().call("save_checklist_prefs", Json::parse(R"({"prefs":{"a":1}})")),
            Reply("null"));
  // Fill what is left of the disk.
  std::string block(4096, 'x');
  // Goes on until a write fails, which is the sign that the disk is full. In 256 KiB there is room
  // for at most 64 such blocks.
  for (int i = 0; files::write_whole_file(disk / fmt::format("filler{}", i), block); ++i) {
  }
  auto reply = local.dispatcher().call("save_checklist_prefs",
                                       Json{{"prefs", {{"b", std::string(100'000, 'b')}}}});
  EXPECT_EQ(reply, Reply(std::unexpected("IO error: No space left on device (os error 28)")));
  EXPECT_EQ(local.dispatcher().call("get_checklist_prefs", Json::object()), Reply(R"({"a":1})"));
  EXPECT_THAT(temporaries(local_data), ::testing::IsEmpty());
}

// ---- what the services answer ---------------------------------------------------

api::ServiceConfig services_at(const std::string& url, http::Limits limits = {}) {
  api::ServiceConfig config;
  auto endpoint = api::parse_endpoint(url);
  // EXPECT and not ASSERT, because ASSERT returns nothing and this function has to return a
  // configuration.
  EXPECT_TRUE(endpoint.has_value());
  // All four services share one address, so a single local server receives whichever of them a
  // command asks.
  config.face_plan = config.face_file = config.community = config.player = *endpoint;
  config.limits = limits;
  return config;
}

TEST_F(HostileInput, ARedirectToAnotherAddressNeverCarriesTheCredentials) {
  testing::HttpServer elsewhere;
  // Atomic because the handler runs on the server's threads while the test reads it on its own.
  std::atomic<int> reached{0};
  // Runs before routes are looked up, so it counts requests to whatever path. `Unhandled` lets the
  // server go on as usual.
  elsewhere.routes().set_pre_routing_handler([&](const httplib::Request&, httplib::Response&) {
    ++reached;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  elsewhere.start();
  testing::HttpServer service;
  for (std::string_view path : {api::face::kFacePlanPath, api::player::kByNicknamePath}) {
    service.routes().Post(std::string(path),
                          [&](const httplib::Request&, httplib::Response& response) {
                            // With 307 a client that follows repeats the POST with its body, so
                            // the credentials would go along to the new address.
                            response.status = 307;
                            response.set_header("Location", elsewhere.url() + "/collect");
                          });
  }
  service.start();
  program.app().services = services_at(service.url());
  struct Row {
    const char* command;
    std::string args;
  };
  const Row rows[] = {{"fetch_plan", R"({"planId":"ART123"})"},
                      {"player_lookup", R"({"query":"Someone"})"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    auto reply = call(row.command, row.args);
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), HasSubstr("its credentials are not sent there"));
  }
  // The message alone would not prove it. Not a single request may have arrived at the other
  // server, for either command.
  EXPECT_EQ(reached, 0);
}

// Two ways to hold a caller: a server that says nothing, and one that keeps sending a little. Both
// must end at the time-out, with the same message.
TEST_F(HostileInput, SilentAndTricklingServicesEndAtTheirTimeOuts) {
  testing::RawServer silent({testing::RawReply{.hang = true}});
  testing::HttpServer trickling;
  std::atomic<bool> stopping{false};
  trickling.routes().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider(
        "application/json", [&](std::size_t, httplib::DataSink& sink) {
          if (stopping) return false;
          // A space every 50 milliseconds means the connection is never idle for long, so a limit
          // on silence would not end it. The total of 1000 milliseconds does, after about 20
          // spaces.
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          sink.write(" ", 1);
          return true;
        });
  });
  trickling.start();
  const http::Limits limits{.connect_timeout = std::chrono::milliseconds(500),
                            .total_timeout = std::chrono::milliseconds(1000)};
  for (const std::string& url : {silent.url(), trickling.url()}) {
    SCOPED_TRACE(url);
    program.app().services = services_at(url, limits);
    const auto started = std::chrono::steady_clock::now();
    auto reply = call("fetch_plan", R"({"planId":"ART123"})");
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error(), StartsWith("Network error: Timeout was reached"));
    // Far above the one second allowed, to leave room for a slow machine, yet short enough to
    // notice a call that is not cut off.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
  // The content provider returns false from now on, which ends a reply still being sent so that
  // the server can shut down.
  stopping = true;
}

TEST_F(HostileInput, AnAnswerOfMillionsOfMembersIsRefusedByItsMemberBound) {
  // Hundreds of thousands of keys in a few megabytes, as JSON and as a
  // MessagePack map: each refused by the member bound, not read for minutes.
  std::string json = "{";
  // Each key is different, so the members cannot fold into a few. The first one goes without a
  // comma.
  for (int i = 0; i < 200'000; ++i) json += fmt::format("{}\"k{}\":0", i ? "," : "", i);
  json += "}";
  // The mark of a map with a 32-bit count, then the count with its highest byte first: 3 × 65,536
  // + 13 × 256 + 64 = 200,000.
  std::string msgpack = {'\xdf', '\x00', '\x03', '\x0d', '\x40'};  // 200,000 entries
  for (int i = 0; i < 200'000; ++i) {
    const std::string key = fmt::format("k{}", i);
    // A short string carries its length in the low five bits of its first byte, up to 31. The keys
    // run from "k0" to "k199999", 2 to 7 bytes, so they fit. The value after each key is zero.
    msgpack += static_cast<char>(0xa0 | key.size()) + key + '\0';
  }
  testing::HttpServer service;
  for (std::string_view path : {api::face::kFacePlanPath, api::community::kCommunityFacesPath}) {
    service.routes().Post(std::string(path), [&](const httplib::Request&, httplib::Response& r) {
      r.set_content(json, "application/json");
    });
  }
  service.routes().Post(std::string(api::player::kByNicknamePath),
                        [&](const httplib::Request&, httplib::Response& r) {
                          r.set_content(msgpack, "application/x-msgpack");
                        });
  service.start();
  program.app().services = services_at(service.url());
  struct Row {
    const char* command;
    std::string args;
  };
  const Row rows[] = {
      {"fetch_plan", R"({"planId":"ART123"})"},
      {"community_faces", R"({"tag":0,"bodyType":0,"recType":0,"pageNum":1,"pageSize":20})"},
      {"player_lookup", R"({"query":"Someone"})"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    testing::LogCapture capture;
    auto reply =
        within<Reply>(std::chrono::seconds(60), [&] { return call(row.command, row.args); });
    // Two layers: the outer one says whether an answer came in time, the inner one whether it was
    // a success. The next line wants a refusal.
    ASSERT_TRUE(reply.has_value()) << "no answer";
    ASSERT_FALSE(reply->has_value());
    // The page gets a sentence; the log keeps the reason.
    EXPECT_THAT(reply->error(), HasSubstr("answered with something that is not"));
    // The lines are joined into one text, since it does not matter which of them names the bound.
    // With 200,000 members the answers are well above it.
    EXPECT_THAT(::testing::PrintToString(capture.lines()),
                HasSubstr("has more than 65536 members"));
  }
}

// ---- memory ceilings ---------------------------------------------------------------

// The resident-memory peak (getrusage) of a process while it does `work`:
// forked, so each row starts from the same state and counts only itself.
struct Peak {
  long start_kib = 0;  // the child's peak as it started (the parent's memory)
  long end_kib = 0;
  // The system's peak never goes down, so this counts what the work needed beyond the highest
  // point before it. Work that fits into that earlier peak shows as zero.
  long growth_kib() const { return end_kib - start_kib; }
};

Peak peak_of(const std::function<void()>& work) {
  int pipe_ends[2];
  // A Peak of zeros means that nothing was measured. Callers can tell by `end_kib`, which is above
  // zero for a real process.
  if (::pipe(pipe_ends) != 0) return {};
  pid_t pid = ::fork();
  // The child leaves through `_exit`, so it does not run on into the parent's tests or its
  // clean-up. What it learned goes back through the pipe.
  if (pid == 0) {
    ::close(pipe_ends[0]);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    long values[2] = {usage.ru_maxrss, 0};
    work();
    ::getrusage(RUSAGE_SELF, &usage);
    values[1] = usage.ru_maxrss;
    (void)!::write(pipe_ends[1], values, sizeof values);
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  long values[2] = {0, 0};
  // The parent has closed its own writing end, so if the child dies without writing, this read
  // returns 0 instead of waiting.
  const bool read_all = ::read(pipe_ends[0], values, sizeof values) == sizeof values;
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Checked after the child has been waited for, when `status` is filled in. Work that leaves
  // early with `_exit(3)` writes nothing and is caught by `read_all`.
  EXPECT_TRUE(read_all && WIFEXITED(status)) << "the measured work ended the process";
  return {values[0], values[1]};
}

// GCC says so with a macro, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define ZYPHOR_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Tested in an #if of its own, because a preprocessor without `__has_feature` could not parse the
// call even behind a `defined` check on the same line.
#define ZYPHOR_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(ZYPHOR_ADDRESS_SANITIZER)
constexpr bool kSanitized = true;  // the sanitizer's own memory blurs the figures
#else
constexpr bool kSanitized = false;
#endif

// An array 32 of `count` values of one byte each (the fixint 1).
std::string array_of_tiny_values(std::uint32_t count) {
  std::string body;
  body.push_back('\xdd');
  // The count goes out with its highest byte first. For 20 << 20 the four bytes are 01 40 00 00.
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(count >> shift));
  body.append(count, '\x01');
  return body;
}

// Maps of one entry nested in arrays of sixteen, repeated: the shape that
// costs most per byte without announcing more than it holds.
std::string many_small_maps(std::size_t bytes) {
  std::string body;
  const std::size_t groups = bytes / (1 + 16 * 3);
  // The outer array announces exactly as many groups as the loop below writes, so the text is well
  // formed and cannot be refused for a false count.
  body.push_back('\xdd');
  for (int shift = 24; shift >= 0; shift -= 8) body.push_back(static_cast<char>(groups >> shift));
  for (std::size_t i = 0; i < groups; ++i) {
    // These three bytes announce an array of 16, and 16 maps of one entry follow, each with key 1
    // and value 1 in three bytes.
    body.push_back('\xdc');
    body.push_back(0);
    body.push_back(16);
    for (int k = 0; k < 16; ++k) body.append("\x81\x01\x01", 3);
  }
  return body;
}

// Small input can unfold into large structures in memory. Each row must be refused for the
// expected reason and stay under a ceiling while that happens.
TEST_F(HostileInput, HostileAnswersAndMessagesStayUnderTheirMemoryCeilings) {
  if (kSanitized) GTEST_SKIP() << "memory ceilings are measured in the build without sanitizers";
  testing::HttpServer service;
  std::string body;
  // The server's threads read `body` while the test changes it from row to row.
  std::mutex body_mutex;
  service.routes().Post(".*", [&](const httplib::Request&, httplib::Response& response) {
    std::lock_guard lock(body_mutex);
    response.set_content(body, "application/octet-stream");
  });
  service.start();
  program.app().services = services_at(service.url());

  struct Row {
    const char* name;
    // A function, so the 20 MB answers are made one at a time as their rows come up.
    std::function<std::string()> make_body;  // what the service answers
    std::function<Reply()> call;
    std::string error_part;
    long ceiling_kib;
  };
  const std::string deep_message = R"({"token":"t","kind":"command","name":"save_checklist_prefs",)"
                                   R"("args":{"prefs":)" +
                                   nested_arrays(100'000) + "}}";
  // The player reads what failed; why the answer was refused is in the log.
  auto call_with_log = [&](const std::string& name, const std::string& args) {
    testing::LogCapture log;
    auto reply = call(name, args);
    // A success is passed on as it is, and the row then reports it as unexpected.
    if (reply.has_value()) return reply;
    std::string detail = reply.error();
    for (const auto& line : log.lines()) detail += "\n" + line;
    return Reply(std::unexpected(detail));
  };
  std::string zeros = "[";
  // Room for the whole text at once, so that it is not copied again and again while it grows.
  zeros.reserve(20 << 20);
  while (zeros.size() < (20u << 20)) zeros += "0,";
  zeros += "0]";
  const Row rows[] = {
      {"a message nested 100,000 levels", [] { return std::string(); },
       [&] {
         auto message = bridge::read_message(deep_message, "t");
         return message ? dispatcher.call(message->surface, message->name, message->args)
                        : Reply(std::unexpected(message.error()));
       },
       "nested deeper than 1024 levels", 64 * 1024},
      {"20 MB of tiny MessagePack values", [] { return array_of_tiny_values(20 << 20); },
       [&] { return call_with_log("player_lookup", R"({"query":"Someone"})"); },
       "would take more than", 320 * 1024},
      {"20 MB of small MessagePack maps", [] { return many_small_maps(20 << 20); },
       [&] { return call_with_log("player_lookup", R"({"query":"Someone"})"); },
       "would take more than", 640 * 1024},
      {"20 MB of JSON zeros", [&] { return zeros; },
       [&] { return call_with_log("fetch_plan", R"({"planId":"ART1"})"); }, "would take more than",
       640 * 1024},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    {
      // Filled before the fork. The server's threads stay in the parent, which answers over the
      // network, so the child's figures cover the receiving side.
      std::lock_guard lock(body_mutex);
      body = row.make_body();
    }
    Peak peak = peak_of([&] {
      Reply reply = row.call();
      // A failed gtest check in the child would be lost with it. Leaving with code 3 before
      // anything is written makes `peak_of` fail in the parent, and the text explains why.
      if (reply.has_value() || reply.error().find(row.error_part) == std::string::npos) {
        std::fprintf(stderr, "unexpected answer: %s\n",
                     reply ? reply->c_str() : reply.error().c_str());
        ::_exit(3);
      }
    });
    std::printf("[ peak     ] %s: %ld KiB more than at the start\n", row.name, peak.growth_kib());
    // Zero would mean that no measurement was made, and the growth check below would then pass for
    // nothing.
    EXPECT_GT(peak.end_kib, 0);
    EXPECT_LT(peak.growth_kib(), row.ceiling_kib);
  }
}

// Two rules on decoding: a picture above the limit is refused from its stated size, and pictures
// below it share one budget, so they wait for each other when it is used up.
TEST_F(HostileInput, LargePicturesTakeTurnsAndHugeOnesAreRefusedBeforeDecoding) {
  if (kSanitized) GTEST_SKIP() << "memory ceilings are measured in the build without sanitizers";
  testing::PictureServer pictures;
  // 11,000 × 11,000 in half a megabyte: a solid colour compresses to nothing.
  pictures.serve("/huge.png", testing::png_bytes(testing::solid(11'000, 11'000, 20, 40, 60)));
  // Within the budget, but four of them at once would not be.
  pictures.serve("/large.png", testing::png_bytes(testing::solid(5'000, 5'000, 200, 100, 50)));
  const Paths paths = Paths::under(dir.path()).with_resource_dir(testing::build_resource_dir());
  auto render = [&](const std::string& path, int copies) {
    return peak_of([&] {
      // Built inside the child, because threads do not survive a fork. With four workers the four
      // pictures could all be decoded at once, which is what the budget has to prevent.
      startup::Program local{App{.paths = paths}, {.workers = 4}};
      local.app().services = pictures.as_services();
      std::mutex mutex;
      std::vector<Reply> replies;
      for (int i = 0; i < copies; ++i) {
        local.dispatcher().dispatch(
            "generate_share_image",
            Json{{"planId", "ART1"}, {"name", "x"}, {"pictureUrl", pictures.url(path)}},
            [&](Reply reply) {
              // Replies come in on the worker threads.
              std::lock_guard lock(mutex);
              replies.push_back(std::move(reply));
            });
      }
      // Waits until the workers are done. After that nobody adds to `replies`, so it is read
      // without the lock.
      local.pool().wait();
      for (const auto& reply : replies) {
        const bool huge = path == "/huge.png";
        // True when the outcome is the opposite of the wanted one: a card for the huge picture, or
        // an error for the large one. A refusal of the huge one must also give the memory limit as
        // its reason.
        if (reply.has_value() == huge ||
            (huge && !reply.error().starts_with("Image error: Memory limit exceeded"))) {
          std::fprintf(stderr, "unexpected answer: %s\n", reply ? "a card" : reply.error().c_str());
          ::_exit(3);
        }
      }
    });
  };
  Peak huge = render("/huge.png", 4);
  std::printf("[ peak     ] four 11000 x 11000 pictures: %ld KiB more than at the start\n",
              huge.growth_kib());
  // At three bytes a pixel a single one would need 363 MB, so staying below 64 MiB with four shows
  // that none was decoded.
  EXPECT_LT(huge.growth_kib(), 64 * 1024);
  Peak large = render("/large.png", 4);
  std::printf("[ peak     ] four 5000 x 5000 pictures: %ld KiB more than at the start\n",
              large.growth_kib());
  // The decoding budget in KiB, plus 128 MiB for the rest of the work. At four bytes a pixel, four
  // pictures side by side would take 400 MB.
  EXPECT_LT(large.growth_kib(),
            static_cast<long>(modules::share::kDecodeBudgetBytes / 1024) + 128 * 1024);
}

}  // namespace
}  // namespace zyphor
