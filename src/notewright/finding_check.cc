#include "notewright/finding_check.h"

#include <set>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "log/exported.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/comment_table.h"

namespace nw::notewright {
namespace {

constexpr std::string_view kStringType = "string";
constexpr std::string_view kTableType = "table";

// The first reason, in the order the posting checks them, why `f` cannot be
// posted.
std::optional<Note> SkipReason(const CheckedFinding& f) {
  const NotewrightIssue& issue = *f.issue;
  if (issue.UID.empty()) return Note{log::WarnLevel, Sprintf("an issue with empty uid found from %s", issue.From)};
  // A comment whose header could not be read back would be posted again on
  // every run, so a UID too long for the header is refused.
  if (!headerCarries(issue.UID)) {
    return Note{log::WarnLevel,
                Sprintf("an issue with a uid of %d bytes found from %s: a comment header carries at most %d, "
                        "skipping it",
                        issue.UID.size(), issue.From, kMaxHeaderUIDSize)};
  }
  if (f.table) {
    if (f.tableProblem) return Note{log::WarnLevel, *f.tableProblem};
    return std::nullopt;
  }
  if (issue.File.empty()) {
    return Note{log::DebugLevel, Sprintf("The file path of issue %s:%s is empty, skipping provide review comment",
                                         issue.From, issue.UID)};
  }
  if (issue.LineNumber == 0) {
    return Note{log::DebugLevel, Sprintf("The line number of issue %s:%s is empty, skipping provide review comment",
                                         issue.From, issue.UID)};
  }
  return std::nullopt;
}

}  // namespace

Result<CheckedFindings> checkFindings(const std::vector<NotewrightIssue>& issues) {
  for (const NotewrightIssue& issue : issues) {
    if (issue.CommentType != kStringType && issue.CommentType != kTableType) {
      return Fail(Errorf("Unknown comment type %s from %s", issue.CommentType, issue.From));
    }
  }
  CheckedFindings out;
  out.findings.reserve(issues.size());
  // A review comment and a table comment are told apart by their type, so a
  // string and a table finding may share a UID; within one type the first
  // finding with a UID is the one.
  std::set<std::string> seen[2];
  for (const NotewrightIssue& issue : issues) {
    CheckedFinding& f = out.findings.emplace_back();
    f.issue = &issue;
    f.table = issue.CommentType == kTableType;
    f.key = utf8::Repair(issue.UID);
    if (f.table) f.tableProblem = tableProblem(issue);
    f.skip = SkipReason(f);
    if (!issue.UID.empty() && !seen[f.table].insert(f.key).second) {
      f.first = false;
      out.duplicates.push_back(
          {log::WarnLevel,
           Sprintf("an issue with duplicate uid %s found from %s: another %s issue has it, only the first is posted",
                   issue.UID, issue.From, issue.CommentType)});
    }
  }
  return out;
}

std::optional<std::string> tableProblem(const NotewrightIssue& issue) {
  const CommentTable empty;
  const CommentTable& table = issue.CommentTable ? *issue.CommentTable : empty;
  if (table.Heads.empty() || table.Records.empty()) {
    return Sprintf("Empty table records of issue %s from %s", issue.UID, issue.From);
  }
  for (const Record& r : table.Records) {
    if (r.Columns.size() != table.Heads.size()) {
      return Sprintf("The record column count does not match the head count of issue %s from %s: %d vs %d", issue.UID,
                     issue.From, r.Columns.size(), table.Heads.size());
    }
  }
  std::vector<std::string> heads;
  heads.reserve(table.Heads.size());
  for (const std::string& h : table.Heads) heads.push_back(canonicalCell(h));
  const size_t size = sizeOnGitHub(renderTableHeadLine(heads));
  if (size > kMaxHeadLineSize) {
    return Sprintf("The heads of issue %s from %s take %d bytes, more than the %d a table comment can give them",
                   issue.UID, issue.From, size, kMaxHeadLineSize);
  }
  return std::nullopt;
}

bool isIssueTableValid(const NotewrightIssue& issue) {
  const std::optional<std::string> problem = tableProblem(issue);
  if (problem) log::Warn(*problem);
  return !problem;
}

}  // namespace nw::notewright
