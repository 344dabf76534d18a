/*
 * Turns a page request over an indexed list into a lazily resolved connection object.
 * GqlConnection checks the page sizes, narrows the half-open range [lo, hi) by cursors and skip,
 * then cuts the page [start, end) out of it. The returned object's resolvers run later, when the
 * executor asks for fields, and fetch items through the node callback. Cursors encode an item's
 * absolute index, so they are independent of the page they came from.
 */
#include "fake_github/graphql_connection.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>
#include <vector>

#include "base/format.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kCursorPrefix = "cursor:v2:";
constexpr int64_t kMaxPage = 100;

std::string Base64(std::string_view in) {
  std::string out;
  // Three input bytes form a 24-bit number that is written as four 6-bit characters. A last group
  // of one byte ends in "==", one of two bytes in "=".
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t n = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) n |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) n |= static_cast<unsigned char>(in[i + 2]);
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(i + 1 < in.size() ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back(i + 2 < in.size() ? kAlphabet[n & 63] : '=');
  }
  return out;
}

std::optional<std::string> Unbase64(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < in.size(); i += 4) {
    uint32_t n = 0;
    int pad = 0;
    for (size_t j = 0; j < 4; ++j) {
      char c = in[i + j];
      size_t v = kAlphabet.find(c);
      // Padding is accepted only in the last two places of the final group, and the next branch
      // rejects a normal character after it. "QQ==" has pad 2 and yields the single byte "A".
      if (c == '=' && i + 4 == in.size() && j >= 2) {
        ++pad;
        v = 0;
      } else if (v == std::string_view::npos || pad > 0) {
        return std::nullopt;
      }
      n = (n << 6) | static_cast<uint32_t>(v);
    }
    out.push_back(static_cast<char>(n >> 16));
    if (pad < 2) out.push_back(static_cast<char>((n >> 8) & 255));
    if (pad < 1) out.push_back(static_cast<char>(n & 255));
  }
  return out;
}

std::shared_ptr<GqlObject> Object(std::string type,
                                  std::function<std::expected<GqlOut, GqlFieldError>(std::string_view)> f) {
  auto obj = std::make_shared<GqlObject>();
  obj->type = std::move(type);
  // The callback is moved into the resolver, so it lives as long as the object does. Arguments are
  // dropped, as none of the objects built here uses them.
  obj->resolve = [f = std::move(f)](std::string_view field, const GqlArgs&) { return f(field); };
  return obj;
}

GqlOut CursorOrNull(bool any, size_t index) { return any ? GqlOut::String(GqlCursor(index)) : GqlOut::Null(); }

}  // namespace

std::string GqlCursor(size_t index) { return Base64(Sprint(kCursorPrefix, index)); }

std::optional<size_t> GqlCursorIndex(std::string_view cursor) {
  std::optional<std::string> text = Unbase64(cursor);
  if (!text || !text->starts_with(kCursorPrefix)) return std::nullopt;
  std::string_view digits = std::string_view(*text).substr(kCursorPrefix.size());
  size_t index = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
  // The digits must fill the rest of the text: a trailing character, a sign or a number too large
  // for size_t makes the cursor invalid.
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return index;
}

std::expected<GqlOut, GqlFieldError> GqlConnection(std::string_view type, std::string_view field, size_t count,
                                                   const GqlArgs& args, const std::function<GqlOut(size_t)>& node) {
  std::optional<int64_t> first = ArgInt(args, "first"), last = ArgInt(args, "last");
  // The executor leaves out null arguments, so an explicit null for both counts as missing too.
  if (!first && !last) {
    return std::unexpected(GqlFieldError{
        "MISSING_PAGINATION_BOUNDARIES",
        Sprintf("You must provide a `first` or `last` value to properly paginate the `%s` connection.", field)});
  }
  for (auto [name, value] : {std::pair{"first", first}, std::pair{"last", last}}) {
    if (value && *value > kMaxPage) {
      return std::unexpected(GqlFieldError{
          "EXCESSIVE_PAGINATION", Sprintf("Requesting %d records on the `%s` connection exceeds the `%s` limit of "
                                          "%d records.",
                                          *value, field, name, kMaxPage)});
    }
    if (value && *value < 0) {
      return std::unexpected(
          GqlFieldError{"", Sprintf("`%s` on the `%s` connection cannot be less than zero.", name, field)});
    }
  }
  size_t lo = 0, hi = count;
  for (auto [name, is_after] : {std::pair{"after", true}, std::pair{"before", false}}) {
    std::optional<std::string> cursor = ArgString(args, name);
    if (!cursor) continue;
    std::optional<size_t> index = GqlCursorIndex(*cursor);
    if (!index)
      return std::unexpected(GqlFieldError{"", Sprintf("`%s` does not appear to be a valid cursor.", *cursor)});
    // Both cursors are exclusive. For ten items, "after" index 2 gives lo = 3 and "before" index 8
    // gives hi = 8, which leaves items 3 to 7.
    if (is_after)
      lo = std::min(count, *index + 1);
    else
      hi = std::min(hi, *index);
  }
  // Crossed cursors become an empty range instead of a negative one: lo = 8 and hi = 3 turn into 8
  // and 8. The unsigned subtractions below depend on lo <= hi.
  hi = std::max(lo, hi);
  // Skip moves the lower bound but stops at hi, and a negative skip counts as zero.
  lo = std::min(hi, lo + static_cast<size_t>(std::max<int64_t>(0, ArgInt(args, "skip").value_or(0))));
  size_t start = lo, end = hi;
  if (first) end = std::min(end, start + static_cast<size_t>(*first));
  // When both sizes are given, last applies to what first left over: ten items with first 5 and
  // last 2 give items 3 and 4. The inner minimum keeps a last larger than the page from wrapping
  // below zero.
  if (last) start = std::max(start, end - std::min(end - start, static_cast<size_t>(*last)));
  // Each flag is tied to its own argument, so paging with first alone reports no previous page,
  // even after a cursor.
  const bool has_next = first && end < hi;
  const bool has_prev = last && start > lo;

  auto page_info = Object("PageInfo", [=](std::string_view f) -> std::expected<GqlOut, GqlFieldError> {
    if (f == "hasNextPage") return GqlOut::Bool(has_next);
    if (f == "hasPreviousPage") return GqlOut::Bool(has_prev);
    if (f == "startCursor") return CursorOrNull(end > start, start);
    // For an empty page end - 1 may wrap around, but CursorOrNull then ignores the index and gives
    // null.
    return CursorOrNull(end > start, end - 1);  // endCursor
  });
  auto conn = Object(Sprint(type, "Connection"),
                     [=, type = std::string(type)](std::string_view f) -> std::expected<GqlOut, GqlFieldError> {
                       if (f == "totalCount") return GqlOut::Int(static_cast<int64_t>(count));
                       if (f == "pageInfo") return GqlOut::Object(page_info);
                       std::vector<GqlOut> items;
                       for (size_t i = start; i < end; ++i) {
                         if (f == "nodes") {
                           // Items are fetched anew for each field, so a query with both nodes and
                           // edges calls node twice per index.
                           items.push_back(node(i));
                         } else {  // edges
                           GqlOut item = node(i);
                           items.push_back(GqlOut::Object(Object(
                               type + "Edge", [i, item](std::string_view ef) -> std::expected<GqlOut, GqlFieldError> {
                                 if (ef == "cursor") return GqlOut::String(GqlCursor(i));
                                 return item;
                               })));
                         }
                       }
                       return GqlOut::List(std::move(items));
                     });
  return GqlOut::Object(conn);
}

}  // namespace nw::fake_github
