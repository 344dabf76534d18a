/*
 * Turns the parts that identify a result into a stable UID, and looks up lines of source text by
 * path and number. FindingUID feeds tool, rule and path to a hash, then one further source chosen
 * by rank, and puts rule and path in clear before the digits. SourceLines::Line reads a file on
 * the first request for it and answers later ones from its map.
 */
#include "importer/fingerprint.h"

#include "base/format.h"
#include "base/platform.h"

namespace nw::importer {

namespace {

class Fnv1a64 {
 public:
  void Add(std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash_ ^= c;
      hash_ *= 0x100000001b3ULL;
    }
  }
  // Separates fields, so that ("ab", "c") and ("a", "bc") differ.
  void End() { Add(std::string_view("\0", 1)); }
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 0xcbf29ce484222325ULL;
};

std::string_view Trimmed(std::string_view s) {
  size_t b = s.find_first_not_of(" \t\r\f\v");
  if (b == std::string_view::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\f\v");
  return s.substr(b, e - b + 1);
}

// A std::map iterates in key order, so the order in which entries were inserted does not change
// the hash. `kind` keeps equal entries of the two fingerprint maps apart.
void AddMap(Fnv1a64& h, std::string_view kind, const std::map<std::string, std::string>& m) {
  h.Add(kind);
  h.End();
  for (const auto& [k, v] : m) {
    h.Add(k);
    h.End();
    h.Add(v);
    h.End();
  }
}

}  // namespace

std::optional<std::string_view> SourceLines::Line(const std::string& path, int64_t line) {
  auto it = files_.find(path);
  if (it == files_.end()) {
    std::optional<std::vector<std::string>> lines;
    if (auto text = platform::ReadFile(root_ + "/" + path)) {
      lines.emplace();
      size_t start = 0;
      // A final newline starts no further line: "a\n" gives one line, "a\n\n" gives two.
      while (start < text->size()) {
        size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string_view l(text->data() + start, end - start);
        if (l.ends_with('\r')) l.remove_suffix(1);
        lines->emplace_back(l);
        start = end + 1;
      }
    }
    // A failed read is stored too, as std::nullopt, so the file is not tried again. Map entries
    // stay in place when others are added, which keeps views returned earlier valid.
    it = files_.emplace(path, std::move(lines)).first;
  }
  if (!it->second || line < 1 || static_cast<size_t>(line) > it->second->size()) return std::nullopt;
  return (*it->second)[static_cast<size_t>(line - 1)];
}

std::string FindingUID(const IdentityParts& parts) {
  Fnv1a64 h;
  for (std::string_view s :
       {std::string_view(parts.tool), std::string_view(parts.ruleId), std::string_view(parts.path)}) {
    h.Add(s);
    h.End();
  }
  if (!parts.fingerprints.empty()) {
    AddMap(h, "fingerprints", parts.fingerprints);
  } else if (!parts.partialFingerprints.empty()) {
    AddMap(h, "partialFingerprints", parts.partialFingerprints);
  } else if (parts.lineText) {
    h.Add("line");
    h.End();
    h.Add(Trimmed(*parts.lineText));
  } else {
    h.Add("number");
    h.End();
    h.Add(std::to_string(parts.line));
  }
  // Sixteen digits and the terminating NUL.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h.Value()));
  return Sprintf("%s:%s:%s", parts.ruleId.empty() ? "result" : parts.ruleId, parts.path, hex);
}

}  // namespace nw::importer
