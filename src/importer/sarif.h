#pragma once
// SARIF 2.1.0 logs: the part of the format that turning results into pull
// request comments needs, read through the project's descriptor reader.
// Everything else in a log (properties, invocations' notifications, code
// flows, graphs, ...) is skipped while reading.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"

namespace nw::importer::sarif {

// A text with an optional Markdown form (GitHub-flavoured, by the format).
struct MultiformatMessageString {
  std::string Text;
  std::optional<std::string> Markdown;
  static const RecordDescriptor& Descriptor();
};

struct ReportingConfiguration {
  std::string Level;  // "none" | "note" | "warning" | "error"; empty when absent
  static const RecordDescriptor& Descriptor();
};

// A rule's metadata.
struct ReportingDescriptor {
  std::string Id;
  std::string Name;
  std::optional<MultiformatMessageString> ShortDescription;
  std::string HelpUri;
  std::optional<MultiformatMessageString> Help;
  std::map<std::string, MultiformatMessageString> MessageStrings;
  ReportingConfiguration DefaultConfiguration;
  static const RecordDescriptor& Descriptor();
};

struct ToolComponentReference {
  std::string Name;
  int64_t Index = -1;
  static const RecordDescriptor& Descriptor();
};

// Names a rule by id and/or by its position in a tool component's rules.
struct ReportingDescriptorReference {
  std::string Id;
  int64_t Index = -1;
  std::optional<ToolComponentReference> ToolComponent;
  static const RecordDescriptor& Descriptor();
};

// The tool's driver or one of its extensions.
struct ToolComponent {
  std::string Name;
  std::vector<ReportingDescriptor> Rules;
  std::map<std::string, MultiformatMessageString> GlobalMessageStrings;
  static const RecordDescriptor& Descriptor();
};

struct Tool {
  std::optional<ToolComponent> Driver;
  std::vector<ToolComponent> Extensions;
  static const RecordDescriptor& Descriptor();
};

struct ArtifactLocation {
  std::optional<std::string> Uri;
  std::string UriBaseId;
  int64_t Index = -1;
  static const RecordDescriptor& Descriptor();
};

struct ArtifactContent {
  std::string Text;
  static const RecordDescriptor& Descriptor();
};

struct Region {
  std::optional<int64_t> StartLine;  // absent: the region gives no line
  std::optional<int64_t> StartColumn;
  std::optional<int64_t> EndLine;
  std::optional<int64_t> EndColumn;  // the column after the region's last character
  int64_t CharOffset = -1;           // -1: absent
  std::optional<int64_t> CharLength;
  int64_t ByteOffset = -1;  // -1: absent
  std::optional<int64_t> ByteLength;
  std::optional<ArtifactContent> Snippet;
  static const RecordDescriptor& Descriptor();
};

struct PhysicalLocation {
  std::optional<sarif::ArtifactLocation> ArtifactLocation;
  std::optional<sarif::Region> Region;
  static const RecordDescriptor& Descriptor();
};

struct Location {
  int64_t Id = -1;  // what an embedded link "[text](id)" names
  std::optional<sarif::PhysicalLocation> PhysicalLocation;
  static const RecordDescriptor& Descriptor();
};

struct Message {
  std::optional<std::string> Text;
  std::optional<std::string> Markdown;
  std::string Id;
  std::vector<std::string> Arguments;
  static const RecordDescriptor& Descriptor();
};

struct Suppression {
  std::string Status;  // empty (accepted) | "accepted" | "underReview" | "rejected"
  static const RecordDescriptor& Descriptor();
};

// One change to one region of a file.
struct Replacement {
  Region DeletedRegion;
  std::optional<ArtifactContent> InsertedContent;  // absent: nothing inserted
  static const RecordDescriptor& Descriptor();
};

struct ArtifactChange {
  sarif::ArtifactLocation ArtifactLocation;
  std::vector<Replacement> Replacements;
  static const RecordDescriptor& Descriptor();
};

// A proposed fix: changes to one or more files.
struct Fix {
  std::optional<Message> Description;
  std::vector<ArtifactChange> ArtifactChanges;
  static const RecordDescriptor& Descriptor();
};

struct Result {
  std::string RuleId;
  int64_t RuleIndex = -1;
  std::optional<ReportingDescriptorReference> Rule;
  std::string Kind;   // empty means "fail"
  std::string Level;  // empty: taken from the rule's configuration
  std::optional<sarif::Message> Message;
  std::vector<Location> Locations;
  std::vector<Location> RelatedLocations;
  std::vector<Fix> Fixes;
  std::map<std::string, std::string> PartialFingerprints;
  std::map<std::string, std::string> Fingerprints;
  std::vector<Suppression> Suppressions;
  std::string BaselineState;
  static const RecordDescriptor& Descriptor();
};

struct Artifact {
  std::optional<ArtifactLocation> Location;
  static const RecordDescriptor& Descriptor();
};

// A rule's configuration as one run of the tool had it.
struct ConfigurationOverride {
  ReportingDescriptorReference Rule;  // JSON key "descriptor"
  ReportingConfiguration Configuration;
  static const RecordDescriptor& Descriptor();
};

struct Invocation {
  std::vector<ConfigurationOverride> RuleConfigurationOverrides;
  static const RecordDescriptor& Descriptor();
};

struct Run {
  std::optional<sarif::Tool> Tool;
  std::string ColumnKind;  // "utf16CodeUnits", "unicodeCodePoints" or empty
  std::vector<Artifact> Artifacts;
  std::map<std::string, ArtifactLocation> OriginalUriBaseIds;
  std::vector<Invocation> Invocations;
  std::vector<sarif::Result> Results;
  static const RecordDescriptor& Descriptor();
};

struct Log {
  std::optional<std::string> Version;
  std::vector<Run> Runs;
  static const RecordDescriptor& Descriptor();
};

// The largest SARIF file read: 1 GiB, far beyond what scanners write for
// one repository (GitHub's own code scanning takes 10 MB compressed), yet a
// bound on the memory a file can claim.
inline constexpr size_t kMaxLogBytes = size_t{1} << 30;

// Reads and checks the SARIF log in the file at `path`, a regular file of at
// most kMaxLogBytes. Unknown properties are ignored. Errors name the file
// and the JSON path of the fault:
//   results.sarif: runs[0].results[2].message: a message needs "text" or "id"
// They cover a path that is no regular file ("open PATH: not a regular
// file") or too big, invalid JSON, values of the wrong kind, a version other
// than 2.1.0 and the members the format requires that a comment depends on
// (the tool's name, each result's message).
[[nodiscard]] nw::Result<Log> ReadLog(const std::string& path);

// Like ReadLog, for the text of a log; errors start with `name`.
[[nodiscard]] nw::Result<Log> ParseLog(std::string_view text, std::string_view name);

}  // namespace nw::importer::sarif
