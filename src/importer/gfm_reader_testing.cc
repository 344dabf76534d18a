/*
 * Renders Markdown to HTML and picks text out of it with plain string searches, so it depends on
 * the exact form in which cmark-gfm writes its tags. Where tags are stripped, that happens before
 * references are decoded: an escaped "&lt;b&gt;" stays in the text as "<b>", while the other order
 * would remove it as a tag.
 */
#include "importer/gfm_reader_testing.h"

#include "importer/gfm_document.h"

namespace nw::importer::testing {

namespace {

// The references cmark-gfm writes in HTML: the four named ones (it writes
// every other character as it is).
std::string Decode(std::string_view html) {
  struct Named {
    std::string_view name;
    char ch;
  };
  constexpr Named kNamed[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}};
  std::string out;
  // One pass from left to right, so nothing is decoded twice: "&amp;lt;" becomes "&lt;", not "<".
  for (size_t i = 0; i < html.size();) {
    if (html[i] != '&') {
      out += html[i++];
      continue;
    }
    bool done = false;
    for (const Named& n : kNamed) {
      if (html.substr(i).starts_with(n.name)) {
        out += n.ch;
        i += n.name.size();
        done = true;
        break;
      }
    }
    if (!done) out += html[i++];
  }
  return out;
}

// Replaces every `from` with `to`.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a match that a replacement creates is left for
  // another call. ReaderText loops for this reason: five line feeds become four, then three, then
  // two.
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string StripTags(std::string_view html) {
  std::string out;
  for (size_t i = 0; i < html.size();) {
    // Tested before plain tags because a comment may hold a '>': "<!-- a > b -->" would otherwise
    // leave " b -->" behind. An unclosed comment or tag drops the rest of the text.
    if (html.substr(i).starts_with("<!--")) {
      size_t end = html.find("-->", i + 4);
      i = end == std::string_view::npos ? html.size() : end + 3;
    } else if (html[i] == '<') {
      size_t end = html.find('>', i);
      i = end == std::string_view::npos ? html.size() : end + 1;
    } else {
      out += html[i++];
    }
  }
  return out;
}

// The contents of each element that starts with `open` and ends at `close`.
std::vector<std::string> Contents(std::string_view html, std::string_view open, std::string_view close) {
  std::vector<std::string> out;
  for (size_t pos = 0; (pos = html.find(open, pos)) != std::string_view::npos;) {
    // `open` may stop short of the tag's '>', so attributes that follow it are skipped too.
    size_t start = html.find('>', pos) + 1;
    size_t end = html.find(close, start);
    if (end == std::string_view::npos) break;
    out.push_back(Decode(StripTags(html.substr(start, end - start))));
    pos = end;
  }
  return out;
}

}  // namespace

std::string RenderComment(std::string_view markdown) { return GfmDocument(markdown).CommentHtml(); }

std::string ReaderText(std::string_view html) {
  std::string text(html);
  // Block ends must become empty lines before StripTags, which would remove the only sign of where
  // a block ended.
  for (std::string_view block : {"</p>\n", "</h1>\n", "</h2>\n", "</h3>\n", "</h4>\n", "</h5>\n", "</h6>\n"}) {
    text = ReplaceAll(std::move(text), block, "\n\n");
  }
  // What is left of the header's hidden lines, or of two blocks, is no more
  // than one empty line to a reader.
  text = StripTags(text);
  while (text.find("\n\n\n") != std::string::npos) text = ReplaceAll(std::move(text), "\n\n\n", "\n\n");
  text = Decode(text);
  size_t b = text.find_first_not_of('\n');
  size_t e = text.find_last_not_of('\n');
  return b == std::string::npos ? std::string() : text.substr(b, e - b + 1);
}

std::vector<std::string> SuggestionBlocks(std::string_view html) {
  // The lang attribute on pre comes from CMARK_OPT_GITHUB_PRE_LANG in CommentHtml.
  return Contents(html, "<pre lang=\"suggestion\"><code", "</code></pre>");
}

std::vector<std::string> TableCells(std::string_view html) {
  std::vector<std::string> out;
  for (size_t pos = 0; (pos = html.find("<t", pos)) != std::string_view::npos; ++pos) {
    std::string_view rest = html.substr(pos);
    if (!rest.starts_with("<td") && !rest.starts_with("<th")) continue;
    // The tag name must end here, or "<thead>" would be taken for a "<th" cell.
    if (rest.size() > 3 && rest[3] != '>' && rest[3] != ' ') continue;
    std::string_view close = rest.starts_with("<td") ? "</td>" : "</th>";
    size_t start = html.find('>', pos) + 1;
    size_t end = html.find(close, start);
    out.push_back(Decode(StripTags(html.substr(start, end - start))));
  }
  return out;
}

std::vector<std::string> LinkTargets(std::string_view html) {
  std::vector<std::string> out;
  for (size_t pos = 0; (pos = html.find("<a href=\"", pos)) != std::string_view::npos;) {
    // Skips the nine characters of the search text, to the first one of the target.
    pos += 9;
    out.push_back(Decode(html.substr(pos, html.find('"', pos) - pos)));
  }
  return out;
}

}  // namespace nw::importer::testing
