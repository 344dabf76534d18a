#include "importer/fingerprint.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "base/format.h"
#include "importer/source_lines.h"

namespace nw::importer {

namespace {

class Fnv1a64 {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash_ ^= c;
      hash_ *= 0x100000001b3ULL;
    }
  }
  // Separates fields, so that ("ab", "c") and ("a", "bc") differ.
  void End() { Add(std::string_view("\0", 1)); }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::string_view Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\f\v");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\f\v");
  return s.substr(b, e - b + 1);
}

// 16 lower-case hex digits.
std::string Hex(uint64_t v) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(v));
  return hex;
}

// Spreads a hash's bits (the finalizer of SplitMix64), so that suffixes of
// texts that differ in one byte do not look alike.
uint64_t Mixed(uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// A std::map iterates in key order, so the order in which entries were inserted does not change
// the hash. `kind` keeps equal entries of the two fingerprint maps apart.
void AddMap(Fnv1a64& h, std::string_view kind, const std::map<std::string, std::string>& m) {
  h.Add(kind);
  h.End();
  for (const auto& [k, v] : m) {
    h.Add(k);
    h.End();
    h.Add(v);
    h.End();
  }
}

}  // namespace

namespace {

// FindingUID of `parts` with `lineText` in place of parts.lineText.
std::string UIDWith(const IdentityParts& parts, const std::optional<std::string>& lineText) {
  Fnv1a64 h;
  for (std::string_view s :
       {std::string_view(parts.tool), std::string_view(parts.ruleId), std::string_view(parts.path)}) {
    h.Add(s);
    h.End();
  }
  if (!parts.fingerprints.empty()) {
    AddMap(h, "fingerprints", parts.fingerprints);
  } else if (!parts.partialFingerprints.empty()) {
    AddMap(h, "partialFingerprints", parts.partialFingerprints);
  } else if (lineText) {
    h.Add("line");
    h.End();
    h.Add(Trimmed(*lineText));
  } else {
    h.Add("number");
    h.End();
    h.Add(std::to_string(parts.line));
  }
  return Sprintf("%s:%s:%s", parts.ruleId.empty() ? "result" : parts.ruleId, parts.path, Hex(h.Value()));
}

}  // namespace

std::string FindingUID(const IdentityParts& parts) { return UIDWith(parts, parts.lineText); }

uint64_t TextHash(std::string_view text) {
  Fnv1a64 h;
  h.Add(text);
  return h.Value();
}

namespace {

// Stands for a line that is not there (no neighbour, a file not read): it
// differs from every line's text, which never holds a line feed.
constexpr std::string_view kNoLine = "\n";

// What tells a result apart from others with its identity, coarsest first:
// the flagged line, the pairs of nearest non-blank lines above and below,
// the result's text.
std::vector<std::string> Levels(const LocatedResult& r, const std::optional<std::string>& lineText,
                                const SourceLine* context) {
  std::vector<std::string> levels;
  levels.emplace_back(lineText ? Trimmed(*lineText) : kNoLine);
  for (size_t d = 0; d < static_cast<size_t>(kContextLines); ++d) {
    std::string pair(context != nullptr && d < context->above.size() ? Trimmed(context->above[d]) : kNoLine);
    pair += '\n';
    pair += context != nullptr && d < context->below.size() ? Trimmed(context->below[d]) : kNoLine;
    levels.push_back(std::move(pair));
  }
  levels.push_back(Hex(r.textHash));
  return levels;
}

// Appends to the UIDs of one group's members (results with one UID) what
// tells them apart: each member's hash takes level after level (`levels[k]`
// are member k's) until no other member has the same hash; members equal at
// every level are numbered by line.
void TellApart(const std::vector<size_t>& members, const std::vector<std::vector<std::string>>& levels,
               const std::vector<LocatedResult>& results, std::vector<std::string>& uids) {
  std::vector<Fnv1a64> hashes(members.size());
  std::vector<size_t> open(members.size());  // positions in `members`
  for (size_t k = 0; k < open.size(); ++k) open[k] = k;
  for (size_t level = 0; level < levels.front().size() && !open.empty(); ++level) {
    std::map<uint64_t, int> uses;
    for (size_t k : open) {
      hashes[k].Add(levels[k][level]);
      hashes[k].End();
      ++uses[hashes[k].Value()];
    }
    std::erase_if(open, [&](size_t k) {
      if (uses[hashes[k].Value()] > 1) return false;
      uids[members[k]] += "#" + Hex(Mixed(hashes[k].Value()));
      return true;
    });
  }
  // Twins in every respect: their order by line is all that is left.
  // (Twins on one line are alike in every respect; which is which does not matter.)
  auto order = [&](size_t k) { return std::tuple(hashes[k].Value(), results[members[k]].parts.line, k); };
  std::sort(open.begin(), open.end(), [&](size_t a, size_t b) { return order(a) < order(b); });
  for (size_t i = 0, rank = 1; i < open.size(); ++i) {
    rank = i > 0 && hashes[open[i]].Value() == hashes[open[i - 1]].Value() ? rank + 1 : 1;
    Fnv1a64 h = hashes[open[i]];
    h.Add(std::to_string(rank));
    uids[members[open[i]]] += "#" + Hex(Mixed(h.Value()));
  }
}

}  // namespace

