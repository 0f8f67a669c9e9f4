/*
 * Checks the text rules for face identifiers: which strings count as art codes, how a file ID is
 * extracted from marked or bare text, and how that ID is escaped for use in a URL path. These are
 * tables of inputs with their expected results. The last test reads its cases from a JSON fixture
 * and checks either the face code found in an answer or the reason that none was found.
 */
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "api/face.hpp"
#include "modules/face.hpp"

namespace zyphor::modules::face {
namespace {

TEST(FaceId, AnArtCodeIsTheUntrimmedArgumentBeginningWithArt) {
  // The comparison is on the exact first three characters: case counts and nothing is trimmed, so
  // a leading space or ideographic space makes the answer false.
  const std::pair<std::string, bool> cases[] = {
      {"ARTabc", true},  {"ART", true},
      {"ARTabc ", true}, {"ARTIGMoUrmF2mnTontBamt", true},
      {"artabc", false}, {" ARTabc", false},
      {"AR", false},     {"", false},
      {"ArTabc", false}, {"\u3000ARTabc", false},
  };
  for (const auto& [id, art] : cases) EXPECT_EQ(is_art_code(id), art) << '"' << id << '"';
}

TEST(FaceId, FaceFileIdRules) {
  // After "face_url:" the ID ends before a second marker, so "face_url:abc face_url:def" gives
  // "abc". Without that marker, the part after the last underscore counts: "x kelvar_facedata_a_b"
  // gives "b". Text with neither marker is only trimmed, and inner spaces stay.
  const std::pair<std::string, std::string> cases[] = {
      {"  face_url: abc123  ", "abc123"},
      {"face_url: 1a2b3c\n", "1a2b3c"},
      {"face_url:abc face_url:def", "abc"},
      {"prefix face_url:1a2b face_url:9z", "1a2b"},
      {"face_url:", ""},
      {"kelvar_facedata_9f8e7d", "9f8e7d"},
      {"kelvar_facedata_77aa", "77aa"},
      {"x kelvar_facedata_a_b", "b"},
      {"kelvar_facedata_", ""},
      {"kelvar_facedata_ \t", ""},
      // Both markers: the "face_url:" rule wins.
      {"kelvar_facedata_x face_url: y_z", "y_z"},
      {"  9f8e7d  ", "9f8e7d"},
      {" ARTabc", "ARTabc"},
      {"artabc", "artabc"},
      {"AR", "AR"},
      {"", ""},
      // Unicode white space is trimmed: ideographic space, no-break space,
      // em space, line separator; a zero-width space is not white space.
      {"\u3000\u00a0abc\u2003\u2028", "abc"},
      {"face_url:\u3000abc\u00a0", "abc"},
      {"\u200babc", "\u200babc"},
      {"a b", "a b"},
  };
  for (const auto& [text, id] : cases) EXPECT_EQ(face_file_id(text), id) << '"' << text << '"';
}

TEST(FaceId, AFaceFileIdIsOnePathSegment) {
  // Characters that would end or split the segment are percent-encoded byte by byte, so "é"
  // becomes two escapes. The names "." and ".." have a special meaning in a path and are escaped
  // whole, while "..." is an ordinary name.
  const std::pair<std::string, std::string> cases[] = {
      {"9f8e7d", "9f8e7d"},   {"a-b_c.d~e", "a-b_c.d~e"}, {"a b", "a%20b"}, {"a/b", "a%2Fb"},
      {"a?b#c", "a%3Fb%23c"}, {"50%", "50%25"},           {"..", "%2E%2E"}, {".", "%2E"},
      {"...", "..."},         {"\u00e9", "%C3%A9"},       {"", ""},
  };
  for (const auto& [id, path] : cases) EXPECT_EQ(api::face::url_path_text(id), path) << id;
}

// The cases the pages check too (tests/fixtures/face_codes.json): a listed
// face's plan read by the rule fetch_plan_and_copy shares with them.
TEST(FaceCode, AListedFacesPlanIsReadAsThePagesReadIt) {
  std::ifstream in(std::string(ZYPHOR_SOURCE_DIR) + "/tests/fixtures/face_codes.json");
  ASSERT_TRUE(in) << "tests/fixtures/face_codes.json cannot be read";
  const Json fixture = Json::parse(in);
  // An emptied or shortened fixture would let the loop below pass while checking next to nothing.
  ASSERT_GT(fixture["cases"].size(), 10u);
  for (const auto& item : fixture["cases"]) {
    const std::string name = item["name"];
    const Json& expected = item["listed"];
    const auto code = face_code_of(OrderedJson(item["answer"]));
    if (expected.contains("code")) {
      EXPECT_EQ(code.value_or("<no code>"), expected["code"].get<std::string>()) << name;
      continue;
    }
    // An expected that holds a code has no error to read, so the case must end here before
    // code.error() is used.
    if (code) {
      ADD_FAILURE() << name << ": read the code " << *code;
      continue;
    }
    using enum MissingFaceCode::Reason;
    // The order matters: a case marked "notJson" need not have a "missing" key, and looking up an
    // absent key in a const Json is not allowed.
    const MissingFaceCode::Reason reason = expected.contains("notJson")         ? ViewDataNotJson
                                           : expected["missing"] == "view_data" ? NoViewData
                                                                                : NoFaceData;
    EXPECT_EQ(code.error().reason, reason) << name;
  }
}

}  // namespace
}  // namespace zyphor::modules::face
