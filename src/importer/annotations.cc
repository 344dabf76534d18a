/*
 * Builds GitHub Actions workflow commands from findings and decides which findings get one.
 * AnnotateFindings goes through the findings once per kind, spends the step and job allowances
 * left after earlier annotations, and has AnnotationCommand format each finding it accepts. All
 * text from a finding passes through Escape on its way into a command, which keeps the command on
 * one line and its parts separable.
 */
#include "importer/annotations.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "importer/plural.h"

namespace nw::importer {

namespace {

std::string Escape(std::string_view s, bool property) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      // Without this, a message that literally contains "%0A" would be read back as a line feed;
      // it is sent as "%250A" instead.
      case '%': out += "%25"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      case ':':
        if (property) {
          out += "%3A";
        } else {
          out += c;
        }
        break;
      case ',':
        if (property) {
          out += "%2C";
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

// Groups the levels as Kind does. The two must agree, or a command would draw on another kind's
// allowance.
std::string_view CommandName(Level level) {
  switch (level) {
    case Level::kError: return "error";
    case Level::kWarning: return "warning";
    case Level::kNote:
    case Level::kNone: break;
  }
  return "notice";
}

// Index of the runner's allowance a level draws on: 0 errors, 1 warnings, 2 notices.
size_t Kind(Level level) {
  switch (level) {
    case Level::kError: return 0;
    case Level::kWarning: return 1;
    case Level::kNote:
    case Level::kNone: break;
  }
  return 2;
}

}  // namespace

std::string EscapeCommandData(std::string_view s) { return Escape(s, false); }

std::string EscapeCommandProperty(std::string_view s) { return Escape(s, true); }

std::string AnnotationCommand(const FindingRecord& f) {
  std::vector<std::string> props;
  if (!f.file.empty()) {
    props.push_back("file=" + EscapeCommandProperty(f.file));
    if (f.line > 0) {
      props.push_back(Sprintf("line=%d", f.line));
      props.push_back(Sprintf("endLine=%d", std::max(f.line, f.endLine)));
    }
  }
  const std::string title = FindingTitle(f);
  if (!title.empty()) props.push_back("title=" + EscapeCommandProperty(title));
  std::string out = "::" + std::string(CommandName(f.level));
  // A blank precedes the first property and commas the later ones; with no properties the result
  // is simply "::notice::MESSAGE".
  for (size_t i = 0; i < props.size(); ++i) out += (i == 0 ? " " : ",") + props[i];
  return out + "::" + EscapeCommandData(f.message);
}

Annotations AnnotateFindings(const std::vector<FindingRecord>& findings, AnnotationCounts used) {
  // These can go below zero: 12 warnings already written leave -2, which is why the loop tests for
  // <= 0.
  std::array<int, 3> left = {kStepErrorAnnotations - used.errors, kStepWarningAnnotations - used.warnings,
                             kStepNoticeAnnotations - used.notices};
  int jobLeft = kJobAnnotations - used.errors - used.warnings - used.notices;
  Annotations out;
  // The outer loop runs over kinds so that errors draw on the shared job allowance before
  // warnings, and warnings before notices.
  for (size_t kind = 0; kind < left.size(); ++kind) {
    for (const FindingRecord& f : findings) {
      if (Kind(f.level) != kind) continue;
      if (left[kind] <= 0 || jobLeft <= 0) {
        // The loop goes on after the limit, so each finding ends up either as a command or in
        // notShown.
        ++out.notShown;
        continue;
      }
      out.commands.push_back(AnnotationCommand(f));
      --left[kind];
      --jobLeft;
    }
  }
  return out;
}

std::string NotShownLine(int notShown) {
  return Sprintf(
      "%s not shown as annotations: GitHub keeps at most %d error, %d warning and %d notice "
      "annotations per step and %d per job; the job summary lists every finding.",
      Counted(notShown, "finding is", "findings are"), kStepErrorAnnotations, kStepWarningAnnotations,
      kStepNoticeAnnotations, kJobAnnotations);
}

}  // namespace nw::importer
