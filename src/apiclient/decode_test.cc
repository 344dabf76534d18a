/*
 * Checks how Content-Type values are parsed and how the JSON and plain-text decoders fill or
 * refuse a receiver. The media-type tests run tables of inputs through ParseMediaType. The decoder
 * tests call the decoders directly, so the registry lookup and the redaction in decodeResp play no
 * part. Error texts worded in decode.cc are compared exactly, while for the JSON reader's own
 * errors it is enough that they occur or differ from those.
 */
#include "apiclient/decode.h"

#include <gtest/gtest.h>

#include "apiclient/test_records.h"

namespace nw::apiclient {
namespace {

using testing::Thing;

// The second row shows which parts are folded: the type and the parameter name become lower case,
// while the value UTF-8 keeps its case. In the fourth, the backslash escape is undone, so q holds
// a"b.
TEST(MediaTypeTest, AcceptsTypesWithParameters) {
  struct Case {
    const char* in;
    const char* type;
    std::map<std::string, std::string> params;
  } cases[] = {
      {"application/json", "application/json", {}},
      {" Application/JSON ; Charset=UTF-8", "application/json", {{"charset", "UTF-8"}}},
      {"text/plain;", "text/plain", {}},
      {"text/html; charset=\"utf-8\"; q=\"a\\\"b\"", "text/html", {{"charset", "utf-8"}, {"q", "a\"b"}}},
      {"multipart/form-data; boundary=abc", "multipart/form-data", {{"boundary", "abc"}}},
      {"json", "json", {}},
  };
  for (const Case& c : cases) {
    Result<MediaType> got = ParseMediaType(c.in);
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // good result.
    ASSERT_TRUE(got) << c.in << ": " << got.error().Text();
    EXPECT_EQ(got->type, c.type) << c.in;
    EXPECT_EQ(got->params, c.params) << c.in;
  }
}

// For "charset=utf-8 junk" the value token ends at the blank, and the loop then finds "junk" where
// a semicolon must stand. A=2 is lower-cased before it is inserted, so it collides with a=1 and
// the error names "a".
TEST(MediaTypeTest, RejectsMalformedValues) {
  struct Case {
    const char* in;
    const char* wantErr;
  } cases[] = {
      {"", "no media type"},
      {"  ; charset=utf-8", "no media type"},
      {"application/", "expected token after slash"},
      {"application json", "expected slash after first token"},
      {"a/b/c", "unexpected content after media subtype"},
      {"text/plain; charset", "invalid media parameter"},
      {"text/plain; =utf-8", "invalid media parameter"},
      {"text/plain; charset=\"utf-8", "invalid media parameter"},
      {"text/plain; charset=utf-8 junk", "invalid media parameter"},
      {"text/plain; a=1; A=2", "duplicate parameter name \"a\""},
  };
  for (const Case& c : cases) {
    Result<MediaType> got = ParseMediaType(c.in);
    ASSERT_FALSE(got) << c.in;
    EXPECT_EQ(got.error().Text(), c.wantErr) << c.in;
  }
}

TEST(JsonDecoderTest, DecodesTheFirstValueOnly) {
  // The preset values tell stored members from untouched ones: ID goes from 9 to 1, while Name has
  // no JSON member and stays.
  Thing t{.ID = 9, .Name = "kept"};
  ASSERT_TRUE(jsonDecoder(R"({"id": 1, "tags": ["a"], "unknown": {"x": [1]}} trailing {"id": 2})", Receiver::Into(t)));
  EXPECT_EQ(t, (Thing{.ID = 1, .Name = "kept", .Tags = {"a"}}));
}

TEST(JsonDecoderTest, ReportsEmptyOrTruncatedBodies) {
  for (const char* body : {"", "   ", R"({"id": 1, "name": "tru)"}) {
    Thing t;
    EXPECT_FALSE(jsonDecoder(body, Receiver::Into(t))) << "body: " << body;
  }
}

TEST(JsonDecoderTest, FillsTextReceiversAndRefusesAnAbsentOne) {
  std::string s;
  ASSERT_TRUE(jsonDecoder(R"("a\nb")", Receiver::Text(s)));
  EXPECT_EQ(s, "a\nb");

  Status none = jsonDecoder(R"({"id": 1})", Receiver::None());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "no receiver for the JSON body");
  Status malformed = jsonDecoder("{", Receiver::None());
  ASSERT_FALSE(malformed);
  EXPECT_NE(malformed.error().Text(), "no receiver for the JSON body");
}

TEST(PlainTextDecoderTest, StoresTheBodyInTextReceiversOnly) {
  std::string viaText;
  // Starts non-empty to prove that an empty body overwrites the old text.
  std::string viaInto = "old";
  ASSERT_TRUE(plainTextDecoder("line 1\nline 2", Receiver::Text(viaText)));
  ASSERT_TRUE(plainTextDecoder("", Receiver::Into(viaInto)));
  EXPECT_EQ(viaText, "line 1\nline 2");
  EXPECT_EQ(viaInto, "");

  Thing t;
  for (const Receiver& r : {Receiver::Into(t), Receiver::None()}) {
    Status st = plainTextDecoder("x", r);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Text(), "The result argument must be a pointer to an interface");
  }
}

}  // namespace
}  // namespace nw::apiclient
