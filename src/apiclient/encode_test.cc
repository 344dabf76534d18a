/*
 * Checks the encoders byte for byte, calling jsonEncoder and xWwwFormUrlEncoder directly and then
 * reaching them through encodeReqBody's media-type lookup. Failures are compared by full error
 * text, so rewording an error breaks a case just as a changed byte does. A failed ASSERT ends its
 * test at that case, while a failed EXPECT lets the later cases run.
 */
#include "apiclient/encode.h"

#include <gtest/gtest.h>

namespace nw::apiclient {
namespace {

// The integer -9007199254740993 is one beyond 2^53 in magnitude, which a double cannot hold, so it
// passes only if integers keep full 64-bit precision. The byte 0xff is invalid UTF-8 and must
// become the replacement character, not an error.
TEST(JsonEncoderTest, WritesCompactSortedHtmlSafeJsonWithOneLineFeed) {
  struct Case {
    const char* name;
    Value body;
    const char* want;
  } cases[] = {
      {"review comment keys sorted",
       Value::Object{{"body", "text"}, {"path", "a.go"}, {"commit_id", "abc"}, {"line", 7}},
       "{\"body\":\"text\",\"commit_id\":\"abc\",\"line\":7,\"path\":\"a.go\"}\n"},
      {"html comment marker escaped", Value::Object{{"body", "<!-- uid: 1 --> & co"}},
       "{\"body\":\"\\u003c!-- uid: 1 --\\u003e \\u0026 co\"}\n"},
      {"separators, controls, quotes and invalid bytes", Value("\xe2\x80\xa8|\xe2\x80\xa9|\"\\|\n\r\t\x01|\xff"),
       "\"\\u2028|\\u2029|\\\"\\\\|\\n\\r\\t\\u0001|\\ufffd\"\n"},
      {"nesting and scalars",
       Value::Object{{"z", Value::Array{1, true, false, Value(), Value::Object{}}},
                     {"a", Value::Array{}},
                     {"n", int64_t{-9007199254740993}}},
       "{\"a\":[],\"n\":-9007199254740993,\"z\":[1,true,false,null,{}]}\n"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = jsonEncoder(c.body);
    ASSERT_TRUE(got) << c.name;
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

TEST(FormEncoderTest, EncodesTextMapsAndRejectsEverythingElse) {
  // The é is two UTF-8 bytes and gives %C3%A9, the blank becomes +, and an empty text still writes
  // "c=".
  Result<std::string> got = xWwwFormUrlEncoder(Value::Object{{"b", "x y&z"}, {"a", "é"}, {"c", ""}});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, "a=%C3%A9&b=x+y%26z&c=");
  // The fallback "?" tells a failed call apart from the valid empty result.
  EXPECT_EQ(xWwwFormUrlEncoder(Value::Object{}).value_or("?"), "");

  const char* kNotAMap = "serviceapi: xWwwFormUrlEncode: value to encode must be map from string to string";
  // One list member rejects the whole object even though "a" is a text.
  for (const Value& bad : {Value(Value::Object{{"a", "1"}, {"list", Value::Array{"x"}}}), Value("a=1"), Value()}) {
    Result<std::string> r = xWwwFormUrlEncoder(bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), kNotAMap);
  }
}

// The lookup neither folds case nor normalizes blanks: "application/json; charset=utf-8" is found,
// but the same text without the blank is not.
TEST(EncodeReqBodyTest, SelectsEncoderByExactMediaType) {
  struct Case {
    const char* mediaType;
    Body body;
    const char* want;     // encoded bytes, or
    const char* wantErr;  // the error
  } cases[] = {
      {"application/json", Value::Object{{"a", 1}}, "{\"a\":1}\n", nullptr},
      {"application/json; charset=utf-8", Value::Object{{"a", 1}}, "{\"a\":1}\n", nullptr},
      {"application/x-www-form-urlencoded", Value::Object{{"a", "1"}}, "a=1", nullptr},
      {"", Value::Object{}, nullptr, "Encoder not found for media type "},
      {"application/json;charset=utf-8", Value::Object{}, nullptr,
       "Encoder not found for media type application/json;charset=utf-8"},
      {"Application/JSON", Value::Object{}, nullptr, "Encoder not found for media type Application/JSON"},
      {"application/x-www-form-urlencoded", Value::Object{{"a", Value::Array{"1"}}}, nullptr,
       "Error encoding data for request: serviceapi: xWwwFormUrlEncode: value to encode must be map from "
       "string to string"},
      {"application/json", Body(NewBytesStream("{}")), nullptr,
       "Error encoding data for request: a byte stream cannot be encoded; send it with encoding disabled"},
  };
  for (const Case& c : cases) {
    Result<std::string> got = encodeReqBody(c.body, c.mediaType);
    if (c.wantErr != nullptr) {
      ASSERT_FALSE(got) << c.mediaType;
      EXPECT_EQ(got.error().Text(), c.wantErr) << c.mediaType;
    } else {
      // The streamed message is evaluated only when the assertion fails, so error() is not called
      // on a success.
      ASSERT_TRUE(got) << c.mediaType << ": " << got.error().Text();
      EXPECT_EQ(*got, c.want) << c.mediaType;
    }
  }
}

}  // namespace
}  // namespace nw::apiclient
