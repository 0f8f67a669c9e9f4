/*
 * Turns a search text into one player record by talking MessagePack to the player service. The
 * text's characters choose between the two search paths; the answer is decoded, converted to JSON
 * and searched for its base object. The id and server number in that answer feed a second request
 * over the same client for the picture of the current look, and a failure of that step ends in a
 * null field. The record is then copied out of the answer and given its extra fields.
 */
#include "api/player.hpp"

#include <limits>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "api/http.hpp"
#include "api/wire.hpp"
#include "core/files.hpp"
#include "core/logging.hpp"

namespace zyphor::api::player {
namespace {

constexpr logging::Log log{"Zyphor_lib::api::player"};

// The decoder's own words go to the log line; the player reads what failed.
constexpr std::string_view kNotASearchResult =
    "the player service answered with something that is not a player search result (the details "
    "are in the log)";

bool is_numeric(UChar32 c) {
  switch (u_charType(c)) {
    case U_DECIMAL_DIGIT_NUMBER:
    case U_LETTER_NUMBER:
    case U_OTHER_NUMBER:
      return true;
    default:
      return false;
  }
}

bool is_integer(const OrderedJson& value) {
  return value.is_number_integer() || value.is_number_unsigned();
}

// Accepts digits with one optional leading plus; an empty text, a lone plus, a foreign character
// or a value beyond 64 bits gives nullopt. The limit is tested before multiplying: at
// 1844674407370955161 a further 5 still fits, while a 6 lowers the bound to 1844674407370955160
// and is refused.
std::optional<std::uint64_t> parse_unsigned_decimal(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr auto max = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (max - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

http::Request player_request(const Endpoint& endpoint, std::string_view path,
                             const std::string& uid, std::string payload) {
  return http::Request{
      .method = "POST",
      .url = endpoint.base_url() + std::string(path),
      .headers = {{"Content-Type", "application/octet-stream"}, {"h72-ms-uid", uid}},
      .body = std::move(payload),
      .carries_credential = true,
  };
}

// The picture of the player's current look, or null when any step fails.
OrderedJson fetch_shot_img(http::Client& client, const Endpoint& endpoint,
                           const ServiceConfig& config, std::string_view pid,
                           std::uint32_t hostnum) {
  auto response = client.send(player_request(endpoint, kFashionPlanPath, config.player_uid,
                                             fashion_payload(config.player_uid, pid, hostnum)));
  // A request that failed at the Send stage is settled first, because the next step takes the
  // status from the error when there is no response.
  if (!response && response.error().stage == http::Failure::Stage::Send) {
    log.warn("Fashion plan request failed: {}", response.error().text);
    return nullptr;
  }
  // The status is known before the body is; a refusal is reported as such
  // even when its body broke off.
  const long status = response ? response->status : response.error().status;
  if (status < 200 || status > 299) {
    log.warn("Fashion plan returned status {}", status);
    return nullptr;
  }
  if (!response) {
    log.warn("Failed to read fashion response body: {}", response.error().text);
    return nullptr;
  }
  auto answer = wire::decode_msgpack(response->body);
  if (!answer) {
    log.warn("Failed to decode fashion msgpack: {}", answer.error());
    return nullptr;
  }
  // A picture is taken only from an answer with code zero, a result map and a text shot_img. The
  // shape is checked step by step, since find gives null for a missing key.
  const auto* code = answer->find("code");
  if (code == nullptr || !code->is_integer_zero()) return nullptr;
  const auto* result = answer->find("result");
  if (result == nullptr || result->type != wire::MsgpackValue::Type::Map) return nullptr;
  const auto* shot = result->find("shot_img");
  // The tree holds raw bytes and this path does not go through to_json, so the UTF-8 test is made
  // here before the text enters JSON.
  if (shot == nullptr || shot->type != wire::MsgpackValue::Type::Text ||
      !files::is_valid_utf8(shot->bytes)) {
    return nullptr;
  }
  return shot->bytes;
}

}  // namespace

// Walks code points and not bytes, so one multi-byte digit counts as one character. The first one
// that is not numeric decides: "12a" stops at the a and is a nickname.
QueryKind classify_query(std::string_view query) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(query.data());
  const auto length = static_cast<std::int32_t>(query.size());
  std::int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    // U8_NEXT moves i past the character and sets c below zero for ill-formed UTF-8, which
    // therefore also makes a nickname.
    U8_NEXT(bytes, i, length, c);
    if (c < 0 || !is_numeric(c)) return QueryKind::Nickname;
  }
  return QueryKind::NumberId;
}

// The count given to map must equal the number of key and value pairs written after it; a new
// field needs the count raised too.
std::string nickname_payload(std::string_view nickname, std::string_view uid) {
  wire::MsgpackWriter writer;
  writer.map(2);
  writer.text("nickname");
  writer.text(nickname);
  writer.text("uid");
  writer.text(uid);
  return writer.take();
}

std::string number_id_payload(std::string_view number_id, std::string_view uid) {
  wire::MsgpackWriter writer;
  writer.map(3);
  writer.text("number_id");
  writer.text(number_id);
  writer.text("uid");
  writer.text(uid);
  writer.text("hostnum");
  writer.unsigned_integer(kSearchHostnum);
  return writer.take();
}

std::string fashion_payload(std::string_view uid, std::string_view pid, std::uint32_t hostnum) {
  wire::MsgpackWriter writer;
  writer.map(3);
  writer.text("uid");
  writer.text(uid);
  writer.text("pid");
  writer.text(pid);
  writer.text("hostnum");
  writer.unsigned_integer(hostnum);
  return writer.take();
}

// Negative integers give 0, and so does the text "-5", as the parser takes no minus. 4294967297 is
// 2^32 + 1 and is cut to 1.
std::uint32_t server_number(const OrderedJson& value) {
  if (value.is_number_unsigned()) return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  if (value.is_number_integer()) {
    auto number = value.get<std::int64_t>();
    return number < 0 ? 0 : static_cast<std::uint32_t>(number);
  }
  if (value.is_string()) {
    auto number = parse_unsigned_decimal(value.get_ref<const std::string&>());
    return number ? static_cast<std::uint32_t>(*number) : 0;
  }
  return 0;
}

std::string_view school_name(const OrderedJson& record) {
  std::int64_t code = 0;
  if (record.is_object()) {
    auto school = record.find("school");
    if (school != record.end()) {
      if (school->is_number_integer()) {
        code = school->get<std::int64_t>();
      } else if (school->is_number_unsigned() &&
                 school->get<std::uint64_t>() <=
                     static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        code = static_cast<std::int64_t>(school->get<std::uint64_t>());
      }
    }
  }
  switch (code) {
    case 1:
      return "Well of Heaven";
    case 2:
      return "Masked Troupe";
    case 4:
      return "Silver Needle";
    case 6:
      return "Midnight Blades";
    case 11:
      return "Nine Mortal Ways";
    case 12:
      return "Velvet Shade";
    case 100:
      return "Sectless";
    default:
      return "Unknown";
  }
}

void steam_id_as_text(OrderedJson& record) {
  if (!record.is_object()) return;
  auto steam = record.find("steam_account_id");
  if (steam == record.end()) return;
  // Unsigned is tested first, so that a value above the signed range is never read through int64.
  if (steam->is_number_unsigned()) {
    *steam = std::to_string(steam->get<std::uint64_t>());
  } else if (steam->is_number_integer()) {
    *steam = std::to_string(steam->get<std::int64_t>());
  }
}

// Only the search can fail the lookup, not the picture request. A missing endpoint and transport
// failures become network errors; an undecodable answer and a player who is not found become
// general errors.
Result<OrderedJson> lookup_player(const ServiceConfig& config, std::string_view query) {
  auto endpoint = endpoint_of(config, Service::Player);
  if (!endpoint) {
    log.error("Player lookup request failed for query '{}': {}", query, endpoint.error());
    return std::unexpected(AppError::network(endpoint.error()));
  }

  // One client for both requests of a lookup.
  http::Client client(config.limits);
  const bool by_number = classify_query(query) == QueryKind::NumberId;
  auto response = client.send(
      player_request(*endpoint, by_number ? kByNumberIdPath : kByNicknamePath, config.player_uid,
                     by_number ? number_id_payload(query, config.player_uid)
                               : nickname_payload(query, config.player_uid)));
  if (!response && response.error().stage == http::Failure::Stage::Send) {
    log.error("Player lookup request failed for query '{}': {}", query, response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }
  if (!response) {
    log.error("Failed to read player lookup response bytes: {}", response.error().text);
    return std::unexpected(AppError::network(response.error().text));
  }

  auto decoded = wire::decode_msgpack(response->body);
  auto answer = decoded ? wire::to_json(*decoded)
                        : std::expected<OrderedJson, std::string>(std::unexpect, decoded.error());
  if (!answer) {
    log.error("Failed to decode player msgpack response: {}", answer.error());
    return std::unexpected(AppError::general(std::string(kNotASearchResult)));
  }

  // Both pointers lead into answer, which must stay alive and unchanged while they are used. base
  // is set only after result, so a non-null base also means a non-null result.
  const OrderedJson* result = nullptr;
  const OrderedJson* base = nullptr;
  if (answer->is_object()) {
    auto code = answer->find("code");
    auto found_result = answer->find("result");
    if (code != answer->end() && is_integer(*code) && *code == 0 && found_result != answer->end() &&
        found_result->is_object()) {
      result = &*found_result;
      auto found_base = result->find("base");
      if (found_base != result->end() && !found_base->is_null()) base = &*found_base;
    }
  }
  if (base == nullptr) {
    log.warn("Player not found for query '{}'", query);
    return std::unexpected(AppError::general("Player not found"));
  }

  // A missing id or server does not stop the lookup: the picture request then goes out with an
  // empty pid or with hostnum 0.
  auto id = result->find("id");
  const std::string pid = id != result->end() && id->is_string() ? id->get<std::string>() : "";
  std::uint32_t hostnum = 0;
  if (base->is_object()) {
    auto server = base->find("server_hostnum");
    if (server != base->end()) hostnum = server_number(*server);
  }
  OrderedJson shot_img = fetch_shot_img(client, *endpoint, config, pid, hostnum);

  // A copy, because base points to a const part of the answer. A base that is not an object is
  // returned as it is, without the added fields.
  OrderedJson record = *base;
  if (record.is_object()) {
    record["school_name"] = std::string(school_name(record));
    record["shot_img"] = std::move(shot_img);
    steam_id_as_text(record);
  }
  return record;
}

}  // namespace zyphor::api::player
