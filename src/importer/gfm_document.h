#pragma once
// A Markdown text parsed the way GitHub reads a comment: cmark-gfm (GitHub's
// own Markdown library) with the extensions github.com turns on (tables,
// strikethrough, autolinks, the filter of unsafe tags, task lists).

#include <string>
#include <string_view>

struct cmark_node;
struct cmark_parser;

namespace nw::importer {

class GfmDocument {
 public:
  // Parses `markdown`; never fails (every text is some Markdown).
  explicit GfmDocument(std::string_view markdown);
  ~GfmDocument();
  GfmDocument(const GfmDocument&) = delete;
  GfmDocument& operator=(const GfmDocument&) = delete;

  // The document node; owned by this object, and may be changed in place.
  cmark_node* Root() const { return root_; }

  // The document as Markdown again (no line is wrapped).
  std::string Markdown() const;

  // The document as HTML, as a comment shows it: line breaks kept, raw HTML
  // passed through, code blocks marked with their language as GitHub does.
  std::string CommentHtml() const;

 private:
  cmark_parser* parser_;
  cmark_node* root_;
};

}  // namespace nw::importer
