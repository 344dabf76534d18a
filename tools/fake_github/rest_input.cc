/*
 * Turns raw request text into checked values and builds the answers that several routes share. The
 * body checks return nullopt when the input passes and a finished 422 answer otherwise, so a route
 * can return that at once. PagedList reads the page parameters from the target, asks its callback
 * only for the elements of that page, and uses PageQuery to write links that keep the client's
 * other parameters.
 */
#include "fake_github/rest_input.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "base/format.h"
#include "base/json_writer.h"

namespace nw::fake_github {

namespace {

// The query of a Link URL: the request's own parameters with page replaced.
std::string PageQuery(std::string_view query, int64_t page) {
  // Pairs are copied still encoded and the new page goes last: "per_page=10&page=2&x=1" with page
  // 3 gives "per_page=10&x=1&page=3".
  std::string out;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    if (!pair.empty() && !pair.starts_with("page=") && pair != "page") out.append(pair).push_back('&');
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return Sprint(out, "page=", page);
}

}  // namespace

std::optional<int64_t> ParseNumber(std::string_view s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Comparing end with the end of the text refuses trailing characters, as in "12a"; a value too
  // large for int64_t sets ec.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < 0) return std::nullopt;
  return v;
}

std::optional<HttpResponse> MissingMembers(const std::vector<std::string_view>& missing, std::string_view doc) {
  if (missing.empty()) return std::nullopt;
  std::string message = "Invalid request.\n";
  for (std::string_view name : missing) message += Sprintf("\n%q wasn't supplied.", name);
  return GithubError(422, message, doc);
}

size_t CharCount(std::string_view s) {
  // Skips UTF-8 continuation bytes (10xxxxxx), so a character of several bytes counts once, at its
  // lead byte.
  return static_cast<size_t>(std::ranges::count_if(s, [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

std::optional<HttpResponse> CheckBody(std::string_view body, std::string_view resource, std::string_view doc) {
  if (body.empty()) return ValidationFailed({ValidationEntry(resource, "missing_field", "body", "")}, doc);
  if (CharCount(body) > kMaxBodyChars) {
    return ValidationFailed(
        {ValidationEntry(resource, "unprocessable", "data", "Body is too long (maximum is 65536 characters)")}, doc);
  }
  return std::nullopt;
}

HttpResponse PagedList(const RestContext& ctx, const HttpRequest& req, int64_t total,
                       const std::function<std::string(size_t)>& item) {
  Target target = SplitTarget(req.target);
  std::map<std::string, std::string> params = QueryParams(target.query);
  int64_t per_page = 30, page = 1;
  // An absent, malformed or zero value keeps the default; 500 is cut to 100.
  if (auto v = ParseNumber(params["per_page"]); v && *v > 0) per_page = std::min<int64_t>(*v, 100);
  if (auto v = ParseNumber(params["page"]); v && *v > 0) page = *v;

  // Rounds up: 61 elements at 30 a page give 3 pages, the third holding only index 60. An empty
  // list still counts as one page.
  const int64_t last = std::max<int64_t>(1, (total + per_page - 1) / per_page);
  JsonBuilder b;
  b.BeginArray();
  // Guards the multiplication against absurd page numbers.
  if (page <= last) {
    for (int64_t i = (page - 1) * per_page; i < std::min(total, page * per_page); ++i) {
      b.Raw(item(static_cast<size_t>(i)));
    }
  }
  b.EndArray();
  HttpResponse res = JsonResponse(200, b.Take());
  if (last > 1) {
    std::string base = ctx.web_base + target.path + "?";
    std::vector<std::string> links;
    auto link = [&](int64_t p, std::string_view rel) {
      links.push_back(Sprintf("<%s%s>; rel=\"%s\"", base, PageQuery(target.query, p), rel));
    };
    // A page past the end leads back to the last real one: page 9 of 3 gets prev=3 and first=1,
    // but no next or last.
    if (page > 1) link(std::min(page - 1, last), "prev");
    if (page < last) link(page + 1, "next");
    if (page < last) link(last, "last");
    if (page > 1) link(1, "first");
    std::string value;
    for (const std::string& l : links) value += (value.empty() ? "" : ", ") + l;
    res.headers.emplace_back("Link", value);
  }
  return res;
}

}  // namespace nw::fake_github
