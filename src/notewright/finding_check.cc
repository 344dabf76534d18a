#include "notewright/finding_check.h"

#include <vector>

#include "base/format.h"
#include "log/exported.h"
#include "notewright/comment_body.h"
#include "notewright/comment_size.h"
#include "notewright/comment_table.h"

namespace nw::notewright {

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
