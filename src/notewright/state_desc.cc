// Descriptors of the state record: JSON keys, state annotations and the
// description operations whose texts the input model prints.

#include "notewright/state.h"

namespace nw::notewright {

namespace {
// The gate of endLineNumber; a process-wide option like the flags it follows.
bool lineSpans = false;  // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)
}  // namespace

// Flips the flag at run time. The NotewrightIssue descriptor keeps the flag's address and not its
// value, so a switch also reaches a descriptor that is already built. For an issue given with
// lineNumber 3 and endLineNumber 5, EndLineNumber loads as 0 and the key is not saved while the
// flag is off; while it is on, 5 is loaded and saved.
void EnableLineSpans(bool on) { lineSpans = on; }

// The function-local static is built on the first call and lives until the program ends, so the
// returned reference stays valid and later calls get the same object. The other Descriptor()
// functions here work the same way.
const RecordDescriptor& Record::Descriptor() {
  // The "-" key keeps resolved out of the JSON, so a saved row holds columns alone. Without
  // omitempty, columns is written even when it has nothing: an absent list comes back as null, an
  // empty one as [].
  static const RecordDescriptor d = RecordBuilder<Record>("Record")
                                        .Field("Columns", &Record::Columns, "columns")
                                        .Field("resolved", &Record::resolved, "-")
                                        .Describe("ColumnsDesc", "The columns of the table")
                                        .Build();
  return d;
}

const RecordDescriptor& CommentTable::Descriptor() {
  // With omitempty on all three fields, null and empty lists are both dropped, so a table that is
  // present but has no content is saved as {}.
  static const RecordDescriptor d = RecordBuilder<CommentTable>("CommentTable")
                                        .Field("Description", &CommentTable::Description, "description,omitempty")
                                        .Field("Heads", &CommentTable::Heads, "heads,omitempty")
                                        .Field("Records", &CommentTable::Records, "records,omitempty")
                                        .Describe("DescriptionDesc", "The description about the table")
                                        .Describe("HeadsDesc", "The heads of the table")
                                        .Describe("RecordsDesc", "The records of the table")
                                        .Build();
  return d;
}

// Field order here is key order in the saved file. The keys uid, from and commentType are written
// even when empty, while the omitempty ones vanish at their zero value, so a lineNumber of 0 is
// not saved.
const RecordDescriptor& NotewrightIssue::Descriptor() {
  // OnlyWhile gates the field added just before it, so it must stay directly behind EndLineNumber.
  // It takes a pointer, which is why the flag has to outlive this static.
  static const RecordDescriptor d =
      RecordBuilder<NotewrightIssue>("NotewrightIssue")
          .Field("UID", &NotewrightIssue::UID, "uid")
          .Field("File", &NotewrightIssue::File, "file,omitempty")
          .Field("LineNumber", &NotewrightIssue::LineNumber, "lineNumber,omitempty")
          .Field("EndLineNumber", &NotewrightIssue::EndLineNumber, "endLineNumber,omitempty")
          .OnlyWhile(&lineSpans)
          .Field("From", &NotewrightIssue::From, "from")
          .Field("CommentType", &NotewrightIssue::CommentType, "commentType")
          .Field("Comment", &NotewrightIssue::Comment, "comment,omitempty")
          .Field("CommentTable", &NotewrightIssue::CommentTable, "commentTable,omitempty")
          .Describe("UIDDesc", "The unique ID of the issue ")
          .Describe("FileDesc", "The relative path to the file that necessitates a comment")
          .Describe("LineNumberDesc", "The line of the blob in the pull request diff that the comment applies to")
          .Describe("EndLineNumberDesc", "The last line of the blob that the comment spans, from lineNumber on")
          .Describe("FromDesc", "The reporter of the issue")
          .Describe("CommentTypeDesc", "The comment content type, could be string or table")
          .Describe("CommentDesc", "The string comment details")
          .Describe("CommentTableDesc", "The table comment details")
          .Build();
  return d;
}

// An absent or null number is loaded as 0 and, lacking omitempty, saved as 0.
const RecordDescriptor& pullRequest::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<pullRequest>("pullRequest")
                                        .Field("Number", &pullRequest::Number, "number", "in")
                                        .Describe("NumberDesc", "The GitHub pull request number of the current run")
                                        .Build();
  return d;
}

