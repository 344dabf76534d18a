#include "apiclient/url.h"

#include <curl/curl.h>

#include <optional>
#include <utility>

#include "base/percent.h"

namespace nw::apiclient {
namespace {

// Owns a text that libcurl allocated.
struct CurlText {
  char* p = nullptr;
  ~CurlText() { curl_free(p); }
};

// One part of a URL, or nothing when the URL lacks it.
std::optional<std::string> GetPart(const CURLU* h, CURLUPart part) {
  CurlText t;
  // Reading does not change the handle; libcurl 7.88 just lacks the const.
  if (curl_url_get(const_cast<CURLU*>(h), part, &t.p, 0) != CURLUE_OK || t.p == nullptr) return std::nullopt;
  return std::string(t.p);
}

Error URLError(CURLUcode rc) { return Error(curl_url_strerror(rc)); }

// A throwaway absolute base: resolving a reference against it yields the
// reference's own path (dot segments removed), query and fragment.
constexpr const char* kReferenceBase = "http://reference.invalid/";

// Undoes query escaping ("+" is a blank); nothing on a malformed escape.
std::optional<std::string> QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexDigitValue(s[i + 1]);
      int lo = HexDigitValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

Result<URL> URL::Parse(std::string_view text) {
  CURLU* h = curl_url();
  if (h == nullptr) return Fail("out of memory");
  CURLUcode rc = curl_url_set(h, CURLUPART_URL, std::string(text).c_str(), 0);
  if (rc != CURLUE_OK) {
    curl_url_cleanup(h);
    return Fail(URLError(rc));
  }
  return URL(h);
}

URL::URL(const URL& other) : h_(curl_url_dup(other.h_)) {}

URL& URL::operator=(const URL& other) {
  if (this != &other) {
    curl_url_cleanup(h_);
    h_ = curl_url_dup(other.h_);
  }
  return *this;
}

URL::URL(URL&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}

URL& URL::operator=(URL&& other) noexcept {
  std::swap(h_, other.h_);
  return *this;
}

URL::~URL() { curl_url_cleanup(h_); }

std::string URL::String() const { return GetPart(h_, CURLUPART_URL).value_or(""); }

std::string URL::Path() const { return GetPart(h_, CURLUPART_PATH).value_or("/"); }

std::string URL::Query() const { return GetPart(h_, CURLUPART_QUERY).value_or(""); }

void URL::SetQuery(std::string_view raw) {
  std::optional<std::string> fragment = GetPart(h_, CURLUPART_FRAGMENT);
  std::string text = Origin() + Path();
  if (!raw.empty()) text.append("?").append(raw);
  if (fragment) text.append("#").append(*fragment);
  if (auto url = Parse(text)) *this = std::move(*url);
}

std::string URL::Origin() const {
  URL bare(*this);
  // Setting single parts makes libcurl lower-case percent escapes, harmless
  // for a path of "/" only; everything else is rebuilt as whole URL texts.
  curl_url_set(bare.h_, CURLUPART_PATH, "/", 0);
  curl_url_set(bare.h_, CURLUPART_QUERY, nullptr, 0);
  curl_url_set(bare.h_, CURLUPART_FRAGMENT, nullptr, 0);
  std::string text = bare.String();
  if (text.ends_with('/')) text.pop_back();
  return text;
}

Result<URL> URL::ResolveReference(std::string_view ref) const {
  auto scratch = Parse(kReferenceBase);
  if (!scratch) return scratch;
  // Dot segments are left for JoinPaths, which cleans them after the base
  // path has been put in front (so "/../graphql" can step out of "/api/v3").
  CURLUcode rc = curl_url_set(scratch->h_, CURLUPART_URL, std::string(ref).c_str(), CURLU_PATH_AS_IS);
  if (rc != CURLUE_OK) return Fail(URLError(rc));

  std::string joined = JoinPaths(Path(), scratch->Path());
  std::optional<std::string> query = GetPart(scratch->h_, CURLUPART_QUERY);
  std::optional<std::string> fragment = GetPart(scratch->h_, CURLUPART_FRAGMENT);

  std::string text = Origin() + (joined.empty() ? "/" : joined);
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return Parse(text);
}

std::string JoinPaths(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  std::vector<std::string_view> elems;
  for (std::string_view part : {a, b}) {
    while (!part.empty()) {
      size_t slash = part.find('/');
      std::string_view elem = part.substr(0, slash);
      part = slash == std::string_view::npos ? std::string_view() : part.substr(slash + 1);
      if (elem.empty() || elem == ".") continue;
      if (elem == "..") {
        if (!elems.empty()) elems.pop_back();
        continue;
      }
      elems.push_back(elem);
    }
  }
  std::string out;
  for (std::string_view e : elems) {
    out += '/';
    out += e;
  }
  return out.empty() ? "/" : out;
}

std::string QueryEscape(std::string_view s) { return PercentEncode(s, /*space_is_plus=*/true); }

QueryValues ParseQuery(std::string_view raw) {
  QueryValues out;
  while (!raw.empty()) {
    size_t amp = raw.find('&');
    std::string_view pair = raw.substr(0, amp);
    raw = amp == std::string_view::npos ? std::string_view() : raw.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string_view name = pair.substr(0, eq);
    std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
    auto n = QueryUnescape(name);
    auto v = QueryUnescape(value);
    if (!n || !v) continue;
    out[*n].push_back(std::move(*v));
  }
  return out;
}

std::string EncodeQuery(const QueryValues& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    std::string escaped = QueryEscape(name);
    for (const std::string& v : list) {
      if (!out.empty()) out += '&';
      out += escaped;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

}  // namespace nw::apiclient
