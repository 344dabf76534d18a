/*
 * Checks path joining and query encoding and decoding on fixed inputs, without parsing a URL.
 */
#include "apiclient/url.h"

#include <gtest/gtest.h>

namespace nw::apiclient {
namespace {

// Surplus ".." elements stop at the root: "/a" with "../../../c" gives "/c". Escapes stay
// undecoded, so "%2F" does not split an element.
TEST(JoinPathsTest, JoinsAndCleans) {
  struct Case {
    const char* a;
    const char* b;
    const char* want;
  } cases[] = {
      {"/api/rest", "/repos/o/r/pulls/7", "/api/rest/repos/o/r/pulls/7"},
      {"/api/rest/", "/graphql", "/api/rest/graphql"},
      {"/", "/repos/o/r", "/repos/o/r"},
      {"", "repos/o/r", "/repos/o/r"},
      {"/a//b///", "c//d/", "/a/b/c/d"},
      {"/a/./b", "./c/.", "/a/b/c"},
      {"/a/b", "../c", "/a/c"},
      {"/a", "../../../c", "/c"},
      {"/", "", "/"},
      {"", "", ""},
      {"/api", "%2F/x%20y", "/api/%2F/x%20y"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JoinPaths(c.a, c.b), c.want) << "JoinPaths(\"" << c.a << "\", \"" << c.b << "\")";
  }
}

// Names sort by byte, so "B" precedes "a", while the values 2 and 1 keep their order.
TEST(QueryEncodingTest, EscapesAndSortsNames) {
  EXPECT_EQ(QueryEscape("a b+c/é~-_.*"), "a+b%2Bc%2F%C3%A9~-_.%2A");
  EXPECT_EQ(EncodeQuery({{"z", {"1"}}, {"a", {"2", "1"}}, {"B", {"x y"}}}), "B=x+y&a=2&a=1&z=1");
  EXPECT_EQ(EncodeQuery({}), "");
}

TEST(QueryEncodingTest, ParsesRawQueries) {
  // The "%zz" pair is dropped whole, and "%41" decodes to the name "A".
  QueryValues got = ParseQuery("q=a+b%21&q=2&flag&&bad=%zz&%41=x");
  QueryValues want = {{"q", {"a b!", "2"}}, {"flag", {""}}, {"A", {"x"}}};
  EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace nw::apiclient
