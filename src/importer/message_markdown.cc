/*
 * Turns a message into Markdown that can be posted, by one of two routes. Plain text is scanned
 * byte by byte: embedded links are taken out, their text is collected with the byte ranges to
 * link, and EscapeMarkdown then writes the whole. Markdown is parsed into a cmark tree, its links,
 * images and raw HTML are rewritten there, and the tree is written out again. Both routes let
 * Resolve decide where a target leads, so a location id and a web address are treated alike in
 * each.
 */
#include "importer/message_markdown.h"

#include <cmark-gfm.h>

#include <algorithm>
#include <vector>

#include "importer/gfm_document.h"

namespace nw::importer {

namespace {

// Eighteen digits always fit in 64 bits, so the std::stoll in Resolve cannot overflow. A longer
// number is not taken as an id.
bool AllDigits(std::string_view s) {
  return !s.empty() && s.size() <= 18 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "scheme:" at the start: an absolute URI, as the format wants a link's
// target to be when it is not a location's id.
bool HasScheme(std::string_view s) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  if (!((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return false;
  return std::all_of(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
           c == '.';
  });
}

// Where a link's target leads: a related location, a web link, or nowhere.
std::optional<std::string> Resolve(std::string_view target, const LocationLink& link) {
  // Digits are tried first, as a location id. An empty `link` function is allowed and resolves no
  // id.
  if (AllDigits(target)) return link ? link(std::stoll(std::string(target))) : std::nullopt;
  if (IsWebLink(target)) return std::string(target);
  return std::nullopt;
}

// An embedded link at text[at] ("[" ... "](" target ")"), on one line, with
// text inside: its end, its text (brackets unescaped) and its target.
struct Embedded {
  size_t end;
  std::string text;
  std::string_view target;
};

// The caller guarantees that text[at] is "[". A second unescaped "[" ends the attempt; the caller
// then copies the first one and moves on by a byte, so in "[a [b](0)" the inner link is still
// found. The returned target is a view into `text` and must not outlive it.
std::optional<Embedded> EmbeddedAt(std::string_view text, size_t at) {
  Embedded e{0, {}, {}};
  size_t i = at + 1;
  for (;; ++i) {
    if (i >= text.size() || text[i] == '[' || text[i] == '\n' || text[i] == '\r') return std::nullopt;
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == ']')) {
      e.text += text[++i];
      continue;
    }
    if (text[i] == ']') break;
    e.text += text[i];
  }
  if (i + 1 >= text.size() || text[i + 1] != '(') return std::nullopt;
  // Parentheses inside the target pair up, as in a Markdown link.
  size_t close = i + 2;
  for (int depth = 0; close < text.size(); ++close) {
    if (text[close] == '(') ++depth;
    if (text[close] == ')' && depth-- == 0) break;
  }
  if (close >= text.size()) return std::nullopt;
  e.target = text.substr(i + 2, close - i - 2);
  if (!AllDigits(e.target) && !HasScheme(e.target)) return std::nullopt;
  // The cast keeps UTF-8 bytes above 0x7F from counting as negative, and so as blanks, where char
  // is signed.
  if (std::any_of(e.target.begin(), e.target.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) {
    return std::nullopt;
  }
  if (e.text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
  e.end = close + 1;
  return e;
}

// Inserting a child before `node` also unlinks it from `node`, so the loop reaches the next child
// and their order is kept. Children left inside would be freed with the node.
void FreeAfterMovingChildren(cmark_node* node) {
  while (cmark_node* child = cmark_node_first_child(node)) cmark_node_insert_before(node, child);
  cmark_node_free(node);
}

cmark_node* TextNode(const char* literal) {
  cmark_node* text = cmark_node_new(CMARK_NODE_TEXT);
  cmark_node_set_literal(text, literal);
  return text;
}

// Raw HTML of a block, as a paragraph of its lines.
void HtmlBlockAsText(cmark_node* node) {
  std::string_view html = cmark_node_get_literal(node) != nullptr ? cmark_node_get_literal(node) : "";
  while (html.ends_with('\n')) html.remove_suffix(1);
  cmark_node* paragraph = cmark_node_new(CMARK_NODE_PARAGRAPH);
  size_t start = 0;
  // "<=" lets empty HTML still give one empty text node. "<div>\nblock\n</div>" gives three text
  // nodes with two soft breaks between them.
  while (start <= html.size()) {
    size_t end = std::min(html.find('\n', start), html.size());
    if (start > 0) cmark_node_append_child(paragraph, cmark_node_new(CMARK_NODE_SOFTBREAK));
    cmark_node_append_child(paragraph, TextNode(std::string(html.substr(start, end - start)).c_str()));
    start = end + 1;
  }
  cmark_node_insert_before(node, paragraph);
  cmark_node_free(node);
}

}  // namespace

std::string PlainMessageMarkdown(std::string_view text, const LocationLink& link, MarkdownPlace place) {
  std::string plain;
  plain.reserve(text.size());
  std::vector<MarkdownLink> links;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '[' || text[i + 1] == ']')) {
      plain += text[i + 1];
      i += 2;
      continue;
    }
    if (c == '[') {
      if (std::optional<Embedded> e = EmbeddedAt(text, i)) {
        // Link ranges count bytes of `plain`, not of `text`: in "copy at [a.js:2](0)" the link
        // covers 8 to 14. Since `plain` only grows, the ranges come out sorted and apart, as
        // EscapeMarkdown requires.
        const size_t begin = plain.size();
        plain += e->text;
        if (std::optional<std::string> to = Resolve(e->target, link)) {
          links.push_back(MarkdownLink{begin, plain.size(), LinkDestination(*to)});
        }
        // This skips the brackets and target even when nothing was resolved, which leaves just the
        // link's text.
        i = e->end;
        continue;
      }
    }
    plain += c;
    ++i;
  }
  return EscapeMarkdown(plain, place, links);
}