const RecordDescriptor& ownerInfo::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<ownerInfo>("ownerInfo")
                                        .Field("Name", &ownerInfo::Name, "name", "in")
                                        .Describe("NameDesc", "Owner name for the Github repository")
                                        .Build();
  return d;
}

const RecordDescriptor& branchInfo::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<branchInfo>("branchInfo")
                                        .Field("Name", &branchInfo::Name, "name", "in")
                                        .Describe("NameDesc", "Branch name for the Github repository")
                                        .Build();
  return d;
}

// The nested records are written even when the input leaves them out: a repository given as null
// is saved with name "", pull.number 0, and empty owner and branch names.
const RecordDescriptor& repository::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<repository>("repository")
                                        .Field("Name", &repository::Name, "name", "in")
                                        .Field("Pull", &repository::Pull, "pull")
                                        .Field("Owner", &repository::Owner, "owner")
                                        .Field("Branch", &repository::Branch, "branch")
                                        .Describe("NameDesc", "Name of the Github repository")
                                        .Build();
  return d;
}

const RecordDescriptor& githubUser::Descriptor() {
  // The sensitive mark does not alter the state file: a token that was loaded is written back with
  // its value, as the round trip requires.
  static const RecordDescriptor d = RecordBuilder<githubUser>("githubUser")
                                        .Field("Token", &githubUser::Token, "token", "in,sensitive")
                                        .Describe("TokenDesc", "Access token for Github API authentication")
                                        .Build();
  return d;
}

const RecordDescriptor& githubAPI::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<githubAPI>("githubAPI")
                                        .Field("URL", &githubAPI::URL, "url", "in")
                                        .Describe("URLDesc", "API URL for Github")
                                        .Build();
  return d;
}

const RecordDescriptor& github::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<github>("github")
                                        .Field("Repository", &github::Repository, "repository")
                                        .Field("User", &github::User, "user")
                                        .Field("API", &github::API, "api")
                                        .Build();
  return d;
}

// A null element in issues becomes an issue with each field at zero, saved as uid, from and
// commentType, all "". The list itself is always written, as null or [] if there is nothing in it.
const RecordDescriptor& notewright::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<notewright>("notewright")
          .Field("Issues", &notewright::Issues, "issues", "in")
          .Describe("IssuesDesc",
                    "The issues from other adapters that consumed by Git Notewright to create review "
                    "comments.")
          .Build();
  return d;
}

// Here pull is a boolean, whereas the key of the same name under repository holds a record.
const RecordDescriptor& Scan::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<Scan>("Scan")
          .Field("Pull", &Scan::Pull, "pull", "in")
          .Describe("PullDesc", "A boolean represents if the pipeline is triggered by a MR/PR event")
          .Build();
  return d;
}

const RecordDescriptor& Environment::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<Environment>("Environment").Field("Scan", &Environment::Scan, "scan").Build();
  return d;
}

const RecordDescriptor& network::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<network>("network").Field("AirGap", &network::AirGap, "airGap", "in").Build();
  return d;
}

// Describes the value under the file's "data" key and reaches the other records through its
// fields. If data is null or absent, the whole tree is still saved, with github, notewright,
// environment and network in this order and their fields at zero.
const RecordDescriptor& State::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<State>("State")
                                        .Field("Github", &State::Github, "github")
                                        .Field("Notewright", &State::Notewright, "notewright")
                                        .Field("Environment", &State::Environment, "environment")
                                        .Field("Network", &State::Network, "network")
                                        .Build();
  return d;
}

}  // namespace nw::notewright
