#include "base/error.h"

#include <gtest/gtest.h>

#include "base/format.h"

namespace nw {
namespace {

TEST(ErrorTest, WrapJoinsTextsAndKeepsIdentity) {
  Error root("connection refused");
  Error mid = Error::Wrap("Get \"http://x\"", root);
  Error top = Errorf("lookup failed: %w", mid);
  EXPECT_EQ(mid.Text(), "Get \"http://x\": connection refused");
  EXPECT_EQ(top.Text(), "lookup failed: Get \"http://x\": connection refused");
  EXPECT_TRUE(Is(top, root));
  EXPECT_TRUE(Is(top, mid));
  EXPECT_FALSE(Is(root, top));
}

TEST(ErrorTest, SameTextIsNotSameIdentity) {
  Error a("boom");
  Error b("boom");
  Error copy = a;  // NOLINT(performance-unnecessary-copy-initialization): copies are what is tested
  EXPECT_FALSE(Is(a, b));
  EXPECT_TRUE(Is(copy, a));
  // %v copies the text only; it does not wrap.
  Error formatted = Errorf("x: %v", a);
  EXPECT_EQ(formatted.Text(), "x: boom");
  EXPECT_FALSE(Is(formatted, a));
}

}  // namespace
}  // namespace nw
