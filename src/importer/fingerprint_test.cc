#include "importer/fingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "base/format.h"
#include "importer/findings.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

TEST(FingerprintTest, WhatTheIdentityRestsOn) {
  // The indentation and the trailing carriage return are there to be trimmed, so `moved` below,
  // which has neither, must hash the same.
  IdentityParts base{"T", "R", "src/a.js", 10, {}, {}, std::string("  var x = 1;\r")};
  const std::string uid = FindingUID(base);
  EXPECT_EQ(uid.substr(0, 11), "R:src/a.js:");
  EXPECT_EQ(uid.size(), 11u + 16u);

  IdentityParts moved = base;
  moved.line = 99;
  moved.lineText = "var x = 1;";  // other indentation, other line
  EXPECT_EQ(FindingUID(moved), uid);

  IdentityParts other = base;
  other.lineText = "var y = 1;";
  EXPECT_NE(FindingUID(other), uid);
  // The unary plus turns both lambdas into the same function pointer type, which the braced list
  // needs.
  for (auto change : {+[](IdentityParts& p) { p.tool = "U"; }, +[](IdentityParts& p) { p.path = "src/b.js"; }}) {
    IdentityParts p = base;
    change(p);
    // A changed path also shows in the readable prefix, so only the last 16 characters are
    // compared: they prove that tool and path each enter the hash.
    EXPECT_NE(FindingUID(p).substr(FindingUID(p).size() - 16), uid.substr(uid.size() - 16));
  }

  // Fingerprints come first: then neither the line's text nor its number counts.
  IdentityParts fp = base;
  fp.partialFingerprints = {{"hash/v1", "abc"}};
  IdentityParts fp2 = fp;
  fp2.lineText = "changed";
  fp2.line = 3;
  EXPECT_EQ(FindingUID(fp), FindingUID(fp2));
  EXPECT_NE(FindingUID(fp), uid);
  IdentityParts full = fp;
  full.fingerprints = {{"id", "1"}};
  IdentityParts full2 = full;
  full2.partialFingerprints = {{"hash/v1", "changed"}};
  EXPECT_EQ(FindingUID(full), FindingUID(full2));

  // Without any text, the number is all there is.
  IdentityParts bare = base;
  bare.lineText.reset();
  IdentityParts bare2 = bare;
  bare2.line = 11;
  EXPECT_NE(FindingUID(bare), FindingUID(bare2));
  IdentityParts noRule = base;
  noRule.ruleId.clear();
  EXPECT_EQ(FindingUID(noRule).substr(0, 7), "result:");
}

// The generated checkout and scanner output of one round of the property
// test: a few files of few distinct texts (so flagged lines often share
// theirs) and results on their lines, some of them sharing a partial
// fingerprint wherever they are.
struct Scenario {
  struct Hit {
    int file;
    int line;  // 1-based, in the file as it is now
    std::string rule;
    std::string fingerprint;  // empty: none
    std::string message;
  };
  std::vector<std::vector<std::string>> files;
  std::vector<Hit> hits;

  static Scenario Generate(std::mt19937& rng) {
    static const std::vector<std::string> kTexts = {"x = 1;", "  x = 1;", "return;", "}", "call(a, b);", ""};
    Scenario s;
    s.files.resize(1 + rng() % 2);
    for (auto& f : s.files) {
      const int n = 1 + static_cast<int>(rng() % 40);
      for (int i = 0; i < n; ++i) f.push_back(kTexts[rng() % kTexts.size()]);
    }
    for (size_t f = 0; f < s.files.size(); ++f) {
      // Densely flagged files, and sparse ones with room for unrelated lines.
      const unsigned percent = std::vector<unsigned>{8, 25, 60}[rng() % 3];
      for (size_t line = 1; line <= s.files[f].size(); ++line) {
        if (rng() % 100 >= percent) continue;
        // Sometimes two results on one line, sometimes exact twins.
        for (int k = rng() % 4 == 0 ? 2 : 1; k > 0; --k) {
          Hit h{static_cast<int>(f), static_cast<int>(line), rng() % 4 == 0 ? "S" : "R",
                rng() % 3 == 0 ? (rng() % 2 ? "fp-a" : "fp-b") : "", rng() % 3 == 0 ? "other" : "m"};
          s.hits.push_back(h);
        }
      }
    }
    return s;
  }

