#include "importer/uri.h"

#include <algorithm>
#include <cctype>
#include <set>
#include <vector>

#include "base/format.h"
#include "base/percent.h"
#include "base/strings.h"

namespace nw::importer {

namespace {

bool Alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The scheme of an absolute URI ("file", "https"), or empty for a relative
// reference. One letter before the colon is a Windows drive, not a scheme.
std::string_view Scheme(std::string_view uri) {
  size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon < 2) return {};
  if (!Alpha(uri[0])) return {};
  for (size_t i = 1; i < colon; ++i) {
    char c = uri[i];
    if (!Alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return {};
  }
  return uri.substr(0, colon);
}

// Whether a path starts with a Windows drive ("C:", then a separator or
// nothing): a checkout on Windows, or a location a scanner there wrote.
bool HasDrive(std::string_view p) {
  return p.size() >= 2 && Alpha(p[0]) && p[1] == ':' && (p.size() == 2 || p[2] == '/' || p[2] == '\\');
}

// A Windows path with '/' as its only separator and no separator at its end.
std::string WindowsForm(std::string_view p) {
  std::string out(p);
  std::replace(out.begin(), out.end(), '\\', '/');
  while (out.size() > 2 && out.back() == '/') out.pop_back();
  if (out.size() == 3 && out.back() == '/') out.pop_back();  // "C:/", a drive's root
  return out;
}

// The part of `path` below the Windows folder `root` (both with drive
// letters), compared as Windows compares names: without regard to case.
std::optional<std::string> BelowWindowsRoot(std::string_view path, std::string_view root) {
  const std::string p = WindowsForm(path);
  const std::string r = WindowsForm(root);
  if (p.size() <= r.size() + 1 || p[r.size()] != '/' || ToLowerASCII(p.substr(0, r.size())) != ToLowerASCII(r)) {
    return std::nullopt;
  }
  return NormalizeRelativePath(std::string_view(p).substr(r.size()));
}

// A URI without its query and fragment, which never name a part of a file.
std::string_view WithoutQuery(std::string_view uri) { return uri.substr(0, uri.find_first_of("?#")); }

std::string Join(std::string_view base, std::string_view uri) {
  if (base.empty() || !Scheme(uri).empty() || HasDrive(uri)) return std::string(uri);
  if (!uri.empty() && uri.front() == '/') {
    // An absolute path under a file base names a file of that machine.
    return ToLowerASCII(Scheme(base)) == "file" ? "file://" + std::string(uri) : std::string(uri);
  }
  std::string out(base);
  if (out.back() != '/') out += '/';
  return out + std::string(uri);
}

// The base URI named by `id`, itself joined to the bases it names. The chain
// is walked in a loop, never by recursion, so its length costs no stack.
Result<std::string> BaseURI(const std::string& id, const sarif::Run& run) {
  std::vector<const std::string*> uris;  // innermost first
  std::set<std::string_view> seen;
  for (const std::string* at = &id; !at->empty();) {
    auto it = run.OriginalUriBaseIds.find(*at);
    // A base the run does not define, or defines without a URI, ends the chain.
    if (it == run.OriginalUriBaseIds.end() || !it->second.Uri) break;
    if (!seen.insert(*at).second) {
      return Fail(Errorf("uriBaseId %q leads back to itself through originalUriBaseIds", *at));
    }
    if (uris.size() == kMaxBaseChain) {
      return Fail(Errorf("uriBaseId %q: the chain of originalUriBaseIds is longer than %d links", id, kMaxBaseChain));
    }
    uris.push_back(&*it->second.Uri);
    at = &it->second.UriBaseId;
  }
  std::string joined;
  for (auto uri = uris.rbegin(); uri != uris.rend(); ++uri) joined = Join(joined, **uri);
  return joined;
}

}  // namespace

std::optional<std::string> NormalizeRelativePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The bound is inclusive: the last segment sets start to size + 1, which ends the loop, while
  // "a/" gets one more round with an empty segment that is skipped.
  while (start <= path.size()) {
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(start, end - start);
    if (seg == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (std::string_view p : parts) {
    if (!out.empty()) out += '/';
    out += p;
  }
  return out;
}

Result<std::string> JoinedURI(const sarif::ArtifactLocation& location, const sarif::Run& run) {
  std::string uri;
  std::string baseId = location.UriBaseId;
  if (location.Uri) {
    uri = *location.Uri;
  } else if (location.Index >= 0) {
    if (static_cast<size_t>(location.Index) >= run.Artifacts.size() || !run.Artifacts[location.Index].Location ||
        !run.Artifacts[location.Index].Location->Uri) {
      return Fail(Errorf("index %d names no artifact with a uri in run.artifacts", location.Index));
    }
    const sarif::ArtifactLocation& artifact = *run.Artifacts[location.Index].Location;
    uri = *artifact.Uri;
    if (baseId.empty()) baseId = artifact.UriBaseId;
  } else {
    return Fail(Error("an artifact location needs \"uri\" or \"index\""));
  }
  if (baseId.empty()) return uri;
  auto base = BaseURI(baseId, run);
  if (!base) return base;
  return Join(*base, uri);
}

std::optional<std::string> RepoRelativePath(std::string_view uri, std::string_view scanRoot) {
  uri = WithoutQuery(uri);
  std::string_view scheme = Scheme(uri);
  if (scheme.empty()) {
    if (!uri.empty() && (uri.front() == '/' || uri.front() == '\\')) {
      // A bare absolute path: some tools write those instead of file: URIs.
      std::string path(uri);
      std::replace(path.begin(), path.end(), '\\', '/');
      return RepoRelativePath("file://" + path, scanRoot);
    }
    if (HasDrive(uri)) return RepoRelativePath("file:///" + std::string(uri), scanRoot);
    return NormalizeRelativePath(PercentDecode(uri));
  }
  if (ToLowerASCII(scheme) != "file") return std::nullopt;
  std::string_view rest = uri.substr(scheme.size() + 1);
  if (rest.starts_with("//")) {
    // file://host/path: only this machine's files are the checkout's.
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && ToLowerASCII(host) != "localhost") return std::nullopt;
    if (slash == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(slash);
  }
  std::string path = PercentDecode(rest);
  // file:///C:/x names C:/x.
  if (path.size() > 1 && path[0] == '/' && HasDrive(std::string_view(path).substr(1))) path.erase(0, 1);
  if (HasDrive(scanRoot)) {
    // Windows takes a path without a drive as one on the current drive:
    // the checkout's, for a scanner that ran in it.
    if (!HasDrive(path)) path.insert(0, scanRoot.substr(0, 2));
    return BelowWindowsRoot(path, scanRoot);
  }
  if (HasDrive(path)) return std::nullopt;
  std::string root(scanRoot);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") return NormalizeRelativePath(path);
  if (!path.starts_with(root) || (path.size() > root.size() && path[root.size()] != '/')) return std::nullopt;
  return NormalizeRelativePath(std::string_view(path).substr(root.size()));
}

}  // namespace nw::importer
