/*
 * Reads program output the way a CI runner would, picking out the workflow commands hidden in it,
 * and makes random text that tries to form such commands. Output is cut into lines, each line is
 * tried first as "::name k=v::data" and then as "##[name k=v]data", and the section and data are
 * unescaped only after they have been split apart. No state passes from one line to the next.
 */
#include "base/runner_commands_testing.h"

#include <cctype>
#include <cstdint>

namespace nw::testing {

namespace {

// The code point at the start of `s` and its length in bytes (invalid
// bytes count as one byte each and as no white space).
std::pair<uint32_t, size_t> NextCodePoint(std::string_view s) {
  // Reads s[0] unconditionally, so `s` must not be empty; the trimming loop checks that before
  // each call.
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  if (b(0) < 0x80) return {b(0), 1};
  size_t n = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 1;
  // A stray continuation byte or a sequence cut off by the end of the text advances one byte, so
  // b(i) below never reads past the end.
  if (n == 1 || s.size() < n) return {0xFFFD, 1};
  // The shift keeps just the payload bits of the lead byte: for E2 80 A8, n is 3, 0xE2 & 0x0F
  // gives 2, and the two rounds below give 0x80, then 0x2028.
  uint32_t cp = b(0) & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) cp = (cp << 6) | (b(i) & 0x3F);
  return {cp, n};
}

// White space as .NET's string.TrimStart removes it (char.IsWhiteSpace).
bool IsDotNetWhiteSpace(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

// One pass from left to right that never rescans what it wrote: "%250A" becomes the text "%0A",
// not a line feed. Escapes match in upper case only, and without `property` "%3A" and "%2C" stay
// as they are.
std::string Unescape(std::string_view s, bool property) {
  struct Escape {
    std::string_view from;
    char to;
    bool propertyOnly;
  };
  static constexpr Escape kEscapes[] = {
      {"%25", '%', false}, {"%0D", '\r', false}, {"%0A", '\n', false}, {"%3A", ':', true}, {"%2C", ',', true}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool done = false;
    for (const Escape& e : kEscapes) {
      if ((property || !e.propertyOnly) && s.substr(i).starts_with(e.from)) {
        out += e.to;
        i += e.from.size();
        done = true;
        break;
      }
    }
    if (!done) out += s[i++];
  }
  return out;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // UTF-8 bytes can be where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "name k=v,k=v" into the command's name and properties.
void ReadSection(std::string_view section, RunnerCommand& cmd) {
  size_t space = section.find(' ');
  cmd.name = Lower(section.substr(0, space));
  if (space == std::string_view::npos) return;
  std::string_view props = section.substr(space + 1);
  while (!props.empty()) {
    // Splitting comes before unescaping, so a "%2C" inside a value ends up as a comma without
    // ending the pair.
    size_t comma = props.find(',');
    std::string_view pair = props.substr(0, comma);
    size_t eq = pair.find('=');
    // Pairs without "=" or with an empty key are dropped. Only the first "=" splits, so "a=b=c"
    // gives "a" the value "b=c".
    if (eq != std::string_view::npos && eq > 0) {
      cmd.properties[std::string(pair.substr(0, eq))] = Unescape(pair.substr(eq + 1), true);
    }
    if (comma == std::string_view::npos) break;
    props.remove_prefix(comma + 1);
  }
}

}  // namespace

std::vector<std::string> RunnerLines(std::string_view output) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < output.size(); ++i) {
    char c = output[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(current);
      current.clear();
      // CRLF counts as one break, while a lone CR or LF is a break too: "a\r\n\nb" gives "a", ""
      // and "b".
      if (c == '\r' && i + 1 < output.size() && output[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // Text after the last break is still a line, but a final break adds no empty one.
  if (!current.empty()) lines.push_back(current);
  return lines;
}

std::optional<RunnerCommand> ReadRunnerCommand(std::string_view line) {
  std::string_view trimmed = line;
  while (!trimmed.empty()) {
    auto [cp, n] = NextCodePoint(trimmed);
    if (!IsDotNetWhiteSpace(cp)) break;
    trimmed.remove_prefix(n);
  }
  if (trimmed.starts_with("::")) {
    // Searching from 2 skips the opening colons. Without a closing "::" the line still gets its
    // chance at the legacy form.
    size_t end = trimmed.find("::", 2);
    if (end != std::string_view::npos) {
      RunnerCommand cmd;
      cmd.line = std::string(line);
      ReadSection(trimmed.substr(2, end - 2), cmd);
      cmd.data = Unescape(trimmed.substr(end + 2), false);
      return cmd;
    }
  }
  // The legacy form, anywhere in the line; any case.
  std::string lower = Lower(line);
  size_t start = lower.find("##[");
  if (start == std::string::npos) return std::nullopt;
  size_t close = lower.find(']', start + 3);
  if (close == std::string::npos) return std::nullopt;
  RunnerCommand cmd;
  cmd.line = std::string(line);
  // For "ab##[error]boom", start is 2 and close is 10: the section is the 5 bytes from 5, and the
  // data begins at 11.
  ReadSection(line.substr(start + 3, close - start - 3), cmd);
  cmd.data = Unescape(line.substr(close + 1), false);
  return cmd;
}

std::string HostileRunnerText(std::mt19937& rng) {
  static constexpr std::string_view kPieces[] = {"\r",
                                                 "\n",
                                                 "\r\n",
                                                 "%",
                                                 "%0A",
                                                 "%25",
                                                 ":",
                                                 ",",
                                                 "::",
                                                 "##[",
                                                 "#",
                                                 "[",
                                                 "]",
                                                 "::stop-commands::",
                                                 "::add-mask::",
                                                 "::error file=a.c,line=1::",
                                                 "##[set-output name=x;]",
                                                 "::warning::",
                                                 " ",
                                                 "\t",
                                                 "\xE2\x80\xA8",
                                                 "\xE2\x80\xA9",
                                                 "\xC2\x85",
                                                 "\xC2\xA0",
                                                 "\xE3\x80\x80",
                                                 "a",
                                                 "Z",
                                                 "1",
                                                 "-",
                                                 "/",
                                                 "\xC3\xA9",
                                                 "\xE2\x80\x8D"};
  // Both bounds are inclusive, hence the -1. Neighbouring pieces can join into new markers, such
  // as ":" and ":" into "::".
  std::uniform_int_distribution<size_t> count(1, 12), piece(0, std::size(kPieces) - 1);
  std::string text;
  for (size_t n = count(rng); n > 0; --n) text += kPieces[piece(rng)];
  return text;
}

// Commands keep the order of their lines; a "stop-commands" is listed like the others and does not
// silence those after it.
std::vector<RunnerCommand> ReadRunnerCommands(std::string_view output) {
  std::vector<RunnerCommand> commands;
  for (const std::string& line : RunnerLines(output)) {
    if (auto cmd = ReadRunnerCommand(line)) commands.push_back(*std::move(cmd));
  }
  return commands;
}

}  // namespace nw::testing
