/*
 * Parses the Markdown once, in the constructor, and renders the resulting tree on request, so a
 * change made through Root() shows in later renderings. The parser is kept as long as the tree
 * because CommentHtml reads its extension list.
 */
#include "importer/gfm_document.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <cstdlib>

namespace nw::importer {

namespace {

constexpr const char* kExtensions[] = {"table", "strikethrough", "autolink", "tagfilter", "tasklist"};

// Takes over a buffer allocated by cmark: copies it, then frees it. Null gives an empty string.
std::string Take(char* text) {
  std::string out = text != nullptr ? std::string(text) : std::string();
  std::free(text);
  return out;
}

}  // namespace

GfmDocument::GfmDocument(std::string_view markdown) {
  // Must come before the lookups by name below, which find only registered extensions.
  cmark_gfm_core_extensions_ensure_registered();
  parser_ = cmark_parser_new(CMARK_OPT_DEFAULT);
  for (const char* name : kExtensions) {
    if (cmark_syntax_extension* ext = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser_, ext);
    }
  }
  cmark_parser_feed(parser_, markdown.data(), markdown.size());
  root_ = cmark_parser_finish(parser_);
}

GfmDocument::~GfmDocument() {
  cmark_node_free(root_);
  cmark_parser_free(parser_);
}

std::string GfmDocument::Markdown() const { return Take(cmark_render_commonmark(root_, CMARK_OPT_DEFAULT, 0)); }

std::string GfmDocument::CommentHtml() const {
  return Take(cmark_render_html(root_, CMARK_OPT_UNSAFE | CMARK_OPT_HARDBREAKS | CMARK_OPT_GITHUB_PRE_LANG,
                                cmark_parser_get_syntax_extensions(parser_)));
}

}  // namespace nw::importer
