#pragma once

// Finding a player by nickname or number ID. The player service speaks
// MessagePack: one people search decides whether the player exists, and a
// fashion plan request adds the picture of the player's current look when
// it can (its failure never fails the lookup).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/config.hpp"
#include "core/app_error.hpp"
#include "core/codec.hpp"

namespace zyphor::api::player {

inline constexpr std::string_view kByNumberIdPath = "/flk/find_people/by_number_id";
inline constexpr std::string_view kByNicknamePath = "/flk/find_people/by_nickname";
inline constexpr std::string_view kFashionPlanPath = "/flk/fashion_service/get_fashion_plan";
// The server every number-ID search is sent to.
inline constexpr std::uint32_t kSearchHostnum = 10401;

enum class QueryKind { NumberId, Nickname };

// A number ID when every character is numeric (Unicode Nd, Nl or No); the
// empty query counts as one. Anything else is a nickname.
QueryKind classify_query(std::string_view query);

std::string nickname_payload(std::string_view nickname, std::string_view uid);
std::string number_id_payload(std::string_view number_id, std::string_view uid);
std::string fashion_payload(std::string_view uid, std::string_view pid, std::uint32_t hostnum);

// The player's server from the record's "server_hostnum": an unsigned
// integer, or its decimal text with an optional "+", cut to its low 32 bits;
// anything else is 0.
std::uint32_t server_number(const OrderedJson& value);

// The school's name for the record's "school" code; "Unknown" for any other.
std::string_view school_name(const OrderedJson& record);

// A numeric "steam_account_id" of the record becomes its decimal text. Steam
// IDs are 17-digit numbers above 2^53: the page reads JSON numbers as doubles,
// which would change the last digits and link another account.
void steam_id_as_text(OrderedJson& record);

// The player record of the search answer, with "school_name" and "shot_img"
// added when it is an object.
Result<OrderedJson> lookup_player(const ServiceConfig& config, std::string_view query);

}  // namespace zyphor::api::player
