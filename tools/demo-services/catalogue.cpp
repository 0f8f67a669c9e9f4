/*
 * Generates the faces and players that the services answer with, drawing every varying value from
 * a Random seeded with a text. Records depend on the order of the draws, so adding, removing or
 * moving one changes the values drawn after it. faces() and players() each build their list on the
 * first call and keep it until the program ends, which is why the player lookups can return plain
 * pointers into it. face_for also makes up faces for IDs outside the list.
 */
#include "catalogue.hpp"

#include <array>

#include <fmt/format.h>

namespace zyphor::demo {
namespace {

// The syllables must start with a lowercase ASCII letter, because name_from capitalises by offset.
// Changing their number changes the generated names.
constexpr std::array<std::string_view, 12> kSyllables{"ka",  "lu", "mi",  "ren", "so",  "ta",
                                                      "vei", "yo", "zan", "qi",  "hua", "lin"};
constexpr std::array<std::string_view, 8> kMessages{"Soft features for the evening festival.",
                                                    "My first try, be kind!",
                                                    "Sharp jaw, calm eyes.",
                                                    "Made for the snow mountain outfit.",
                                                    "Inspired by an old painting.",
                                                    "Freckles and a crooked smile.",
                                                    "",
                                                    "Request from my guild leader."};
constexpr std::array<std::int64_t, 9> kSchools{1, 2, 4, 6, 11, 12, 100, 7, 0};
constexpr std::array<std::string_view, 4> kDevices{"PC", "PS5", "Steam Deck", "Laptop"};

std::string name_from(Random& random) {
  std::string name;
  // Two or three syllables: "lu" and "mi" give "Lumi".
  int parts = 2 + static_cast<int>(random.below(2));
  for (int i = 0; i < parts; ++i) name += kSyllables[random.below(kSyllables.size())];
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

bool is_plan_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

Face make_face(std::string plan_id) {
  // The prefix keeps this sequence apart from the one face_code draws for the same ID. Seeding has
  // to come before the ID is moved away below.
  Random random("face:" + plan_id);
  Face face;
  face.plan_id = std::move(plan_id);
  face.author = name_from(random);
  face.message = std::string(kMessages[random.below(kMessages.size())]);
  face.tag = random.below(4) == 0 ? kTagMakeup : kTagFace;
  face.body_type = static_cast<std::int32_t>(random.below(2));
  // Each figure builds on the one before, so today <= week <= total holds. For example, 1,200
  // today plus 30,000 is 31,200 for the week, plus 700,000 is 731,200 in total, which gives
  // 104,457 likes plus up to 99.
  face.heat_today = random.below(5'000);
  face.heat_week = face.heat_today + random.below(40'000);
  face.heat_total = face.heat_week + random.below(900'000);
  face.like_num = face.heat_total / 7 + random.below(100);
  face.created = 1'700'000'000 + static_cast<std::int64_t>(random.below(50'000'000));
  face.hostnum = 10400 + random.below(12);
  return face;
}

Player make_player(std::string nickname, std::string number_id, std::size_t index) {
  // Only the nickname seeds the draws, so the same nickname gives the same pid whatever the number
  // ID. The index picks the variants below: the form of the server, the school, the empty
  // signature and the oversea tag.
  Random random("player:" + nickname);
  Player player;
  player.pid = random.hex(24);
  player.nickname = std::move(nickname);
  player.number_id = std::move(number_id);
  player.hostnum = 10401 + random.below(6);
  // Half the records carry the server as a number, the others as its text.
  if (index % 2 == 0) {
    player.server_hostnum = player.hostnum;
  } else {
    player.server_hostnum = std::to_string(player.hostnum);
  }
  player.school = kSchools[index % kSchools.size()];
  auto& base = player.base;
  base = nlohmann::ordered_json::object();
  base["nickname"] = player.nickname;
  base["number_id"] = player.number_id;
  base["is_online"] = random.below(2) == 1;
  base["body_type"] = random.below(2);
  // Every third record has an empty signature and makes no draw here, so its later values come
  // from one step earlier in the sequence. The other records can draw the empty message as well.
  base["sign"] = index % 3 == 0 ? "" : std::string(kMessages[random.below(kMessages.size())]);
  base["level"] = 1 + random.below(90);
  base["max_xiuwei_kungfu"] = 10'000 + random.below(2'000'000);
  base["online_time"] = random.below(3'600'000);
  base["create_time"] = 1'650'000'000 + static_cast<std::int64_t>(random.below(90'000'000));
  base["oversea_tag"] = index % 4 == 0 ? "" : (index % 4 == 1 ? "SEA" : "Global");
  base["device_name"] = std::string(kDevices[random.below(kDevices.size())]);
  // Ten padded digits after the prefix make 17 in all: a draw of 5 gives "76561190000000005".
  base["steam_account_id"] = fmt::format("7656119{:010}", random.below(1'000'000'000));
  base["has_disease"] = random.below(5) == 0;
  base["school"] = player.school;
  base["server_hostnum"] = player.server_hostnum;
  return player;
}

std::vector<Player> build_players() {
  // A few easy names to type, then generated ones.
  std::vector<std::pair<std::string, std::string>> people{
      {"Abc", "123456"}, {"Lumi", "42"}, {"Kestrel", "20240101"}, {"星河", "88886666"}};
  Random random("players");
  // Fills up to 30 people with eight-digit number IDs; the three special players below bring the
  // list to 33.
  while (people.size() < 30) {
    people.emplace_back(name_from(random),
                        fmt::format("{}", 10'000'000 + random.below(89'999'999)));
  }
  std::vector<Player> players;
  for (std::size_t i = 0; i < people.size(); ++i) {
    players.push_back(make_player(people[i].first, people[i].second, i));
  }

  // Signatures carry the game's inline formatting, and some players put
  // hostile markup in theirs; the Steam ID comes as text from most players
  // and as a number from some.
  auto& quill = players.emplace_back(make_player("Quill", "31415926", players.size()));
  // Replaces the signature that make_player chose. The reference must not be used after the next
  // emplace_back, which may move the elements.
  quill.base["sign"] =
      "<b>Bold</b> words, <i>slanted</i> ones, <font color=\"#ff6b6b\">red</font> and "
      "<span style=\"color: #4ade80\">green</span><br>and a second line";
  auto& mallory = players.emplace_back(make_player("Mallory", "66666666", players.size()));
  // Each piece of markup sets __signatureRan to its own number, so a test can tell which one ran.
  // The one in the iframe goes through parent, as the frame has a window of its own.
  mallory.base["sign"] =
      "Hello <img src=x onerror=\"window.__signatureRan=1\">"
      "<script>window.__signatureRan=2</script>"
      "<a href=\"javascript:window.__signatureRan=3\">friend</a>"
      "<svg onload=\"window.__signatureRan=4\"></svg>"
      "<iframe srcdoc=\"<script>parent.__signatureRan=5</script>\"></iframe>"
      "<span style=\"background:url(javascript:window.__signatureRan=6)\">!</span>";
  auto& numa = players.emplace_back(make_player("Numa", "17171717", players.size()));
  // This number is above 2^53 and odd, so a reader that stores JSON numbers as doubles cannot hold
  // it exactly.
  numa.base["steam_account_id"] = std::uint64_t{76561198000001233};
  return players;
}

}  // namespace

Random::Random(std::string_view seed) : state_(0xcbf29ce484222325ULL) {
  // Multiplying after each byte makes the order count, so "ab" and "ba" give different states.
  // Reading the bytes as unsigned gives the same state whether or not plain char is signed.
  for (unsigned char c : seed) {
    state_ ^= c;
    state_ *= 0x100000001b3ULL;
  }
}

std::uint64_t Random::next() {
  // The state only advances by a fixed odd step, wrapping at 2^64; the mixing below works on a
  // copy and never feeds back into it.
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string Random::alphanumeric(std::size_t length) {
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out.push_back(kAlphabet[below(kAlphabet.size())]);
  return out;
}

std::string Random::hex(std::size_t length) {
  static constexpr std::string_view kDigits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < length; ++i) out.push_back(kDigits[below(16)]);
  return out;
}

const std::vector<Face>& faces() {
  // A function-local static is initialised once even when several server threads arrive together,
  // and is only read afterwards.
  static const std::vector<Face> catalogue = [] {
    Random random("community");
    std::vector<Face> out;
    for (int i = 0; i < kCommunityFaces; ++i) out.push_back(make_face(random.alphanumeric(16)));
    return out;
  }();
  return catalogue;
}

std::optional<Face> face_for(std::string_view plan_id) {
  // IDs longer than 64 characters have no face either.
  if (plan_id.empty() || plan_id.size() > 64) return std::nullopt;
  for (char c : plan_id) {
    if (!is_plan_char(c)) return std::nullopt;
  }
  for (const auto& face : faces()) {
    if (face.plan_id == plan_id) return face;
  }
  // make_face depends on the ID alone, so a made-up face is the same on each request without being
  // stored.
  return make_face(std::string(plan_id));
}

std::string face_code(std::string_view plan_id) {
  Random random("code:" + std::string(plan_id));
  return "VXF1" + random.alphanumeric(180);
}

const std::vector<Player>& players() {
  static const std::vector<Player> catalogue = build_players();
  return catalogue;
}

// Compares exactly, case included, and returns the first match or null. The pointer belongs to the
// static list, so callers must not free it.
const Player* player_by_nickname(std::string_view nickname) {
  for (const auto& player : players()) {
    if (player.nickname == nickname) return &player;
  }
  return nullptr;
}

const Player* player_by_number_id(std::string_view number_id) {
  for (const auto& player : players()) {
    if (player.number_id == number_id) return &player;
  }
  return nullptr;
}

const Player* player_by_pid(std::string_view pid) {
  for (const auto& player : players()) {
    if (player.pid == pid) return &player;
  }
  return nullptr;
}

Player switch_player(std::string_view nickname) {
  // Index 3 fixes the variants: the server as text, an empty signature and the tag "Global". The
  // player is not added to players(), so player_by_pid does not find it through this call.
  Player player = make_player(std::string(nickname), "99990000", 3);
  player.pid = std::string(nickname);
  return player;
}

}  // namespace zyphor::demo