std::string SafeMarkdown(std::string_view markdown, const LocationLink& link) {
  GfmDocument doc(markdown);
  std::vector<cmark_node*> nodes;
  // Nodes are collected first and changed after the iterator is freed, because removing nodes
  // during the walk could leave it on a freed one.
  cmark_iter* it = cmark_iter_new(doc.Root());
  for (cmark_event_type ev; (ev = cmark_iter_next(it)) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(it);
    cmark_node_type type = cmark_node_get_type(node);
    if (ev == CMARK_EVENT_ENTER && (type == CMARK_NODE_LINK || type == CMARK_NODE_IMAGE ||
                                    type == CMARK_NODE_HTML_INLINE || type == CMARK_NODE_HTML_BLOCK)) {
      // An outer link comes before an image inside it. Dropping the link moves the image instead
      // of freeing it, so the later pointer stays valid.
      nodes.push_back(node);
    }
  }
  cmark_iter_free(it);
  for (cmark_node* node : nodes) {
    switch (cmark_node_get_type(node)) {
      case CMARK_NODE_LINK:
      case CMARK_NODE_IMAGE: {
        const char* url = cmark_node_get_url(node);
        std::optional<std::string> to = Resolve(url != nullptr ? url : "", link);
        if (to) {
          cmark_node_set_url(node, to->c_str());
        } else {
          FreeAfterMovingChildren(node);
        }
        break;
      }
      case CMARK_NODE_HTML_INLINE: {
        const char* html = cmark_node_get_literal(node);
        cmark_node_insert_before(node, TextNode(html != nullptr ? html : ""));
        cmark_node_free(node);
        break;
      }
      default: HtmlBlockAsText(node);
    }
  }
  // Line breaks at the end must go, since SafeMarkdownCell takes any that remain as a sign of more
  // than one line.
  std::string out = doc.Markdown();
  while (out.ends_with('\n')) out.pop_back();
  return out;
}

bool OpensWithParagraph(std::string_view markdown) {
  GfmDocument doc(markdown);
  cmark_node* first = cmark_node_first_child(doc.Root());
  // An empty document counts as opening with a paragraph, as it has no block that needs its own
  // line.
  return first == nullptr || cmark_node_get_type(first) == CMARK_NODE_PARAGRAPH;
}

std::optional<std::string> SafeMarkdownCell(std::string_view markdown, const LocationLink& link) {
  std::string out = SafeMarkdown(markdown, link);
  if (out.empty() || out.find_first_of("\r\n") != std::string::npos) return std::nullopt;
  // The adapter doubles the backslashes before a pipe, which would change
  // what they mean here.
  if (out.find("\\|") != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace nw::importer
