/*
 * Builds Markdown and plain text for a result. FillArguments puts arguments into a message
 * template, and ReviewCommentText sets a finished message under its level and adds the rule as a
 * code span, linked when the help URI passes IsWebLink. SingleLine flattens text by itself. The
 * functions share no state and return new strings.
 */
#include "importer/message.h"

#include <algorithm>

namespace nw::importer {

namespace {

// Only web links: a help "URI" is sometimes free text, and other schemes
// have no business in a comment.
bool IsWebLink(std::string_view uri) {
  if (!uri.starts_with("https://") && !uri.starts_with("http://")) return false;
  // Blanks, control characters and these delimiters could break the link's markup. The cast
  // matters where char is signed: UTF-8 bytes above 0x7F would be negative there and count as
  // control characters.
  return std::none_of(uri.begin(), uri.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == '<' || c == '>' || c == '"' || c == '`';
  });
}

// Parentheses would end a Markdown link destination early.
std::string LinkDestination(std::string_view uri) {
  std::string out;
  for (char c : uri) {
    if (c == '(') {
      out += "%28";
    } else if (c == ')') {
      out += "%29";
    } else {
      out += c;
    }
  }
  return out;
}

std::string Capitalized(std::string_view word) {
  std::string out(word);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

}  // namespace

// Works in one pass from left to right and does not rescan inserted arguments, so braces inside an
// argument stay as they are. With the argument "x", "{{0}} {0}" becomes "{0} x".
std::string FillArguments(std::string_view text, const std::vector<std::string>& arguments) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if ((c == '{' || c == '}') && i + 1 < text.size() && text[i + 1] == c) {
      out += c;
      ++i;
      continue;
    }
    if (c == '{') {
      size_t close = text.find('}', i + 1);
      std::string_view digits = close == std::string_view::npos ? "" : text.substr(i + 1, close - i - 1);
      // Nine digits at most keep the value within 32 bits, so std::stoul cannot throw for being
      // out of range.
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
    // A brace that starts no usable placeholder lands here too, and the characters after it follow
    // one by one.
    out += c;
  }
  return out;
}

// The fence is one backtick longer than the longest run inside: "a``b" has a run of 2 and gets a
// fence of 3.
std::string CodeSpan(std::string_view text) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  std::string fence(longest + 1, '`');
  // A blank on each side keeps a backtick at either end from joining the fence.
  bool pad = longest > 0;
  return fence + (pad ? " " : "") + std::string(text) + (pad ? " " : "") + fence;
}

std::string ReviewCommentText(const CommentParts& parts) {
  std::string out = "**" + Capitalized(parts.level) + "**: " + parts.message;
  if (!parts.ruleId.empty()) {
    out += "\n\nRule: ";
    if (IsWebLink(parts.helpUri)) {
      out += "[" + CodeSpan(parts.ruleId) + "](" + LinkDestination(parts.helpUri) + ")";
    } else {
      out += CodeSpan(parts.ruleId);
    }
  }
  return out;
}

std::string SingleLine(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t' || c == ' ') {
      // A blank is only noted here and written before the next visible character, so trailing ones
      // are dropped; while `out` is empty, leading ones are too. " a \n b " becomes "a b".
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
