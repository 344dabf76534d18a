#include "base/output.h"

#include <atomic>

#include "base/platform.h"

namespace nw::out {

namespace {

std::atomic<bool> runnerSafe{false};

// U+200D ZERO WIDTH JOINER: invisible where the line is shown, so the text
// still reads as written, but "::" and "##[" are no longer found.
constexpr std::string_view kJoiner = "\xE2\x80\x8D";

Status Raw(Stream s, std::string_view bytes) {
  return s == Stream::kStdout ? platform::WriteStdout(bytes) : platform::WriteStderr(bytes);
}

// The length of the white space (as the runner's own trimming counts it:
// ASCII blanks and controls 9-13, and Unicode's space characters) that
// starts `s`.
size_t LeadingBlank(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      ++i;
      continue;
    }
    std::string_view rest = s.substr(i);
    size_t n = 0;
    for (std::string_view space : {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                   "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"}) {
      if (rest.starts_with(space)) n = space.size();
    }
    // U+2000 to U+200A.
    if (n == 0 && rest.size() >= 3 && rest[0] == '\xE2' && rest[1] == '\x80' &&
        static_cast<unsigned char>(rest[2]) >= 0x80 && static_cast<unsigned char>(rest[2]) <= 0x8A) {
      n = 3;
    }
    if (n == 0) break;
    i += n;
  }
  return i;
}

// Appends one line (no line end in it) to `out`, defanged.
void AppendDefanged(std::string& out, std::string_view line) {
  size_t blank = LeadingBlank(line);
  out.append(line.substr(0, blank));
  line.remove_prefix(blank);
  if (line.starts_with("::")) {
    out += ':';
    out += kJoiner;
    line.remove_prefix(1);
  }
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '#' && i + 2 < line.size() && line[i + 1] == '#' && line[i + 2] == '[') {
      out += '#';
      out += kJoiner;
      continue;
    }
    out += line[i];
  }
}

// `s` with CR (and LF, when `lineFeeds` is false) shown as \r and \n.
std::string ShowBreaks(std::string_view s, bool lineFeeds) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n' && !lineFeeds) {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void SetRunnerSafe(bool on) { runnerSafe.store(on); }
bool RunnerSafe() { return runnerSafe.load(); }

std::string RunnerSafeLine(std::string_view entry) {
  bool ended = entry.ends_with('\n');
  if (ended) entry.remove_suffix(1);
  std::string out;
  out.reserve(entry.size() + 8);
  AppendDefanged(out, ShowBreaks(entry, false));
  if (ended) out += '\n';
  return out;
}

std::string RunnerSafeText(std::string_view text) {
  std::string shown = ShowBreaks(text, true);
  std::string out;
  out.reserve(shown.size() + 8);
  std::string_view rest = shown;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    AppendDefanged(out, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    out += '\n';
    rest.remove_prefix(end + 1);
  }
  return out;
}

Status Line(Stream s, std::string_view entry) {
  if (!RunnerSafe()) return Raw(s, entry);
  return Raw(s, RunnerSafeLine(entry));
}

Status Text(Stream s, std::string_view text) {
  if (!RunnerSafe()) return Raw(s, text);
  return Raw(s, RunnerSafeText(text));
}

Status Command(Stream s, std::string_view command) {
  // A command is one line whatever its builder did: a line break left in it
  // is written the way the runner's own escaping writes one.
  std::string line;
  line.reserve(command.size() + 1);
  for (char c : command) {
    if (c == '\r') {
      line += "%0D";
    } else if (c == '\n') {
      line += "%0A";
    } else {
      line += c;
    }
  }
  line += '\n';
  return Raw(s, line);
}

}  // namespace nw::out
