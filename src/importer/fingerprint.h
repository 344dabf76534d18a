#pragma once
// A finding's identity across runs (its UID). It must not change when lines
// above the finding are added or removed, so it never holds the line number
// when something better is known: the tool's own fingerprints, else the text
// of the flagged line as it stands in the repository's checkout.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::importer {

// What identifies one result.
struct IdentityParts {
  std::string tool;
  std::string ruleId;
  std::string path;  // relative to the repository's root
  int64_t line = 0;
  std::map<std::string, std::string> fingerprints;
  std::map<std::string, std::string> partialFingerprints;
  // The flagged line's text: from the checkout, else the result's snippet.
  std::optional<std::string> lineText;
};

// "<rule>:<path>:<16 hex digits>", the digits a 64-bit FNV-1a hash of the
// tool, rule and path and of the first of: the fingerprints, the partial
// fingerprints, the line's text without blanks at either end, the line
// number. Equal parts give equal UIDs on every machine.
std::string FindingUID(const IdentityParts& parts);

// One result with a file and line, before it has its UID.
struct LocatedResult {
  IdentityParts parts;    // lineText: the result's snippet, if any (the checkout's line replaces it)
  uint64_t textHash = 0;  // TextHash of what the result says, the last thing to tell two apart by
};

// A 64-bit hash of `text`, the same on every machine.
uint64_t TextHash(std::string_view text);

// How many non-blank lines above and below a flagged line are looked at, one
// pair at a time, to tell apart results whose identities are equal.
inline constexpr int kContextLines = 3;

// The UIDs of `results`, in their order. Each result's identity takes the
// flagged line's text from the checkout at `checkoutRoot` when it can be
// read (else the snippet). A result whose FindingUID no other result shares
// gets exactly that. Results that share one are told apart by what belongs
// to each: their UIDs get "#" and 16 hex digits of a hash of the flagged
// line's text, then of as many pairs of neighbouring lines as it takes, then
// of the result's text, and, where even these are equal, of its rank among
// such twins by line number. So the UIDs depend neither on the order of the
// results nor on lines added or removed away from the flagged ones, and
// never repeat.
std::vector<std::string> AssignUIDs(const std::vector<LocatedResult>& results, const std::string& checkoutRoot);

}  // namespace nw::importer