std::vector<std::string> AssignUIDs(const std::vector<LocatedResult>& results, const std::string& checkoutRoot) {
  // The flagged lines, each file read once.
  std::map<std::string_view, std::vector<size_t>> byFile;
  for (size_t i = 0; i < results.size(); ++i) byFile[results[i].parts.path].push_back(i);
  std::vector<std::optional<std::string>> lineTexts(results.size());
  std::vector<bool> fromCheckout(results.size(), false);
  for (const auto& [path, indices] : byFile) {
    std::map<int64_t, int> lines;
    for (size_t i : indices) lines[results[i].parts.line] = 0;
    std::map<int64_t, SourceLine> read = ReadSourceLines(checkoutRoot, std::string(path), lines);
    for (size_t i : indices) {
      if (auto it = read.find(results[i].parts.line); it != read.end()) {
        lineTexts[i] = it->second.text;
        fromCheckout[i] = true;
      } else {
        lineTexts[i] = results[i].parts.lineText;
      }
    }
  }

  std::vector<std::string> uids;
  uids.reserve(results.size());
  for (size_t i = 0; i < results.size(); ++i) uids.push_back(UIDWith(results[i].parts, lineTexts[i]));
  // The groups of results with one UID: runs of equal UIDs in this order.
  std::vector<size_t> byUID(results.size());
  for (size_t i = 0; i < byUID.size(); ++i) byUID[i] = i;
  std::sort(byUID.begin(), byUID.end(),
            [&](size_t a, size_t b) { return std::tie(uids[a], a) < std::tie(uids[b], b); });
  std::vector<std::vector<size_t>> groups;
  for (size_t k = 0; k < byUID.size();) {
    size_t end = k + 1;
    while (end < byUID.size() && uids[byUID[end]] == uids[byUID[k]]) ++end;
    if (end - k > 1)
      groups.emplace_back(byUID.begin() + static_cast<std::ptrdiff_t>(k),
                          byUID.begin() + static_cast<std::ptrdiff_t>(end));
    k = end;
  }

  // The neighbours of the lines whose results share a UID, read only then.
  std::map<std::string_view, std::map<int64_t, int>> wanted;
  for (const auto& members : groups) {
    for (size_t m : members) {
      if (fromCheckout[m]) wanted[results[m].parts.path][results[m].parts.line] = kContextLines;
    }
  }
  std::map<std::string_view, std::map<int64_t, SourceLine>> context;
  for (const auto& [path, lines] : wanted) context[path] = ReadSourceLines(checkoutRoot, std::string(path), lines);

  for (const auto& members : groups) {
    std::vector<std::vector<std::string>> levels;
    for (size_t m : members) {
      const SourceLine* around = nullptr;
      if (auto file = context.find(results[m].parts.path); fromCheckout[m] && file != context.end()) {
        if (auto line = file->second.find(results[m].parts.line); line != file->second.end()) around = &line->second;
      }
      levels.push_back(Levels(results[m], lineTexts[m], around));
    }
    TellApart(members, levels, results, uids);
  }

  // Equal hashes of different texts are all that could still make two UIDs
  // equal; such a pair is numbered rather than merged.
  std::map<std::string, int> uses;
  for (std::string& uid : uids) {
    if (int n = ++uses[uid]; n > 1) uid += Sprintf("#%d", n);
  }
  return uids;
}

}  // namespace nw::importer
