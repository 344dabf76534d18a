// A finding is posted once, and nothing else can claim its comment, whatever
// its texts hold. The program against the fake GitHub with findings whose
// texts come from real scanners (pipes, line breaks, white space, HTML
// comments, invalid UTF-8, very long texts), each case run twice: the second
// run must write nothing. Comments written by the previous version, byte for
// byte, are still recognised. A property test runs the workflow in process
// (without the pause before writes) on generated finding sets.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "base/utf8.h"
#include "fake_github/server.h"
#include "fake_github/state.h"
#include "harness.h"
#include "notewright/comment_header.h"
#include "notewright/comment_table.h"
#include "notewright/hostile_texts.h"
#include "notewright/resolve.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/sdk.h"
#include "sdk/test_support.h"

namespace nw::e2e {
namespace {

using notewright::canonicalTable;
using notewright::CommentTable;
using notewright::readCommentHeader;
using ::testing::IsEmpty;

// `s` as a JSON string literal for a state file: quotes, backslashes and
// control characters escaped, every other byte as it is (the state-file
// reader takes bytes that are not UTF-8 as they are).
std::string Quoted(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      out += u < 0x10 ? "\\u000" : "\\u001";
      out += "0123456789abcdef"[u & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

struct Finding {
  bool table = false;
  std::string uid;
  std::string from = "scanner";
  int line = 10;  // review comments: a line of src/a.cc in the diff
  std::string comment = "Avoid magic numbers.";
  std::string description = "Findings";
  std::vector<std::string> heads = {"Rule", "File"};
  std::vector<std::vector<std::string>> rows;

  std::string JSON() const {
    if (!table) {
      return Sprintf(R"({"uid":%s,"from":%s,"commentType":"string","file":"src/a.cc","lineNumber":%d,"comment":%s})",
                     Quoted(uid), Quoted(from), line, Quoted(comment));
    }
    auto list = [](const std::vector<std::string>& texts) {
      std::string out = "[";
      for (const std::string& t : texts) out += (out.size() > 1 ? "," : "") + Quoted(t);
      return out + "]";
    };
    std::string records;
    for (const auto& r : rows) records += (records.empty() ? "" : ",") + Sprintf(R"({"columns":%s})", list(r));
    return Sprintf(R"({"uid":%s,"from":%s,"commentType":"table","commentTable":{"description":%s,"heads":%s,)"
                   R"("records":[%s]}})",
                   Quoted(uid), Quoted(from), Quoted(description), list(heads), records);
  }

  CommentTable Table() const {
    CommentTable t;
    t.Description = description;
    t.Heads = heads;
    for (const auto& r : rows) t.Records.push_back(notewright::Record{r});
    return t;
  }
};

Finding Review(std::string uid, std::string from = "lint", int line = 10) {
  Finding f;
  f.uid = std::move(uid);
  f.from = std::move(from);
  f.line = line;
  return f;
}

Finding TableFinding(std::string uid, std::vector<std::vector<std::string>> rows, std::string from = "scanner") {
  Finding f;
  f.table = true;
  f.uid = std::move(uid);
  f.from = std::move(from);
  f.rows = std::move(rows);
  return f;
}

// A comment of the program's account on the pull request.
struct Own {
  bool thread = false;
  std::string id;  // thread node id or comment id
  std::string uid;
  std::string body;
};

class IdentityTest : public EndToEndTest {
 protected:
  // Pull request acme/widgets#7 with lines 1 to 60 of src/a.cc in its diff,
  // holding the given threads (each one comment) and issue comments.
  void StartWith(const std::vector<Thread>& threads, const std::vector<Comment>& comments) {
    fake_github::FakeState state = PullState(60);
    fake_github::PullRequest& pr = state.Pulls.at(0);
    for (const Thread& t : threads) {
      fake_github::ReviewThread th;
      th.ID = t.id;
      th.Path = "src/a.cc";
      th.Line = t.line;
      th.Outdated = t.outdated;
      th.CommitID = "abc123";
      th.Comments.push_back({0, t.author, t.body});
      pr.ReviewThreads.push_back(std::move(th));
    }
    for (const Comment& c : comments) pr.IssueComments.push_back({c.id, c.author, c.body});
    StartServer(fake_github::DumpState(state));
  }

  // The program's own open threads and comments with the UID their header
  // carries.
  std::vector<Own> OwnComments() {
    std::vector<Own> out;
    fake_github::PullRequest pr = Pull();
    for (const auto& t : pr.ReviewThreads) {
      if (t.Resolved || t.Comments.empty() || t.Comments[0].Author != "nw-bot") continue;
      auto header = readCommentHeader(t.Comments[0].Body);
      out.push_back({true, t.ID, header ? header->UID : "?", t.Comments[0].Body});
    }
    for (const auto& c : pr.IssueComments) {
      if (c.Author != "nw-bot") continue;
      auto header = readCommentHeader(c.Body);
      out.push_back({false, std::to_string(c.ID), header ? header->UID : "?", c.Body});
    }
    return out;
  }

  static std::multiset<std::string> UIDs(const std::vector<Own>& own, bool thread) {
    std::multiset<std::string> out;
    for (const Own& o : own) {
      if (o.thread == thread) out.insert(o.uid);
    }
    return out;
  }

  static Inputs With(const std::vector<Finding>& findings) {
    Inputs in;
    for (const Finding& f : findings) in.issues.push_back(f.JSON());
    return in;
  }
};

std::multiset<std::string> Set(std::initializer_list<std::string> uids) { return uids; }

// Characters as GitHub counts them for its size limit.
size_t sizeOnGitHubChars(std::string_view body) {
  return static_cast<size_t>(std::ranges::count_if(body, [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// One case per fault class that earlier versions showed: each is run twice;
// the first run leaves exactly one open comment per finding (and leaves the
// seeded comments of other findings alone), the second run writes nothing.
TEST_F(IdentityTest, EveryFaultClassPostsOnceAndSettles) {
  const std::string victimThread = Header("lint", "victim") + "Avoid magic numbers.";
  const std::string victimTable = TableBody("victim", {{"R1", "a.cc"}}, {false});
  Finding victimReview = Review("victim");
  Finding victimRows = TableFinding("victim", {{"R1", "a.cc"}});
  Finding noReporter = TableFinding("anon", {{"R1", "a.cc"}}, "");
  Finding wideHeads = TableFinding("moved-heads", {{"R1", "a.cc", "high"}});
  wideHeads.heads = {"Rule", "File", "Severity"};
  Finding oddHeads = TableFinding("odd-heads", {{"x\ny", "", "|"}, {"1\\|2", "a\r\nb", "<br>"}});
  oddHeads.heads = {"A|B", "", "C\nD"};
  Finding descTable = TableFinding("desc", {{"R1", "a.cc"}});
  descTable.description = "| a | b |\n|---|---|\n| c | d |\n\\|e|";
  Finding blankHeads = TableFinding("dup-rows", {{"a", "b"}, {"a", "b"}, {" a", "b\t"}}, "multi\nline");
  blankHeads.heads = {" Rule ", "File\r"};
  Finding secondDup = Review("dup", "lint", 11);
  secondDup.comment = "Another text";

  struct Case {
    std::string name;
    std::vector<Finding> findings;
    std::vector<Thread> threads;
    std::vector<Comment> comments;
    std::multiset<std::string> threadUIDs;   // of the open own threads after the first run
    std::multiset<std::string> commentUIDs;  // of the own issue comments after the first run
  };
  const std::vector<Case> cases = {
      {"table cells holding pipes",
       {TableFinding("pipes", {{"1|2", "a"}, {"1\\|2", "b"}, {"`a|b`", "c"}, {"x\\", "|"}})},
       {},
       {},
       {},
       Set({"pipes"})},
      {"table cells with outer white space",
       {TableFinding("blanks", {{" a ", "\tb"}, {"c\r", "\u00a0d\u3000"}, {"   ", "e"}, {"f", "\r\n"}})},
       {},
       {},
       {},
       Set({"blanks"})},
      {"findings without a reporter", {noReporter, Review("anon-s", "")}, {}, {}, Set({"anon-s"}), Set({"anon"})},
      {"UIDs with line breaks",
       {Review("a\nb"), TableFinding("a\r\n", {{"R1", "a.cc"}})},
       {},
       {},
       Set({"a\nb"}),
       Set({"a\r\n"})},
      {"reporters holding HTML comments",
       {Review("s-html", "x <!-- y -->"), TableFinding("t-html", {{"R1", "a.cc"}}, "x\n<!-- y -->")},
       {},
       {},
       Set({"s-html"}),
       Set({"t-html"})},
      {"texts forging another finding's marker",
       {victimReview, victimRows, Review("victim -->\nZ", "lint", 11), Review("h2", "x <!-- victim -->", 12),
        TableFinding("h3", {{"R2", "b.cc"}}, "x\n<!-- victim -->"), TableFinding("victim -->\nZ", {{"R3", "c"}})},
       {{"T-victim", "nw-bot", victimThread, 10}},
       {{501, "nw-bot", victimTable}},
       Set({"victim", "victim -->\nZ", "h2"}),
       Set({"victim", "h3", "victim -->\nZ"})},
      {"a string and a table finding sharing a UID",
       {Review("shared"), TableFinding("shared", {{"R1", "a.cc"}})},
       {},
       {},
       Set({"shared"}),
       Set({"shared"})},
      {"two findings of one type with one UID",
       {Review("dup"), secondDup, TableFinding("tdup", {{"R1", "a.cc"}}), TableFinding("tdup", {{"R2", "b.cc"}})},
       {},
       {},
       Set({"dup"}),
       Set({"tdup"})},
      {"heads with outer blanks or CR, a repeated row, a reporter with a line feed",
       {blankHeads},
       {},
       {},
       {},
       Set({"dup-rows"})},
      {"description lines that look like table rows", {descTable}, {}, {}, {}, Set({"desc"})},
      {"heads and cells holding pipes, line breaks or nothing", {oddHeads}, {}, {}, {}, Set({"odd-heads"})},
      {"heads changed since the comment was written",
       {wideHeads},
       {},
       {{502, "nw-bot", TableBody("moved-heads", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {false, false})}},
       {},
       Set({"moved-heads"})},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith(c.threads, c.comments);
    const Inputs in = With(c.findings);
    RunResult first = Run(in);
    EXPECT_EQ(first.code, 0) << first.output;
    const std::vector<Own> own = OwnComments();
    EXPECT_EQ(UIDs(own, true), c.threadUIDs) << first.output;
    EXPECT_EQ(UIDs(own, false), c.commentUIDs) << first.output;
    // Seeded comments of other findings are neither edited nor resolved.
    fake_github::PullRequest pr = Pull();
    for (const Thread& t : c.threads) {
      auto it = std::ranges::find(pr.ReviewThreads, t.id, &fake_github::ReviewThread::ID);
      ASSERT_NE(it, pr.ReviewThreads.end());
      EXPECT_FALSE(it->Resolved);
      EXPECT_EQ(it->Comments[0].Body, t.body);
    }
    // Each table comment reads back as its finding's table.
    for (const Own& o : own) {
      if (o.thread) continue;
      auto finding = std::ranges::find_if(c.findings, [&](const Finding& f) { return f.table && f.uid == o.uid; });
      ASSERT_NE(finding, c.findings.end()) << o.uid;
      auto parsed = notewright::parseTableFromComment(o.body);
      ASSERT_TRUE(parsed.has_value()) << o.body;
      const CommentTable want = canonicalTable(finding->Table());
      EXPECT_EQ(parsed->Heads, want.Heads) << o.body;
      ASSERT_EQ(parsed->Records.size(), want.Records.size()) << o.body;
      for (size_t i = 0; i < want.Records.size(); ++i) {
        EXPECT_EQ(parsed->Records[i].Columns, want.Records[i].Columns) << o.body;
      }
    }

    server_->ClearRequests();
    RunResult second = Run(in);
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_THAT(Writes(), IsEmpty()) << second.output;
  }
}

// Comments the previous version wrote, byte for byte, for findings with
// plain texts: recognised as they are, so an identical run writes nothing.
TEST_F(IdentityTest, CommentsOfThePreviousVersionAreStillRecognised) {
  const std::string marker(kMarker);
  const std::vector<Thread> threads = {
      {"T1", "nw-bot",
       "#### Automated PR Comment From semgrep\n<!-- sql-injection:src/db.c:88 -->\n" + marker +
           "Query built from user input.",
       10},
      {"T2", "nw-bot",
       "#### Automated PR Comment From win-scan\n<!-- C:\\src\\new\\route.c:12 & a->b -->\n" + marker +
           "Größe: **bold** <b>x</b> | not a table",
       11},
      // Earlier versions read a UID up to the last " -->" of its line.
      {"T3", "nw-bot", "#### Automated PR Comment From lint\n<!-- a --> b -->\n" + marker + "text", 12},
  };
  const std::vector<Comment> comments = {
      {601, "nw-bot",
       "#### Automated PR Comment From license-check\n<!-- licenses -->\n" + marker +
           "Packages with unapproved licenses\n"
           "| Package | License | Resolved / Filtered Out |\n"
           "|---------|---------|-------------------------|\n"
           "| left-pad | WTFPL | :grey_exclamation: |\n"
           "| gone-pkg | GPL-3.0 | :white_check_mark: |\n"
           "| Größe | C:\\new & <b> | :grey_exclamation: |\n"},
      {602, "nw-bot",
       "#### Automated PR Comment From scanner\n<!-- t2 -->\n" + marker +
           "\n"
           "| Rule | File | Resolved / Filtered Out |\n"
           "|------|------|-------------------------|\n"
           "| R1 | a.cc | :grey_exclamation: |\n"},
      {603, "nw-bot",
       "#### Automated PR Comment From scanner\n<!-- t3 -->\n" + marker +
           "Line one\nline two\n"
           "| Rule | File | Resolved / Filtered Out |\n"
           "|------|------|-------------------------|\n"
           "| R1 | a.cc | :grey_exclamation: |\n"},
  };
  StartWith(threads, comments);
  Finding licenses = TableFinding("licenses", {{"left-pad", "WTFPL"}, {"Größe", "C:\\new & <b>"}}, "license-check");
  licenses.description = "Packages with unapproved licenses";
  licenses.heads = {"Package", "License"};
  Finding t2 = TableFinding("t2", {{"R1", "a.cc"}});
  t2.description = "";
  Finding t3 = TableFinding("t3", {{"R1", "a.cc"}});
  t3.description = "Line one\nline two";
  const Inputs in = With({Review("sql-injection:src/db.c:88", "semgrep", 10),
                          Review("C:\\src\\new\\route.c:12 & a->b", "win-scan", 11), Review("a --> b", "lint", 12),
                          licenses, t2, t3});
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
}

// GitHub refuses comment bodies over 65,536 characters. A table of thousands
// of rows is posted within the limit with a note and stays as it is on the
// next run; a table comment that grew over many runs past the limit is
// trimmed, not refused; a very long review comment is cut with a note.
TEST_F(IdentityTest, CommentsStayWithinGitHubsSizeLimit) {
  std::vector<std::vector<std::string>> many;
  for (int i = 0; i < 3000; ++i) many.push_back({"CVE-2024-" + std::to_string(10000 + i), "src/pkg/module.cc"});
  std::vector<std::pair<std::string, std::string>> grownRows;
  std::vector<bool> grownMarks;
  for (int i = 0; i < 2000; ++i) {
    grownRows.emplace_back("old-" + std::to_string(i), "gone.cc");
    grownMarks.push_back(true);
  }
  grownRows.emplace_back("R1", "a.cc");
  grownMarks.push_back(false);
  const std::string grown = TableBody("grown", grownRows, grownMarks);
  ASSERT_GT(grown.size(), 65536u);
  Finding longReview = Review("long");
  longReview.comment = std::string(100000, 'c');

  struct Case {
    std::string name;
    std::vector<Finding> findings;
    std::vector<Comment> comments;
    std::vector<std::string> writes;
    std::string ending;  // how the comment body ends
  };
  const std::vector<Case> cases = {
      {"a table of thousands of rows",
       {TableFinding("many", many)},
       {},
       {"POST /repos/acme/widgets/issues/7/comments"},
       " open rows are not shown: the comment would be longer than the 65536 characters GitHub allows.\n"},
      {"a table comment grown past the limit",
       {TableFinding("grown", {{"R1", "a.cc"}, {"R2", "b.cc"}})},
       {{701, "nw-bot", grown}},
       {"PATCH /repos/acme/widgets/issues/comments/701"},
       "| R1 | a.cc | :grey_exclamation: |\n| R2 | b.cc | :grey_exclamation: |\n"},
      {"a review comment of 100 KB",
       {longReview},
       {},
       {"POST /repos/acme/widgets/pulls/7/comments"},
       "ccc\n\n(The rest of this comment is not shown: it would be longer than the 65536 characters GitHub "
       "allows.)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith({}, c.comments);
    const Inputs in = With(c.findings);
    RunResult first = Run(in);
    EXPECT_EQ(first.code, 0) << first.output;
    EXPECT_EQ(Writes(), c.writes) << first.output;
    const std::vector<Own> own = OwnComments();
    ASSERT_EQ(own.size(), 1u);
    EXPECT_LE(sizeOnGitHubChars(own[0].body), 65536u);
    EXPECT_THAT(own[0].body, ::testing::EndsWith(c.ending));

    server_->ClearRequests();
    RunResult second = Run(in);
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_THAT(Writes(), IsEmpty()) << second.output;
  }
}

// The state file for `findings`, as the host writes it.
std::string StateFileFor(const std::string& url, const std::vector<Finding>& findings) {
  std::string issues;
  for (const Finding& f : findings) issues += (issues.empty() ? "" : ",") + f.JSON();
  return Sprintf(R"({"data":{"github":{"repository":{"name":"widgets","pull":{"number":7},"owner":{"name":"acme"},)"
                 R"("branch":{"name":"feature"}},"user":{"token":%s},"api":{"url":%s}},)"
                 R"("notewright":{"issues":[%s]},"environment":{"scan":{"pull":true}}}})",
                 Quoted(kBotToken), Quoted(url), issues);
}

// A set of findings drawn from hostile texts: review comments on lines of the
// diff and tables, with UIDs that repeat, are empty or far too long, very
// long comments and descriptions, and now and then a table of thousands of
// rows.
std::vector<Finding> GenerateFindings(notewright::testing::HostileTexts& gen) {
  std::vector<Finding> out;
  auto uid = [&]() -> std::string {
    switch (gen.Below(12)) {
      case 0: return "";
      case 1: return out.empty() ? gen.Next() : out[gen.Below(out.size())].uid;
      case 2: return gen.Long(100000);
      default: return gen.Next();
    }
  };
  const size_t strings = 1 + gen.Below(6);
  for (size_t i = 0; i < strings; ++i) {
    Finding f = Review(uid(), gen.Next(), 1 + static_cast<int>(gen.Below(60)));
    f.comment = gen.Below(6) == 0 ? gen.Long(100000) : gen.Next(8);
    out.push_back(std::move(f));
  }
  const size_t tables = 1 + gen.Below(4);
  for (size_t i = 0; i < tables; ++i) {
    Finding f = TableFinding(uid(), {}, gen.Next());
    f.description = gen.Below(6) == 0 ? gen.Long(100000) : gen.Next(6);
    const size_t width = 1 + gen.Below(3);
    f.heads.clear();
    for (size_t h = 0; h < width; ++h) f.heads.push_back(gen.Next(2));
    const size_t rows = gen.Below(6) == 0 ? 2500 : 1 + gen.Below(10);
    for (size_t r = 0; r < rows; ++r) {
      std::vector<std::string> cells;
      for (size_t c = 0; c < width; ++c) cells.push_back(gen.Below(4) == 0 ? "" : gen.Next(3));
      f.rows.push_back(std::move(cells));
    }
    out.push_back(std::move(f));
  }
  return out;
}

// The key under which a finding's comment is found again, or none when the
// finding cannot be posted (no UID, or one too long for a header).
std::optional<std::string> Key(const Finding& f) {
  if (f.uid.empty() || !notewright::headerCarries(f.uid)) return std::nullopt;
  return utf8::Repair(f.uid);
}

class IdentityPropertyTest : public IdentityTest {
 protected:
  // Runs the workflow in process on the state file for `findings`, loaded
  // by the runtime's own loader; returns the exit code.
  int64_t RunInProcess(const std::vector<Finding>& findings) {
    const std::string path = (dir_ / "state.json").string();
    EXPECT_TRUE(platform::WriteFileReplacing(path, StateFileFor(server_->ApiBaseURL(), findings)));
    notewright::State data;
    sdk::stateFile<notewright::State> file;
    file.Data = &data;
    Status loaded = sdk::Load(path, file);
    EXPECT_TRUE(loaded) << loaded.error().Text();
    sdk::testing::LogCapture logs;
    const int64_t code = notewright::notewrightWorkflowWith(file, data, {.pause = [] {}});
    last_logs_ = logs.Lines();
    return code;
  }

  // After a run: the seeded comments of the victim are untouched, and each
  // finding that can be posted has exactly one open comment of its type
  // carrying its UID, and no other own comment exists.
  void ExpectOneCommentPerFinding(const std::vector<Finding>& findings, const std::string& victimThread,
                                  const std::string& victimTable, const std::string& goneTable = "") {
    std::set<std::string> reviewKeys;
    std::set<std::string> tableKeys;
    for (const Finding& f : findings) {
      if (auto key = Key(f)) (f.table ? tableKeys : reviewKeys).insert(*key);
    }
    std::vector<Own> own = OwnComments();
    // The comment of a gone table finding stays, with every row resolved.
    std::erase_if(own, [&](const Own& o) {
      if (o.thread || goneTable.empty() || o.uid != goneTable) return false;
      EXPECT_EQ(o.body.find(":grey_exclamation:"), std::string::npos) << o.body;
      return true;
    });
    const std::multiset<std::string> threads = UIDs(own, true);
    const std::multiset<std::string> comments = UIDs(own, false);
    EXPECT_EQ(std::set<std::string>(threads.begin(), threads.end()), reviewKeys);
    EXPECT_EQ(std::set<std::string>(comments.begin(), comments.end()), tableKeys);
    EXPECT_EQ(threads.size(), reviewKeys.size());
    EXPECT_EQ(comments.size(), tableKeys.size());
    fake_github::PullRequest pr = Pull();
    EXPECT_FALSE(pr.ReviewThreads.at(0).Resolved);
    EXPECT_EQ(pr.ReviewThreads.at(0).Comments.at(0).Body, victimThread);
    EXPECT_EQ(pr.IssueComments.at(0).Body, victimTable);
  }

  std::vector<std::string> last_logs_;
};

// For generated finding sets: a second identical run writes nothing; one
// finding gone and one new (or one row gone and one new) is exactly one
// resolve or row mark and one create or append; and no finding's text makes
// a run claim, edit or resolve another finding's comment.
TEST_F(IdentityPropertyTest, GeneratedFindingsArePostedOnceAndChangesWriteOnlyThemselves) {
  const std::string victimThread = Header("lint", "victim") + "Avoid magic numbers.";
  const std::string victimTable = TableBody("victim", {{"R1", "a.cc"}}, {false});
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(Sprint("seed ", seed));
    notewright::testing::HostileTexts gen(seed);
    StartWith({{"T-victim", "nw-bot", victimThread, 10}}, {{501, "nw-bot", victimTable}});
    std::vector<Finding> findings = {Review("victim"), TableFinding("victim", {{"R1", "a.cc"}})};
    for (Finding& f : GenerateFindings(gen)) findings.push_back(std::move(f));

    ASSERT_EQ(RunInProcess(findings), 0) << ::testing::PrintToString(last_logs_);
    ExpectOneCommentPerFinding(findings, victimThread, victimTable);

    server_->ClearRequests();
    ASSERT_EQ(RunInProcess(findings), 0);
    EXPECT_THAT(Writes(), IsEmpty()) << ::testing::PrintToString(last_logs_);

    // One finding gone, one new: a finding whose key no other finding of
    // its type shares, and a new one with a key of its own.
    std::map<std::pair<bool, std::string>, int> keys;
    for (const Finding& f : findings) {
      if (auto key = Key(f)) ++keys[{f.table, *key}];
    }
    std::vector<size_t> removable;
    for (size_t i = 2; i < findings.size(); ++i) {
      auto key = Key(findings[i]);
      if (key && keys[{findings[i].table, *key}] == 1) removable.push_back(i);
    }
    const bool byRow = gen.Below(2) == 0;
    std::vector<Finding> changed = findings;
    std::vector<std::string> want;
    std::string goneTable;
    const std::string fresh = "fresh\n" + gen.Next();
    if (byRow) {
      // One row of the victim's table gone, one new.
      changed[1].rows = {{"R2", "b.cc"}};
      want = {"PATCH /repos/acme/widgets/issues/comments/501"};
    } else if (!removable.empty()) {
      const Finding& gone = findings[removable[gen.Below(removable.size())]];
      if (gone.table) goneTable = *Key(gone);
      changed.erase(
          std::ranges::find_if(changed, [&](const Finding& f) { return f.table == gone.table && f.uid == gone.uid; }));
      Finding added = gen.Below(2) == 0 ? Review(fresh, gen.Next(), 30) : TableFinding(fresh, {{gen.Next(), "x"}});
      if (added.table) added.heads = {"Rule", "File"};
      changed.push_back(added);
      want = {gone.table ? "PATCH" : "POST /graphql resolve",
              added.table ? "POST /repos/acme/widgets/issues/7/comments" : "POST /repos/acme/widgets/pulls/7/comments"};
    } else {
      continue;
    }
    server_->ClearRequests();
    ASSERT_EQ(RunInProcess(changed), 0);
    std::vector<std::string> writes;
    for (const std::string& w : Writes()) {
      if (w.starts_with("PATCH") && want[0] == "PATCH") {
        writes.push_back("PATCH");
      } else if (w == "POST /graphql") {
        writes.push_back("POST /graphql resolve");
      } else {
        writes.push_back(w);
      }
    }
    EXPECT_EQ(writes, want) << ::testing::PrintToString(last_logs_);
    ExpectOneCommentPerFinding(changed, victimThread, byRow ? Pull().IssueComments.at(0).Body : victimTable, goneTable);
    if (byRow) {
      EXPECT_EQ(Pull().IssueComments.at(0).Body, TableBody("victim", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {true, false}));
    }

    server_->ClearRequests();
    ASSERT_EQ(RunInProcess(changed), 0);
    EXPECT_THAT(Writes(), IsEmpty()) << ::testing::PrintToString(last_logs_);
    server_.reset();
  }
}

}  // namespace
}  // namespace nw::e2e
