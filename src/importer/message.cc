/*
 * Builds the text of a review comment from parts that are either ready Markdown or plain text.
 * ReviewCommentText joins its blocks with blank lines in a fixed order: CodeSpan quotes the rule
 * id, RuleIdSaysNothing decides whether the title follows it, and SingleLine flattens that title
 * before it is escaped. FillArguments stands apart and fills a message template in one pass. No
 * function keeps state between calls.
 */
#include "importer/message.h"

#include <algorithm>

#include "importer/markdown_escape.h"

namespace nw::importer {

namespace {

std::string Capitalized(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

std::string FillArguments(std::string_view text, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Doubled braces are tested before placeholders, so "{{0}}" yields "{", "0" and "}" and never
    // looks up argument 0.
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c == '{') {
      size_t close = text.find('}', i + 1);
      std::string_view digits = close == std::string_view::npos ? "" : text.substr(i + 1, close - i - 1);
      // Nine digits at most keep std::stoul in range. A longer number, like an index past the
      // arguments, falls through and is copied as written.
      bool number = !digits.empty() && digits.size() <= 9 &&
                    std::all_of(digits.begin(), digits.end(), [](char d) { return d >= '0' && d <= '9'; });
      if (number) {
        size_t n = std::stoul(std::string(digits));
        if (n < arguments.size()) {
          out += arguments[n];
          i = close;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}

std::string CodeSpan(std::string_view text) {
  const size_t longest = LongestBacktickRun(text);
  std::string fence(longest + 1, '`');
  // A blank on each side keeps a backtick at either end from joining the fence.
  bool pad = longest > 0;
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

std::string ReviewCommentText(const CommentParts& parts) {
  std::string out = "**" + Capitalized(parts.level) + "**:" + (parts.messageOnItsOwn ? "\n\n" : " ") + parts.message;
  if (!parts.fix.empty()) out += "\n\n" + parts.fix;
  const bool linked = IsWebLink(parts.helpUri);
  if (!parts.ruleId.empty()) {
    out += "\n\nRule: ";
    if (linked) {
      out += "[" + CodeSpan(parts.ruleId) + "](" + LinkDestination(parts.helpUri) + ")";
    } else {
      out += CodeSpan(parts.ruleId);
    }
    if (!parts.ruleTitle.empty() && RuleIdSaysNothing(parts.ruleId)) {
      out += " \xE2\x80\x94 " + EscapeMarkdown(SingleLine(parts.ruleTitle), MarkdownPlace::kBlock);
    }
  }
  if (!linked && !parts.help.empty()) {
    out += "\n\n<details><summary>About this rule</summary>\n\n" + parts.help + "\n\n</details>";
  }
  return out;
}

bool RuleIdSaysNothing(std::string_view ruleId) {
  size_t run = 0;
  for (char c : ruleId) {
    // Anything but an ASCII letter restarts the count: "MD013" reaches 2, while "no-var" reaches 3
    // at its last letter.
    run = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ? run + 1 : 0;
    if (run >= 3) return false;
  }
  return true;
}

std::string SingleLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // A blank is only remembered here and is written once another character follows, so neither
      // end gets one.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace nw::importer
