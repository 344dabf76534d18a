/*
 * Checks buildRequest on URLs, headers, body streams and failures, and then CanonicalHeaderKey on
 * its own. Cases that should succeed go through MustBuild, which reports any error as a test
 * failure. Cases that should fail call buildRequest directly so that they can inspect the error.
 */
#include "apiclient/request.h"

#include <gtest/gtest.h>

namespace nw::apiclient {
namespace {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

Request MustBuild(std::string_view base, const RequestMeta& meta) {
  Result<URL> url = URL::Parse(base);
  EXPECT_TRUE(url.has_value()) << base;
  Result<Request> req = buildRequest(*url, meta);
  // EXPECT is used because gtest's ASSERT macros return without a value and so do not compile in a
  // function that returns a Request.
  EXPECT_TRUE(req.has_value()) << (req ? "" : req.error().Text());
  // After a failure the empty Request lets the caller's comparisons run and fail without reading a
  // missing value.
  return req ? *req : Request{};
}

// Resolution joins the path below the base's own path. In "/a/./b/../c/" the "." goes, ".."
// removes b and the trailing slash is dropped, so base "/v1" gives "/v1/a/c". For an absolute URL
// given as the path, only its path and query are used. In the merge case, the number, the boolean
// and the mixed list are skipped, while "é&=" is escaped to %C3%A9%26%3D.
TEST(BuildRequestTest, ResolvesPathAgainstBase) {
  struct Case {
    const char* name;
    const char* base;
    const char* path;
    std::map<std::string, Value> query;
    const char* want;
  } cases[] = {
      {"base without path",
       "https://api.github.com",
       "/repos/o/r/pulls/7",
       {},
       "https://api.github.com/repos/o/r/pulls/7"},
      {"base with path",
       "https://ghe.example.com/api/rest",
       "/repos/o/r/pulls/7",
       {},
       "https://ghe.example.com/api/rest/repos/o/r/pulls/7"},
      {"base with trailing slash",
       "https://ghe.example.com/api/rest/",
       "/graphql",
       {},
       "https://ghe.example.com/api/rest/graphql"},
      {"path with trailing slash and dots",
       "http://127.0.0.1:8080/v1",
       "/a/./b/../c/",
       {},
       "http://127.0.0.1:8080/v1/a/c"},
      {"relative path", "https://h/api/", "repos/x", {}, "https://h/api/repos/x"},
      {"base query dropped, path query kept verbatim",
       "https://h/api?token=1",
       "/s?z=1&a=%2F+b#top",
       {},
       "https://h/api/s?z=1&a=%2F+b#top"},
      {"scheme and host stay the base's",
       "https://h/api",
       "https://evil.example/steal?x=1",
       {},
       "https://h/api/steal?x=1"},
      {"params merged with path query and sorted",
       "https://h",
       "/search?z=9&a=1",
       {{"b", "x y"},
        {"a", Value::Array{"3", "é&="}},
        {"n", 5},
        {"t", true},
        {"mixed", Value::Array{"1", 2}},
        {"empty", Value::Array{}}},
       "https://h/search?a=1&a=3&a=%C3%A9%26%3D&b=x+y&z=9"},
      {"params that all get skipped leave no query", "https://h", "/x", {{"n", 1}}, "https://h/x"},
  };
  for (const Case& c : cases) {
    // The whole URL text is compared, so a stray "?" left behind when every parameter was skipped
    // would also fail.
    RequestMeta meta{.Method = "GET", .Path = c.path, .QueryParams = c.query};
    EXPECT_EQ(MustBuild(c.base, meta).URL, c.want) << c.name;
  }
}

// Content-Type from MediaType comes first, then the Accept values in their given order, then the
// caller's headers. Among those, "X-GitHub-Api-Version" precedes "authorization" because
// upper-case letters sort before lower-case ones in byte order. The names are made canonical only
// as they are added.
TEST(BuildRequestTest, SetsHeadersInOrderWithCanonicalNames) {
  RequestMeta meta{
      .Method = "POST",
      .Path = "/x",
      .Headers = {{"authorization", "Bearer t"},
                  {"content-type", "text/plain"},
                  {"X-GitHub-Api-Version", "2022-11-28"}},
      .MediaType = "application/json",
      .AcceptContentTypes = {"application/vnd.github+json", "application/json"},
  };
  Request req = MustBuild("https://h", meta);
  HeaderList want = {
      {"Content-Type", "application/json"}, {"Accept", "application/vnd.github+json"},
      {"Accept", "application/json"},       {"X-Github-Api-Version", "2022-11-28"},
      {"Authorization", "Bearer t"},        {"Content-Type", "text/plain"},  // adding never replaces
  };
  EXPECT_EQ(req.Header, want);
  EXPECT_EQ(req.Method, "POST");
  EXPECT_EQ(req.Body, nullptr);  // an encoded body is attached later
}

// The header depends on MediaType alone, not on the method or on whether there is a body.
TEST(BuildRequestTest, MediaTypeWithoutBodyStillSetsContentType) {
  Request req = MustBuild("https://h", {.Method = "GET", .Path = "/x", .MediaType = "application/json"});
  EXPECT_EQ(req.Header, (HeaderList{{"Content-Type", "application/json"}}));
}

TEST(BuildRequestTest, AttachesCallerStreamOnlyWhenEncodingIsDisabled) {
  auto stream = NewBytesStream("raw bytes");
  Request req =
      MustBuild("https://h", {.Method = "PUT", .Path = "/x", .BodyContent = Body(stream), .DisableEncoding = true});
  // This compares pointers: the request must share the caller's stream object, not hold a copy of
  // its bytes.
  EXPECT_EQ(req.Body, stream);

  Result<URL> base = URL::Parse("https://h");
  ASSERT_TRUE(base);
  // A Value with encoding disabled must be refused, since nothing would turn it into bytes.
  Result<Request> misuse =
      buildRequest(*base, {.Method = "PUT", .Path = "/x", .BodyContent = Body(Value("text")), .DisableEncoding = true});
  ASSERT_FALSE(misuse);
  EXPECT_EQ(misuse.error().Text(), "a body sent without encoding must be a byte stream");
}

TEST(BuildRequestTest, ReportsUnusablePathsAndMethods) {
  Result<URL> base = URL::Parse("https://h/api");
  ASSERT_TRUE(base);

  Result<Request> badPath = buildRequest(*base, {.Method = "GET", .Path = "http://bad host/x"});
  ASSERT_FALSE(badPath);
  // The cause is checked first because the next comparison dereferences it.
  ASSERT_NE(badPath.error().Cause(), nullptr);
  // Taking the reason from the cause ties this test to the wrapping format but not to the URL
  // parser's wording.
  EXPECT_EQ(badPath.error().Text(),
            "Provided URL path http://bad host/x is not valid: " + badPath.error().Cause()->Text());

  Result<Request> badMethod = buildRequest(*base, {.Method = "GET /x HTTP/1.1\r\n", .Path = "/x"});
  ASSERT_FALSE(badMethod);
  // In the raw string \r\n is four visible characters: %q must print the line break escaped, so
  // the error text stays on one line.
  EXPECT_EQ(badMethod.error().Text(), R"(invalid method "GET /x HTTP/1.1\r\n")");

  EXPECT_EQ(MustBuild("https://h", {.Path = "/x"}).Method, "GET");
}

// "x--y" shows that each hyphen starts a new word, and "a1-b2" that digits pass through unchanged.
// Names with a blank or a colon are not tokens and come back as they were.
TEST(HeaderKeyTest, UpperCasesWordStarts) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"x-github-api-version", "X-Github-Api-Version"},
      {"CONTENT-TYPE", "Content-Type"},
      {"accept", "Accept"},
      {"x--y", "X--Y"},
      {"a1-b2", "A1-B2"},
      {"has space", "has space"},
      {"bad:name", "bad:name"},
  };
  for (const Case& c : cases) EXPECT_EQ(CanonicalHeaderKey(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace nw::apiclient
