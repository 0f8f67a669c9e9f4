#pragma once

// The substitute services' data: a fixed set of community faces and players,
// and face plans generated from their IDs. Everything follows from fixed
// seeds, so every run (and every test) sees the same answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace zyphor::demo {

class Random {
 public:
  explicit Random(std::string_view seed);
  std::uint64_t next();
  // 0 to bound - 1.
  std::uint32_t below(std::uint32_t bound) { return static_cast<std::uint32_t>(next() % bound); }
  std::string alphanumeric(std::size_t length);
  std::string hex(std::size_t length);

 private:
  std::uint64_t state_;
};

inline constexpr std::int32_t kTagFace = 1001;
inline constexpr std::int32_t kTagMakeup = 1002;

struct Face {
  std::string plan_id;
  std::string author;
  std::string message;
  std::int32_t tag = kTagFace;
  std::int32_t body_type = 0;  // 1 male, 0 female
  std::int64_t heat_today = 0;
  std::int64_t heat_week = 0;
  std::int64_t heat_total = 0;
  std::int64_t like_num = 0;
  std::int64_t created = 0;  // seconds since 1970
  std::uint32_t hostnum = 0;
};

struct Player {
  std::string pid;
  std::string nickname;
  std::string number_id;
  nlohmann::ordered_json server_hostnum;  // a number or its text, as the service mixes them
  std::uint32_t hostnum = 0;
  std::int64_t school = 0;
  nlohmann::ordered_json base;  // the record the people search answers with
};

// The community's faces, in no particular order: as many as a player who
// scrolls a hundred pages of twelve meets, so long lists can be tried.
inline constexpr int kCommunityFaces = 1200;
const std::vector<Face>& faces();

// The face with this plan ID: one of the catalogue, else one made up from
// the ID itself (so any well-formed ID has a face), or none for an empty ID
// or one with characters outside letters, digits, "-" and "_".
std::optional<Face> face_for(std::string_view plan_id);

// The face code that the game's character editor accepts, for a plan ID.
std::string face_code(std::string_view plan_id);

const std::vector<Player>& players();
const Player* player_by_nickname(std::string_view nickname);
const Player* player_by_number_id(std::string_view number_id);
const Player* player_by_pid(std::string_view pid);

// A found player for the nicknames that select a fashion-plan failure:
// its pid is the nickname itself.
Player switch_player(std::string_view nickname);

}  // namespace zyphor::demo
