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

struct NoteDetail final : ErrorDetail {
  std::string note;
  explicit NoteDetail(std::string n) : note(std::move(n)) {}
};

TEST(ErrorTest, CodeAndDetailTravelWithWrapsAndTheNearestWins) {
  Error root("refused");
  EXPECT_EQ(root.Code(), 0);
  EXPECT_EQ(root.Detail(), nullptr);

  Error coded = Error::WithCode(root, 404, std::make_shared<NoteDetail>("inner"));
  EXPECT_EQ(coded.Text(), "refused");  // the text stays as it was
  EXPECT_TRUE(Is(coded, root));
  EXPECT_EQ(coded.Code(), 404);

  Error wrapped = Errorf("listing: %w", Error::Wrap("page 2", coded));
  EXPECT_EQ(wrapped.Text(), "listing: page 2: refused");
  EXPECT_EQ(wrapped.Code(), 404);
  ASSERT_NE(dynamic_cast<const NoteDetail*>(wrapped.Detail()), nullptr);
  EXPECT_EQ(dynamic_cast<const NoteDetail*>(wrapped.Detail())->note, "inner");

  // A code given further out hides the inner one; a copy of the text does not carry it.
  Error outer = Error::WithCode(wrapped, 422);
  EXPECT_EQ(outer.Code(), 422);
  EXPECT_EQ(dynamic_cast<const NoteDetail*>(outer.Detail())->note, "inner");
  EXPECT_EQ(Errorf("x: %v", coded).Code(), 0);
}

}  // namespace
}  // namespace nw
