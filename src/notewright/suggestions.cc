#include "notewright/suggestions.h"

#include <cstddef>

namespace nw::notewright {

namespace {

// A line's fence, as CommonMark reads it: up to three blanks, then a run of
// three or more backticks or tildes.
struct Fence {
  size_t indent = 0;
  char mark = 0;  // 0: the line is no fence
  size_t length = 0;
  std::string_view info;  // the rest of the line, blanks around it removed
};

std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

Fence fenceOf(std::string_view line) {
  Fence f;
  while (f.indent < line.size() && f.indent < 3 && line[f.indent] == ' ') ++f.indent;
  if (f.indent >= line.size() || (line[f.indent] != '`' && line[f.indent] != '~')) return {};
  const char mark = line[f.indent];
  size_t end = f.indent;
  while (end < line.size() && line[end] == mark) ++end;
  if (end - f.indent < 3) return {};
  f.info = trimBlanks(line.substr(end));
  // A backtick fence's info string holds no backtick (else it is code).
  if (mark == '`' && f.info.find('`') != std::string_view::npos) return {};
  f.mark = mark;
  f.length = end - f.indent;
  return f;
}

}  // namespace

std::string WithoutSuggestions(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  Fence open;  // the fence of the code block the scan is in, if any
  size_t start = 0;
  while (start < body.size()) {
    size_t end = body.find('\n', start);
    end = end == std::string_view::npos ? body.size() : end + 1;
    const std::string_view line = body.substr(start, end - start);
    start = end;
    const Fence f = fenceOf(line);
    if (open.mark != 0) {
      // Only a fence of the same mark, at least as long and without an info
      // string, closes the block.
      if (f.mark == open.mark && f.length >= open.length && f.info.empty()) open = {};
      out += line;
      continue;
    }
    if (f.mark == 0) {
      out += line;
      continue;
    }
    open = f;
    const std::string_view word = f.info.substr(0, f.info.find_first_of(" \t"));
    if (word != "suggestion") {
      out += line;
      continue;
    }
    out += line.substr(0, f.indent + f.length);
    if (line.ends_with("\r\n")) {
      out += "\r\n";
    } else if (line.ends_with('\n')) {
      out += '\n';
    }
  }
  return out;
}

}  // namespace nw::notewright
