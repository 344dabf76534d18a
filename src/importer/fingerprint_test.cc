/*
 * Pins down which inputs a UID depends on and how source lines are split, then checks UIDs end to
 * end on random files. The first two tests call FindingUID and SourceLines directly. The last one
 * writes a source file and a matching SARIF log, runs the log through ReadLog and
 * FindingCollector, and compares the UIDs from before and after lines are inserted.
 */
#include "importer/fingerprint.h"

#include <gtest/gtest.h>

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

TEST(FingerprintTest, SourceLines) {
  sdk::testing::TempDir dir;
  // Covers both kinds of line end, an empty line and a last line with no newline. That makes four
  // lines, so 5 is past the end.
  dir.Write("a.txt", "one\r\ntwo\n\nfour");
  SourceLines lines(dir.Path(""));
  EXPECT_EQ(lines.Line("a.txt", 1), "one");
  EXPECT_EQ(lines.Line("a.txt", 3), "");
  EXPECT_EQ(lines.Line("a.txt", 4), "four");
  EXPECT_EQ(lines.Line("a.txt", 5), std::nullopt);
  EXPECT_EQ(lines.Line("a.txt", 0), std::nullopt);
  EXPECT_EQ(lines.Line("missing.txt", 1), std::nullopt);
}

// A scanner's output after unrelated lines were added above, between and
// below the flagged ones gives every finding the UID it had, and UIDs never
// repeat, whatever the file holds.
TEST(FingerprintTest, PropertyUnrelatedLinesMoveNoUID) {
  // The fixed seed gives the same rounds on each run, so the round number in a failure message is
  // enough to find the case again.
  std::mt19937 rng(7);
  // Few distinct texts, so flagged lines often share their text.
  const std::vector<std::string> texts = {"x = 1;", "  x = 1;", "return;", "}", "call(a, b);", ""};
  sdk::testing::TempDir dir;
  std::filesystem::create_directories(dir.Path("repo"));
  for (int round = 0; round < 150; ++round) {
    std::vector<std::string> file;
    std::vector<bool> flagged;
    int n = 1 + static_cast<int>(rng() % 25);
    for (int i = 0; i < n; ++i) {
      file.push_back(texts[rng() % texts.size()]);
      flagged.push_back(rng() % 2 == 0);
    }
    // Writes `lines` as the source file and a log with one result for each marked line, then
    // returns the UIDs in the collector's order.
    auto uids = [&](const std::vector<std::string>& lines, const std::vector<bool>& marks) {
      std::string text, results;
      for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + "\n";
        if (!marks[i]) continue;
        if (!results.empty()) results += ",";
        results += Sprintf(R"({"ruleId":"R","message":{"text":"m"},"locations":[{"physicalLocation":)"
                           R"({"artifactLocation":{"uri":"f.txt"},"region":{"startLine":%d}}}]})",
                           i + 1);
      }
      dir.Write("repo/f.txt", text);
      const std::string sarif =
          R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T"}},"results":[)" + results + "]}]}";
      FindingCollector c({Level::kNote, dir.Path("repo"), dir.Path("repo")});
      auto log = sarif::ReadLog(dir.Write("s.sarif", sarif));
      EXPECT_TRUE(log && c.Add(*log, "s.sarif"));
      std::vector<std::string> out;
      for (const auto& f : c.Findings()) out.push_back(f.UID);
      return out;
    };
    const std::vector<std::string> before = uids(file, flagged);
    // Lines such as "x = 1;" and "  x = 1;" are equal once trimmed, and FindingUID gives equal
    // parts equal UIDs, so the collector has to tell such repeats apart.
    EXPECT_EQ(std::set<std::string>(before.begin(), before.end()).size(), before.size());

    int inserts = 1 + static_cast<int>(rng() % 6);
    for (int k = 0; k < inserts; ++k) {
      // The `+ 1` makes the position after the last line possible too.
      size_t at = rng() % (file.size() + 1);
      // The suffix keeps an inserted line from having the same text as a flagged one. Text and
      // mark go in at the same index, so marks stay with their lines.
      file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), texts[rng() % texts.size()] + " // new");
      flagged.insert(flagged.begin() + static_cast<std::ptrdiff_t>(at), false);
    }
    EXPECT_EQ(uids(file, flagged), before) << "round " << round;
  }
}

}  // namespace
}  // namespace nw::importer
