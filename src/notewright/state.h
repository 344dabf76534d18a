#pragma once
// The adapter's state record: the input tree that the runtime fills from the
// state file's `data` object before the workflow runs and writes back after.
// Every record type declares its descriptor (JSON keys, state annotations and
// description operations), so the state file reader/writer and the input-model
// generator need no code of their own for it. The type names are part of the
// printed input model, lower-case ones included.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"

namespace nw::notewright {

// One row of a table finding. `resolved` exists only at run time: it is never
// read from or written to JSON. Columns given as [] are written back as [],
// absent or null ones as null.
struct Record {
  NullableList<std::string> Columns;
  bool resolved = false;

  // The row's identity across runs, built from its columns only (the status
  // is not part of it). Two rows with different column lists never share one.
  // Defined with the table's text, in comment_table.cc.
  [[nodiscard]] std::string ColumnsID() const;

  static const RecordDescriptor& Descriptor();
};

// The table payload of a finding of type "table".
struct CommentTable {
  std::string Description;
  std::vector<std::string> Heads;
  std::vector<Record> Records;

  // The markdown text of the table, in canonical form, with the extra status
  // column; always ends with a line feed. Defined in comment_table.cc.
  [[nodiscard]] std::string ToMarkdownTable() const;

  static const RecordDescriptor& Descriptor();
};

// One finding handed in by another adapter.
struct NotewrightIssue {
  std::string UID;
  std::string File;
  int64_t LineNumber = 0;
  // The last line of a finding that spans LineNumber..EndLineNumber; 0 for a
  // finding on one line. Its key, endLineNumber, exists only while line spans
  // are enabled (EnableLineSpans), so that without them the state file and
  // the input model stay as they were.
  int64_t EndLineNumber = 0;
  std::string From;
  std::string CommentType;  // exactly "string" or "table"
  std::string Comment;
  std::optional<::nw::notewright::CommentTable> CommentTable;

  static const RecordDescriptor& Descriptor();
};

// Whether the issue records carry endLineNumber (read, written back and shown
// in the input model). Off by default; set once at start-up, before the state
// file is read, by the switch that asks for comments over several lines.
void EnableLineSpans(bool on);

struct pullRequest {
  int64_t Number = 0;
  static const RecordDescriptor& Descriptor();
};

struct ownerInfo {
  std::string Name;
  static const RecordDescriptor& Descriptor();
};

struct branchInfo {
  std::string Name;
  static const RecordDescriptor& Descriptor();
};

struct repository {
  std::string Name;
  pullRequest Pull;
  ownerInfo Owner;
  branchInfo Branch;
  static const RecordDescriptor& Descriptor();
};

struct githubUser {
  std::string Token;
  static const RecordDescriptor& Descriptor();
};

struct githubAPI {
  std::string URL;
  static const RecordDescriptor& Descriptor();
};

struct github {
  repository Repository;
  githubUser User;
  githubAPI API;
  static const RecordDescriptor& Descriptor();
};

// Issues given as [] are written back as [], absent or null ones as null.
struct notewright {
  NullableList<NotewrightIssue> Issues;
  static const RecordDescriptor& Descriptor();
};

struct Scan {
  bool Pull = false;
  static const RecordDescriptor& Descriptor();
};

struct Environment {
  ::nw::notewright::Scan Scan;
  static const RecordDescriptor& Descriptor();
};

// Deliberately without a description operation for AirGap: the input model
// reports it as a missing description.
struct network {
  bool AirGap = false;
  static const RecordDescriptor& Descriptor();
};

// The root of the adapter's input tree (the state file's `data` object).
struct State {
  ::nw::notewright::github Github;
  ::nw::notewright::notewright Notewright;
  ::nw::notewright::Environment Environment;
  ::nw::notewright::network Network;

  static const RecordDescriptor& Descriptor();
};

// Fixed error values, created on first use and never changed. The two token
// failures are wrapped (never copied) when reported, so Is() recognises them.
const Error& authorizationFailErr();
const Error& authenticationFailErr();
// The exact text a create operation reports when GitHub's secondary rate limit
// refuses it; recognised by comparing whole texts.
const Error& apiLimitError();

// Checks the five required inputs (token, repository name, branch name, owner
// name, pull-request number) and logs one error line per empty one, in that
// order. Returns 1 when any is empty, else 0. A text is empty only at length 0,
// the number only at 0.
[[nodiscard]] int64_t verifyRequiredResources(const State& data);

}  // namespace nw::notewright