  // Inserts `text`, a line that belongs to no result, before line `at`
  // (1-based) of file `f`: a blank line anywhere, another only where at
  // least kContextLines non-blank lines lie between it and every flagged
  // line, beyond the neighbours that could tell results apart. Returns
  // whether it was inserted.
  bool InsertUnrelated(int f, int at, const std::string& text) {
    std::vector<std::string>& lines = files[static_cast<size_t>(f)];
    auto blank = [](const std::string& l) { return l.find_first_not_of(' ') == std::string::npos; };
    if (!blank(text)) {
      for (const Hit& h : hits) {
        if (h.file != f) continue;
        // The lines strictly between the new one and the flagged one.
        const int from = h.line >= at ? at : h.line + 1;
        const int to = h.line >= at ? h.line : at;
        int between = 0;
        for (int l = from; l < to; ++l) between += blank(lines[static_cast<size_t>(l - 1)]) ? 0 : 1;
        if (between < kContextLines) return false;
      }
    }
    lines.insert(lines.begin() + (at - 1), text);
    for (Hit& h : hits) {
      if (h.file == f && h.line >= at) ++h.line;
    }
    return true;
  }

  // One SARIF log of the results in `order`, the files written to `repo`;
  // each result's UID by its index in `hits`.
  std::vector<std::string> UIDs(const sdk::testing::TempDir& dir, const std::vector<size_t>& order) const {
    for (size_t f = 0; f < files.size(); ++f) {
      std::string text;
      for (const std::string& l : files[f]) text += l + "\n";
      dir.Write(Sprintf("repo/f%d.txt", f), text);
    }
    std::string results;
    for (size_t i : order) {
      const Hit& h = hits[i];
      if (!results.empty()) results += ",";
      results += Sprintf(R"({"ruleId":"%s","message":{"text":"%s"},%s"locations":[{"physicalLocation":)"
                         R"({"artifactLocation":{"uri":"f%d.txt"},"region":{"startLine":%d}}}]})",
                         h.rule, h.message,
                         h.fingerprint.empty() ? "" : Sprintf(R"("partialFingerprints":{"h/v1":"%s"},)", h.fingerprint),
                         h.file, h.line);
    }
    FindingCollector c({Level::kNote, dir.Path("repo"), dir.Path("repo")});
    auto log = sarif::ReadLog(dir.Write(
        "s.sarif", R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T"}},"results":[)" + results + "]}]}"));
    EXPECT_TRUE(log && c.Add(*log, "s.sarif"));
    std::vector<std::string> out(hits.size());
    auto findings = c.Findings();
    for (size_t k = 0; k < order.size() && k < findings.size(); ++k) out[order[k]] = findings[k].UID;
    return out;
  }
};

// Twins in every respect (same file, line, rule, fingerprint and message)
// cannot be told apart, so UIDs are compared as a multiset per description.
std::multiset<std::string> Described(const std::vector<Scenario::Hit>& original, const std::vector<std::string>& uids) {
  std::multiset<std::string> out;
  for (size_t i = 0; i < uids.size(); ++i) {
    const Scenario::Hit& h = original[i];
    out.insert(Sprintf("f%d:%d %s %s %s -> %s", h.file, h.line, h.rule, h.fingerprint, h.message, uids[i]));
  }
  return out;
}

// The results of a scanner, in any order, after unrelated lines were added
// above, between and below the flagged ones, give every finding the UID it
// had; UIDs never repeat, whatever the files hold and however many results
// share a fingerprint.
TEST(FingerprintTest, PropertyUIDsIgnoreOrderAndUnrelatedLines) {
  std::mt19937 rng(7);
  sdk::testing::TempDir dir;
  std::filesystem::create_directories(dir.Path("repo"));
  int linesBetween = 0;  // non-blank lines inserted, to know the generator reaches them
  int shared = 0;        // results whose identity another result of the round shares
  for (int round = 0; round < 200; ++round) {
    Scenario s = Scenario::Generate(rng);
    const std::vector<Scenario::Hit> original = s.hits;
    std::vector<size_t> order(s.hits.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const std::vector<std::string> before = s.UIDs(dir, order);
    EXPECT_EQ(std::set<std::string>(before.begin(), before.end()).size(), before.size()) << "round " << round;
    for (const std::string& uid : before) shared += uid.find('#') != std::string::npos ? 1 : 0;
    const auto want = Described(original, before);

    std::shuffle(order.begin(), order.end(), rng);
    EXPECT_EQ(Described(original, s.UIDs(dir, order)), want) << "round " << round << ", shuffled";

    for (int k = 0, inserts = 1 + static_cast<int>(rng() % 8); k < inserts; ++k) {
      const int f = static_cast<int>(rng() % s.files.size());
      const int at = 1 + static_cast<int>(rng() % (s.files[static_cast<size_t>(f)].size() + 1));
      const std::string text = rng() % 2 == 0 ? std::string(rng() % 3, ' ') : Sprintf("inserted(%d);", k);
      if (s.InsertUnrelated(f, at, text) && text.starts_with("inserted")) ++linesBetween;
    }
    std::shuffle(order.begin(), order.end(), rng);
    EXPECT_EQ(Described(original, s.UIDs(dir, order)), want) << "round " << round << ", lines inserted";
  }
  EXPECT_GT(linesBetween, 50);
  EXPECT_GT(shared, 500);
}

}  // namespace
}  // namespace nw::importer
