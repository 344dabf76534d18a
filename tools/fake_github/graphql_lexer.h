#pragma once
// The tokens of a GraphQL document: punctuators, names, numbers and strings
// (block strings already reduced to their value); white space, commas,
// comments and byte order marks are skipped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fake_github/graphql_reader.h"

namespace nw::fake_github {

enum class GqlTok { kEnd, kPunct, kName, kInt, kFloat, kString };

struct GqlToken {
  GqlTok kind = GqlTok::kEnd;
  std::string text;  // punctuator, name, number as written, or decoded string
  GqlLocation loc;
};

// Splits a document into tokens; `src` must outlive the lexer.
class GqlLexer {
 public:
  explicit GqlLexer(std::string_view src);

  // The next token, kEnd at the end; an error for a character or string
  // that GraphQL does not allow.
  GqlResult<GqlToken> Next();

 private:
  void NewLine(size_t next);
  void SkipIgnored();
  GqlError ErrorAt(std::string_view what, GqlLocation loc) const;
  GqlResult<GqlToken> Number(GqlLocation loc);
  GqlResult<GqlToken> String(GqlLocation loc);
  GqlResult<GqlToken> BlockString(GqlLocation loc);
  std::optional<uint32_t> Hex4();

  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace nw::fake_github
