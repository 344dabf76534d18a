#include "apiclient/scrub.h"

#include <algorithm>
#include <bitset>
#include <optional>

#include "base/format.h"
#include "base/strings.h"
#include "base/utf8.h"

namespace nw::apiclient {
namespace {

void AddSecret(std::vector<std::string>& secrets, std::string_view s) {
  if (s.size() < kMinSecretBytes) return;
  if (std::find(secrets.begin(), secrets.end(), s) == secrets.end()) secrets.emplace_back(s);
}

// How many levels of escapes are seen through: a server may write the
// characters of an escape escaped once more (a percent-escaped text inside a
// JSON string, a text JSON-escaped twice), and whoever reads the message may
// undo both. A raw JSON text is decoded once more by whoever reads it, so it
// is searched one level deeper.
constexpr int kEscapeDepth = 2;
constexpr int kRawJSONEscapeDepth = kEscapeDepth + 1;

// One character of a secret: its bytes, and its code point when they are
// valid UTF-8. A JSON \u escape writes a code point; a byte outside valid
// UTF-8 can only stand as itself or as a percent escape.
struct SecretChar {
  std::string_view bytes;
  std::optional<char32_t> cp;
};

std::vector<SecretChar> SplitChars(std::string_view s) {
  std::vector<SecretChar> chars;
  while (!s.empty()) {
    char32_t cp = 0;
    size_t len = 1;
    if (utf8::Decode(s, &cp, &len)) {
      chars.push_back({s.substr(0, len), cp});
    } else {
      len = 1;
      chars.push_back({s.substr(0, 1), std::nullopt});
    }
    s.remove_prefix(len);
  }
  return chars;
}

// The letter of the JSON short escape of `cp` ('n' for a line feed), or 0.
char ShortEscape(char32_t cp) {
  switch (cp) {
    case '"': return '"';
    case '\\': return '\\';
    case '/': return '/';
    case '\b': return 'b';
    case '\f': return 'f';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
  }
}

// Finds the spans of one text that write a secret, each character of it
// literally or escaped. One character has forms of different lengths, and
// any of them may be the one after which the rest matches, so every step
// goes from a set of offsets to the set of offsets where a form ends.
class FormFinder {
 public:
  FormFinder(std::string_view text, int depth) : text_(text), depth_(depth) {}

  // The end of the longest span at `at` that writes `chars`, if any.
  std::optional<size_t> MatchAt(size_t at, const std::vector<SecretChar>& chars) const {
    Offsets ends;
    for (size_t i = 0; i < chars.size(); ++i) {
      auto step = [&](size_t p, Offsets& out) { CharForms(p, chars[i], depth_, out); };
      if (i == 0) {
        step(at, ends);
      } else {
        ends = Then(ends, step);
      }
      if (ends.empty()) return std::nullopt;
    }
    return *std::max_element(ends.begin(), ends.end());
  }

 private:
  using Offsets = std::vector<size_t>;

  // Where `step` ends from any of `from`, each offset once.
  template <class Step>
  static Offsets Then(const Offsets& from, const Step& step) {
    Offsets out;
    for (size_t p : from) step(p, out);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

  static void Append(Offsets& out, const Offsets& more) { out.insert(out.end(), more.begin(), more.end()); }

  void AsciiForms(size_t at, char c, int depth, Offsets& out) const {
    CharForms(at, SecretChar{std::string_view(&c, 1), static_cast<char32_t>(c)}, depth, out);
  }

  // A hexadecimal digit of value `v`, in either letter case.
  void HexForms(size_t at, unsigned v, int depth, Offsets& out) const {
    static constexpr std::string_view kDigits = "0123456789abcdef";
    AsciiForms(at, kDigits[v], depth, out);
    if (v >= 10) AsciiForms(at, ToUpperASCII(kDigits[v]), depth, out);
  }

  // "%XX" for byte `b`, its three characters written at `depth`.
  void PercentForms(size_t at, unsigned char b, int depth, Offsets& out) const {
    Offsets ends;
    AsciiForms(at, '%', depth, ends);
    ends = Then(ends, [&](size_t p, Offsets& o) { HexForms(p, b >> 4, depth, o); });
    ends = Then(ends, [&](size_t p, Offsets& o) { HexForms(p, b & 0xF, depth, o); });
    Append(out, ends);
  }

  // "\uXXXX" for the UTF-16 code unit `unit`, its characters written at `depth`.
  Offsets UnitEscapeForms(const Offsets& from, unsigned unit, int depth) const {
    Offsets ends = Then(from, [&](size_t p, Offsets& o) { AsciiForms(p, '\\', depth, o); });
    ends = Then(ends, [&](size_t p, Offsets& o) { AsciiForms(p, 'u', depth, o); });
    for (int shift = 12; shift >= 0; shift -= 4) {
      ends = Then(ends, [&](size_t p, Offsets& o) { HexForms(p, (unit >> shift) & 0xF, depth, o); });
    }
    return ends;
  }

  // Every form of `c` at `at`: its bytes, each as itself or (with depth
  // left) percent-escaped; and with depth left, its JSON escapes, whose own
  // characters may be escaped one level less.
  void CharForms(size_t at, const SecretChar& c, int depth, Offsets& out) const {
    Offsets ends;
    for (size_t i = 0; i < c.bytes.size(); ++i) {
      const auto b = static_cast<unsigned char>(c.bytes[i]);
      auto byteForms = [&](size_t p, Offsets& o) {
        if (p < text_.size() && static_cast<unsigned char>(text_[p]) == b) o.push_back(p + 1);
        if (depth > 0) PercentForms(p, b, depth - 1, o);
      };
      if (i == 0) {
        byteForms(at, ends);
      } else {
        ends = Then(ends, byteForms);
      }
      if (ends.empty()) break;
    }
    Append(out, ends);
    if (depth == 0 || !c.cp) return;
    const char32_t cp = *c.cp;
    if (cp < 0x10000) {
      Append(out, UnitEscapeForms({at}, cp, depth - 1));
    } else {
      // Outside the Basic Multilingual Plane: a surrogate pair.
      const char32_t v = cp - 0x10000;
      Offsets high = UnitEscapeForms({at}, 0xD800 + (v >> 10), depth - 1);
      Append(out, UnitEscapeForms(high, 0xDC00 + (v & 0x3FF), depth - 1));
    }
    if (const char letter = ShortEscape(cp)) {
      Offsets slash;
      AsciiForms(at, '\\', depth - 1, slash);
      Append(out, Then(slash, [&](size_t p, Offsets& o) { AsciiForms(p, letter, depth - 1, o); }));
    }
  }

  std::string_view text_;
  int depth_;
};

// Replaces each span of `text` that writes `secret` (see FormFinder) with
// kRedacted, left to right; whether any was.
bool RedactForms(std::string& text, std::string_view secret, const std::vector<SecretChar>& chars, int depth) {
  // Every form starts with the secret's first byte, a backslash or a
  // percent sign: only there is a match tried.
  const char startBytes[] = {secret.front(), '\\', '%'};
  const std::string_view starts(startBytes, sizeof startBytes);
  const FormFinder finder(text, depth);
  // Every escape starts with a backslash or a percent sign. So when the
  // secret holds neither, a form can part from the secret's own bytes only
  // where the text holds one of the two: up to there the text repeats the
  // secret byte for byte. And what follows there is narrow: after a
  // backslash, a "u" (\uXXXX), a backslash or a percent sign (an escape
  // escaped once more) or the letter of a short escape of one of the
  // secret's characters; after a percent sign, a hexadecimal digit, a
  // percent sign or a backslash. Elsewhere (the "\n" and "\"" of ordinary
  // JSON) the search of every form is spared.
  const bool plain = secret.find_first_of("\\%") == std::string_view::npos;
  std::bitset<256> afterBackslash, afterPercent;
  for (char c : std::string_view("u\\%")) afterBackslash.set(static_cast<unsigned char>(c));
  for (const SecretChar& c : chars) {
    if (c.cp) afterBackslash.set(static_cast<unsigned char>(ShortEscape(*c.cp)));
  }
  afterBackslash.reset(0);
  for (char c : std::string_view("0123456789abcdefABCDEF%\\")) afterPercent.set(static_cast<unsigned char>(c));
  auto matchAt = [&](size_t at) -> std::optional<size_t> {
    if (plain) {
      const std::string_view rest = std::string_view(text).substr(at);
      size_t same = 0;
      while (same < secret.size() && same < rest.size() && rest[same] == secret[same]) ++same;
      if (same == secret.size()) return at + same;
      // An escape takes at least three bytes.
      if (same + 1 >= rest.size()) return std::nullopt;
      const auto next = static_cast<unsigned char>(rest[same + 1]);
      if (rest[same] == '\\' ? !afterBackslash[next] : rest[same] != '%' || !afterPercent[next]) {
        return std::nullopt;
      }
    }
    return finder.MatchAt(at, chars);
  };
  std::string out;
  size_t copied = 0;
  bool replaced = false;
  for (size_t at = text.find_first_of(starts); at != std::string::npos;) {
    if (std::optional<size_t> end = matchAt(at)) {
      out.append(text, copied, at - copied);
      out += kRedacted;
      copied = *end;
      replaced = true;
      at = text.find_first_of(starts, copied);
    } else {
      at = text.find_first_of(starts, at + 1);
    }
  }
  if (!replaced) return false;
  out.append(text, copied);
  text = std::move(out);
  return true;
}

// RedactSecrets, seeing through `depth` levels of escapes.
void RedactSecretsAt(std::string& text, const std::vector<std::string>& secrets, int depth) {
  // Again until nothing changes: a replacement next to the rest of the text
  // may form a secret anew (when it holds the marker's characters), and
  // replacing one secret may form another. Every form is at least as long
  // as its secret, and a secret longer than the marker shortens the text
  // each time, so this ends.
  for (bool again = true; again;) {
    again = false;
    for (const std::string& s : secrets) {
      if (s.size() <= kRedacted.size()) continue;
      again = RedactForms(text, s, SplitChars(s), depth) || again;
    }
  }
}

// The user information of a URL text: what stands between "//" (or the
// start) and the last "@" before the path, query or fragment.
struct Userinfo {
  size_t begin = 0;
  size_t end = 0;  // the position of "@"
};

std::optional<Userinfo> FindUserinfo(std::string_view url) {
  size_t begin = url.find("://");
  begin = begin == std::string_view::npos ? 0 : begin + 3;
  size_t stop = url.find_first_of("/?#", begin);
  if (stop == std::string_view::npos) stop = url.size();
  size_t at = url.substr(0, stop).rfind('@');
  if (at == std::string_view::npos || at < begin) return std::nullopt;
  return Userinfo{begin, at};
}

}  // namespace

std::vector<std::string> RequestSecrets(const Request& req) {
  std::vector<std::string> secrets;
  for (const std::string& auth : req.Values("Authorization")) {
    std::string_view v = auth;
    // "Bearer TOKEN", "token TOKEN", "Basic BASE64": the credential follows
    // the scheme word; a value without one is all credential.
    if (size_t blank = v.find(' '); blank != std::string_view::npos) v.remove_prefix(blank + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    AddSecret(secrets, v);
  }
  if (std::optional<Userinfo> u = FindUserinfo(req.URL)) {
    std::string_view info = std::string_view(req.URL).substr(u->begin, u->end - u->begin);
    AddSecret(secrets, info);
    if (size_t colon = info.find(':'); colon != std::string_view::npos) {
      AddSecret(secrets, info.substr(0, colon));
      AddSecret(secrets, info.substr(colon + 1));
    }
  }
  // Longer first, so a secret that holds another is replaced whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

void RedactSecrets(std::string& text, const std::vector<std::string>& secrets) {
  RedactSecretsAt(text, secrets, kEscapeDepth);
}

Error RedactError(const Error& err, const std::vector<std::string>& secrets) {
  std::string text = err.Text();
  RedactSecrets(text, secrets);
  if (text == err.Text()) return err;
  return Error::WithCause(std::move(text), err);
}

void RedactValue(const Shape& shape, void* value, const std::vector<std::string>& secrets) {
  if (secrets.empty()) return;
  switch (shape.kind) {
    case ShapeKind::kScalar:
      if (shape.scalar == ScalarKind::kText) RedactSecrets(*static_cast<std::string*>(value), secrets);
      return;
    case ShapeKind::kRaw: RedactSecretsAt(static_cast<RawJSON*>(value)->text, secrets, kRawJSONEscapeDepth); return;
    case ShapeKind::kRecord:
      for (const FieldDescriptor& f : shape.record().fields) {
        if (f.Present()) RedactValue(*f.shape, f.Get(value), secrets);
      }
      return;
    case ShapeKind::kList:
      // The shape reads elements through a const pointer; the list itself is
      // the caller's, to change.
      for (size_t i = 0, n = shape.list_size(value); i < n; ++i) {
        RedactValue(*shape.elem, const_cast<void*>(shape.list_at(value, i)), secrets);
      }
      return;
    case ShapeKind::kOptional:
      if (shape.opt_get(value) != nullptr) RedactValue(*shape.elem, shape.opt_emplace(value), secrets);
      return;
    case ShapeKind::kMap: {
      std::vector<std::string> keys;
      shape.map_each(value, [&](const std::string& key, const void*) { keys.push_back(key); });
      for (const std::string& key : keys) RedactValue(*shape.elem, shape.map_slot(value, key), secrets);
      return;
    }
  }
}

std::string CapMessage(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  // Back up to the first byte of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return Sprintf("%s [... cut, %d bytes in all]", text.substr(0, cut), static_cast<int64_t>(text.size()));
}

std::string WithoutUserinfo(std::string_view url) {
  std::optional<Userinfo> u = FindUserinfo(url);
  if (!u) return std::string(url);
  std::string out(url.substr(0, u->begin));
  out += kRedacted;
  out += url.substr(u->end);
  return out;
}

}  // namespace nw::apiclient
