// Random state files, loaded and saved the way the runtime does it, must come
// back exactly as the host's own writer would put them: indented with two
// blanks, map keys in byte order, record fields in declaration order,
// HTML-safe escapes, empty lists and maps kept apart from absent or null ones.
//
// The generator builds each document twice, side by side: as the host may
// hand it in (keys in any order and letter case, unknown keys, escapes where
// the text could have been raw, blanks anywhere) and as it must be written
// back. The expected text is laid out by the small writer below, which knows
// nothing of records or descriptors.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/platform.h"
#include "notewright/state.h"
#include "sdk/sdk.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

// A JSON value whose texts are already written as literals (quotes included),
// so input and expected output can spell the same text differently.
struct Member;
struct J {
  enum Kind { kLiteral, kArray, kObject } kind = kLiteral;
  std::string literal;  // kLiteral: null, true, a number or a quoted text
  std::vector<J> items;
  std::vector<Member> members;
  bool record = false;  // an object that stands for a record, never left out as empty

  static J Lit(std::string l);
  static J Array();
  static J Object();
};

// An object's member: the key literal and the value. (A std::pair would need
// J complete inside J.)
struct Member {
  std::string first;
  J second;
};

J J::Lit(std::string l) { return J{kLiteral, std::move(l), {}, {}}; }
J J::Array() { return J{kArray, {}, {}, {}}; }
J J::Object() { return J{kObject, {}, {}, {}}; }

// Lays out a value: indented with two blanks as the host writes it, or, for
// input, with random blanks (or none) between tokens.
class Layout {
 public:
  explicit Layout(std::mt19937_64* rng = nullptr) : rng_(rng) {}

  std::string Write(const J& j) {
    std::string out;
    Value(j, 0, out);
    return out;
  }

 private:
  void Break(std::string& out, int depth) {
    if (rng_ == nullptr) {
      out += '\n';
      out.append(static_cast<size_t>(depth) * 2, ' ');
      return;
    }
    static const char* kBlanks[] = {"", "", " ", "\n", "\t", "\r\n   "};
    out += kBlanks[(*rng_)() % std::size(kBlanks)];
  }

  void Value(const J& j, int depth, std::string& out) {
    switch (j.kind) {
      case J::kLiteral: out += j.literal; return;
      case J::kArray:
      case J::kObject: {
        bool array = j.kind == J::kArray;
        size_t n = array ? j.items.size() : j.members.size();
        out += array ? '[' : '{';
        if (n == 0) {
          if (rng_ != nullptr) Break(out, depth);
          out += array ? ']' : '}';
          return;
        }
        for (size_t i = 0; i < n; ++i) {
          if (i > 0) out += ',';
          Break(out, depth + 1);
          if (array) {
            Value(j.items[i], depth + 1, out);
          } else {
            out += j.members[i].first;
            if (rng_ != nullptr) Break(out, depth + 1);
            out += rng_ == nullptr ? ": " : ":";
            if (rng_ != nullptr) Break(out, depth + 1);
            Value(j.members[i].second, depth + 1, out);
          }
        }
        Break(out, depth);
        out += array ? ']' : '}';
        return;
      }
    }
  }

  std::mt19937_64* rng_;
};

constexpr char kHex[] = "0123456789abcdef";

std::string HexEscape(uint32_t unit) {
  std::string e = "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) e += kHex[(unit >> shift) & 15];
  return e;
}

std::string UTF8(char32_t cp) {
  std::string s;
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return s;
}

// The same value as given and as written back; `in` absent means the key is
// left out of the input.
struct Pair {
  std::optional<J> in;
  J want;
};

// A text as given (a literal), as written back (a literal) and as decoded.
struct Text {
  std::string in, want, value;
};

class Generator {
 public:
  // With `lineSpans` the issues may carry endLineNumber, which is then read
  // and written back like lineNumber.
  explicit Generator(uint64_t seed, bool lineSpans = false) : rng_(seed), lineSpans_(lineSpans) {}

  // The whole state file: input text and the expected saved text.
  std::pair<std::string, std::string> File() {
    Obj root;
    root.Add("data", StateRecord(), /*omitempty=*/false, this);
    root.Add("schema", SchemaMap(), true, this);
    root.Add("types", TypesMap(), true, this);
    root.Add("adapters", Adapters(), true, this);
    root.Add("stages", List([this] { return TextField(); }), true, this);
    Layout loose(&rng_);
    return {loose.Write(root.In(*this)), Layout().Write(root.want) + "\n"};
  }

 private:
  size_t Pick(size_t n) { return static_cast<size_t>(rng_() % n); }
  bool Chance(int percent) { return static_cast<int>(Pick(100)) < percent; }

  // The members of one object, given in random order with unknown keys among
  // them, written back in the order they were added.
  struct Obj {
    std::vector<Member> in;
    J want = Record();

    static J Record() {
      J j = J::Object();
      j.record = true;
      return j;
    }

    // `omitempty`: an empty or null value is left out when written.
    void Add(std::string_view key, Pair p, bool omitempty, Generator* g) {
      if (p.in) in.emplace_back(g->KeyAsGiven(key), *p.in);
      bool empty = p.want.kind == J::kLiteral ? (p.want.literal == "null" || p.want.literal == "\"\"" ||
                                                 p.want.literal == "0" || p.want.literal == "false")
                                              : !p.want.record && p.want.items.empty() && p.want.members.empty();
      if (omitempty && empty) return;
      want.members.emplace_back(Quote(key), std::move(p.want));
    }
    J In(Generator& g) {
      J j = J::Object();
      j.members = in;
      for (int n = static_cast<int>(g.Pick(3)); n > 0; --n) {
        j.members.emplace_back(Quote("x-unknown" + std::to_string(n)), g.AnyValue(2).first);
      }
      std::shuffle(j.members.begin(), j.members.end(), g.rng_);
      return j;
    }
  };

  static std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

  // A record key as the host might spell it: another letter case, or with a
  // letter escaped; all of them match the field.
  std::string KeyAsGiven(std::string_view key) {
    std::string k(key);
    switch (Pick(4)) {
      case 0: {
        for (char& c : k) {
          if (Chance(50)) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
        return Quote(k);
      }
      case 1: {
        size_t at = Pick(k.size());
        return Quote(k.substr(0, at) + HexEscape(static_cast<unsigned char>(k[at])) + k.substr(at + 1));
      }
      default: return Quote(k);
    }
  }

  // A record given as an object, as null, or not at all; the latter two are
  // written back with every field at its zero value (the fields are then
  // generated in zero mode, where every field is absent).
  template <class F>
  Pair RecordOf(F fill) {
    Obj o;
    size_t how = zero_ > 0 ? 0 : Pick(8);
    if (how < 2) {
      ++zero_;
      fill(o);
      --zero_;
      return {how == 0 ? std::nullopt : std::optional<J>(J::Lit("null")), o.want};
    }
    fill(o);
    return {o.In(*this), o.want};
  }

  // A field given absent or null comes back at its zero value.
  Pair ZeroOr(Pair given, const char* zero) {
    switch (zero_ > 0 ? 0 : Pick(10)) {
      case 0: return {std::nullopt, J::Lit(zero)};
      case 1: return {J::Lit("null"), J::Lit(zero)};
      default: return given;
    }
  }

  // A list given absent, null, empty or with elements (elements may be null).
  template <class F>
  Pair List(F element) {
    switch (zero_ > 0 ? 0 : Pick(5)) {
      case 0: return {std::nullopt, J::Lit("null")};
      case 1: return {J::Lit("null"), J::Lit("null")};
      case 2: return {J::Array(), J::Array()};
      default: {
        J in{J::kArray, {}, {}, {}}, want{J::kArray, {}, {}, {}};
        for (size_t n = 1 + Pick(4); n > 0; --n) {
          Pair e = element();
          in.items.push_back(e.in.value_or(J::Lit("null")));  // an absent element is given as null
          want.items.push_back(std::move(e.want));
        }
        return {in, want};
      }
    }
  }

  // A map given absent, null, empty or with entries under distinct keys;
  // written back with its keys in byte order.
  template <class F>
  Pair Map(F value) {
    switch (zero_ > 0 ? 0 : Pick(5)) {
      case 0: return {std::nullopt, J::Lit("null")};
      case 1: return {J::Lit("null"), J::Lit("null")};
      case 2: return {J::Object(), J::Object()};
      default: {
        J in{J::kObject, {}, {}, {}};
        std::map<std::string, Member> sorted;  // by decoded key
        for (size_t n = 1 + Pick(4); n > 0; --n) {
          Text key = RandomText(/*invalid_bytes=*/false);
          if (sorted.contains(key.value)) continue;
          Pair v = value();
          in.members.emplace_back(key.in, v.in.value_or(J::Lit("null")));
          sorted.emplace(key.value, Member{key.want, std::move(v.want)});
        }
        std::shuffle(in.members.begin(), in.members.end(), rng_);
        J want{J::kObject, {}, {}, {}};
        for (auto& [value_key, kv] : sorted) want.members.push_back(std::move(kv));
        return {in, want};
      }
    }
  }

  // A text with the characters that need care: quotes, backslashes, HTML
  // characters, control characters, multi-byte characters, the two line
  // separators, and (in values) bytes that are not UTF-8, read as U+FFFD.
  Text RandomText(bool invalid_bytes = true) {
    Text t{"\"", "\"", ""};
    for (size_t n = Pick(10); n > 0; --n) {
      switch (Pick(invalid_bytes ? 5 : 4)) {
        case 0:
        case 1: {  // ASCII that may be written raw
          static const char kChars[] = "aZ09 /<>&\"\\'~\x7f";
          char c = kChars[Pick(sizeof kChars - 1)];
          t.value += c;
          if (c == '"' || c == '\\') {
            t.in += std::string("\\") + c;
          } else if (Chance(25)) {
            t.in += HexEscape(static_cast<unsigned char>(c));
          } else if (c == '/' && Chance(50)) {
            t.in += "\\/";
          } else {
            t.in += c;
          }
          if (c == '"' || c == '\\') {
            t.want += std::string("\\") + c;
          } else if (c == '<' || c == '>' || c == '&') {
            t.want += HexEscape(static_cast<unsigned char>(c));
          } else {
            t.want += c;
          }
          break;
        }
        case 2: {  // control characters, always escaped
          char c = static_cast<char>(Pick(0x20));
          t.value += c;
          static const std::map<char, const char*> kShort = {
              {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}};
          auto s = kShort.find(c);
          t.in += s != kShort.end() && Chance(70) ? std::string(s->second) : HexEscape(static_cast<unsigned char>(c));
          if (c == '\n' || c == '\r' || c == '\t') {
            t.want += kShort.at(c);
          } else {
            t.want += HexEscape(static_cast<unsigned char>(c));
          }
          break;
        }
        case 3: {  // beyond ASCII
          static const char32_t kPoints[] = {0xE9, 0x7FF, 0x800, 0x2028, 0x2029, 0xFFFD, 0xFFFF, 0x1F600, 0x10FFFF};
          char32_t cp = kPoints[Pick(std::size(kPoints))];
          t.value += UTF8(cp);
          if (Chance(30)) {
            if (cp < 0x10000) {
              t.in += HexEscape(cp);
            } else {
              char32_t v = cp - 0x10000;
              t.in += HexEscape(0xD800 + (v >> 10)) + HexEscape(0xDC00 + (v & 0x3FF));
            }
          } else {
            t.in += UTF8(cp);
          }
          t.want += cp == 0x2028 || cp == 0x2029 ? HexEscape(cp) : UTF8(cp);
          break;
        }
        default: {  // 4: a byte that never starts valid UTF-8
          t.in += Chance(50) ? '\xff' : '\xfe';
          t.value += "\xef\xbf\xbd";
          t.want += "\xef\xbf\xbd";
          break;
        }
      }
    }
    t.in += '"';
    t.want += '"';
    return t;
  }

  Pair TextValue() {
    Text t = RandomText();
    return {J::Lit(t.in), J::Lit(t.want)};
  }
  // A text field: absent or null is written back as "".
  Pair TextField() { return ZeroOr(TextValue(), "\"\""); }

  Pair IntField() {
    static const int64_t kEdges[] = {0, 1, -1, std::numeric_limits<int64_t>::max(),
                                     std::numeric_limits<int64_t>::min()};
    int64_t v = Chance(30) ? kEdges[Pick(std::size(kEdges))] : static_cast<int64_t>(rng_() % 100000) - 50000;
    return ZeroOr({J::Lit(std::to_string(v)), J::Lit(std::to_string(v))}, "0");
  }

  Pair BoolField() {
    const char* b = Chance(50) ? "true" : "false";
    return ZeroOr({J::Lit(b), J::Lit(b)}, "false");
  }

  // Any JSON value: as given, and as written back inside a raw value (blanks
  // gone, texts as written but HTML-safe, numbers as written).
  std::pair<J, J> AnyValue(int depth) {
    switch (Pick(depth > 0 ? 7 : 5)) {
      case 0: {
        static const char* kLits[] = {"null", "true", "false"};
        const char* l = kLits[Pick(3)];
        return {J::Lit(l), J::Lit(l)};
      }
      case 1: {
        static const char* kNumbers[] = {"0", "-12", "3.25e1", "1E+2", "-0.0", "9223372036854775807"};
        const char* n = kNumbers[Pick(std::size(kNumbers))];
        return {J::Lit(n), J::Lit(n)};
      }
      case 2:
      case 3:
      case 4: {
        Text t = RandomText();
        return {J::Lit(t.in), J::Lit(RawTextAsWritten(t.in))};
      }
      case 5: {
        J in{J::kArray, {}, {}, {}}, want{J::kArray, {}, {}, {}};
        for (size_t n = Pick(4); n > 0; --n) {
          auto [i, w] = AnyValue(depth - 1);
          in.items.push_back(std::move(i));
          want.items.push_back(std::move(w));
        }
        return {in, want};
      }
      default: {
        // Keys keep their order inside a raw value.
        J in{J::kObject, {}, {}, {}}, want{J::kObject, {}, {}, {}};
        for (size_t n = Pick(4); n > 0; --n) {
          Text key = RandomText(false);
          auto [i, w] = AnyValue(depth - 1);
          in.members.emplace_back(key.in, std::move(i));
          want.members.emplace_back(RawTextAsWritten(key.in), std::move(w));
        }
        return {in, want};
      }
    }
  }

  // A text literal inside a raw value is kept as written, escapes included,
  // except that <, > and & and the two line separators are escaped, and bytes
  // that are not UTF-8 read as U+FFFD.
  static std::string RawTextAsWritten(std::string_view literal) {
    std::string out;
    for (size_t i = 0; i < literal.size(); ++i) {
      char c = literal[i];
      if (c == '\\') {
        out += literal.substr(i, 2);
        ++i;
      } else if (c == '<' || c == '>' || c == '&') {
        out += HexEscape(static_cast<unsigned char>(c));
      } else if (literal.substr(i, 3) == "\xe2\x80\xa8" || literal.substr(i, 3) == "\xe2\x80\xa9") {
        out += literal[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
        i += 2;
      } else if (c == '\xff' || c == '\xfe') {
        out += "\xef\xbf\xbd";
      } else {
        out += c;
      }
    }
    return out;
  }

  Pair Adapters() {
    return List([this]() -> Pair {
      auto [in, want] = AnyValue(3);
      return {in, want};
    });
  }

  // schema: entries null or with their three keys, empty ones left out.
  Pair SchemaMap() {
    return Map([this]() -> Pair {
      if (Chance(15)) return {J::Lit("null"), J::Lit("null")};
      Obj o;
      o.Add("description", TextOrEmpty(), true, this);
      o.Add("type", TextOrEmpty(), true, this);
      o.Add("isSensitive", BoolField(), true, this);
      return {o.In(*this), o.want};
    });
  }

  Pair TextOrEmpty() {
    if (Chance(30)) return {J::Lit("\"\""), J::Lit("\"\"")};
    return TextField();
  }

  // types: each type a map of field entries with all three keys, itself
  // given null, empty or with entries.
  Pair TypesMap() {
    return Map([this]() -> Pair {
      Pair fields = Map([this]() -> Pair {
        return RecordOf([this](Obj& o) {
          o.Add("description", TextField(), false, this);
          o.Add("type", TextField(), false, this);
          o.Add("isSensitive", BoolField(), false, this);
        });
      });
      return fields;
    });
  }

  Pair Named() {
    return RecordOf([this](Obj& o) { o.Add("name", TextField(), false, this); });
  }

  Pair Row() {
    return RecordOf([this](Obj& o) { o.Add("columns", List([this] { return TextField(); }), false, this); });
  }

  Pair Table() {
    Obj o;
    o.Add("description", TextField(), true, this);
    o.Add("heads", List([this] { return TextField(); }), true, this);
    o.Add("records", List([this] { return Row(); }), true, this);
    if (zero_ > 0 || Chance(20)) return {std::nullopt, J::Lit("null")};
    if (Chance(10)) return {J::Lit("null"), J::Lit("null")};
    return {o.In(*this), o.want};
  }

  Pair Issue() {
    return RecordOf([this](Obj& o) {
      o.Add("uid", TextField(), false, this);
      o.Add("file", TextField(), true, this);
      o.Add("lineNumber", IntField(), true, this);
      if (lineSpans_) o.Add("endLineNumber", IntField(), true, this);
      o.Add("from", TextField(), false, this);
      o.Add("commentType", TextField(), false, this);
      o.Add("comment", TextField(), true, this);
      o.Add("commentTable", Table(), true, this);
    });
  }

  Pair StateRecord() {
    return RecordOf([this](Obj& data) {
      data.Add("github", RecordOf([this](Obj& gh) {
                 gh.Add("repository", RecordOf([this](Obj& repo) {
                          repo.Add("name", TextField(), false, this);
                          repo.Add("pull", RecordOf([this](Obj& p) { p.Add("number", IntField(), false, this); }),
                                   false, this);
                          repo.Add("owner", Named(), false, this);
                          repo.Add("branch", Named(), false, this);
                        }),
                        false, this);
                 gh.Add("user", RecordOf([this](Obj& u) { u.Add("token", TextField(), false, this); }), false, this);
                 gh.Add("api", RecordOf([this](Obj& a) { a.Add("url", TextField(), false, this); }), false, this);
               }),
               false, this);
      data.Add("notewright",
               RecordOf([this](Obj& n) { n.Add("issues", List([this] { return Issue(); }), false, this); }), false,
               this);
      data.Add("environment", RecordOf([this](Obj& e) {
                 e.Add("scan", RecordOf([this](Obj& s) { s.Add("pull", BoolField(), false, this); }), false, this);
               }),
               false, this);
      data.Add("network", RecordOf([this](Obj& n) { n.Add("airGap", BoolField(), false, this); }), false, this);
    });
  }

  std::mt19937_64 rng_;
  bool lineSpans_ = false;
  int zero_ = 0;  // inside a record given absent or null: every field absent
};

// Loads and saves each generated file, which must come back as expected.
void ExpectRoundTrips(bool lineSpans) {
  sdk::testing::TempDir dir;
  const std::string path = dir.Path("state.json");
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    auto [input, want] = Generator(seed, lineSpans).File();
    ASSERT_TRUE(platform::WriteFileReplacing(path, input));
    State state;
    sdk::stateFile<State> file;
    file.Data = &state;
    Status loaded = sdk::Load(path, file);
    ASSERT_TRUE(loaded) << "seed " << seed << ": " << loaded.error().Text() << "\n" << input;
    ASSERT_TRUE(sdk::Save(path, file)) << "seed " << seed;
    std::optional<std::string> saved = sdk::testing::ReadAll(path);
    ASSERT_TRUE(saved.has_value());
    ASSERT_EQ(*saved, want) << "seed " << seed << ", input:\n" << input;
  }
}

TEST(StateFileRoundTripTest, RandomStateFilesComeBackAsTheHostWritesThem) { ExpectRoundTrips(false); }

// Line spans switched on for one test, and off again whatever happens.
struct LineSpansOn {
  LineSpansOn() { EnableLineSpans(true); }
  ~LineSpansOn() { EnableLineSpans(false); }
  LineSpansOn(const LineSpansOn&) = delete;
  LineSpansOn& operator=(const LineSpansOn&) = delete;
};

TEST(StateFileRoundTripTest, WithLineSpansTheLastLineOfAFindingComesBackToo) {
  LineSpansOn on;
  ExpectRoundTrips(true);
}

TEST(StateFileRoundTripTest, WithoutLineSpansTheLastLineIsNeitherReadNorWrittenBack) {
  const std::string input =
      R"({"data":{"notewright":{"issues":[{"uid":"u","file":"a.c","lineNumber":3,"endLineNumber":5,)"
      R"("from":"lint","commentType":"string"}]}}})";
  sdk::testing::TempDir dir;
  const std::string path = dir.Path("state.json");
  for (bool spans : {false, true}) {
    SCOPED_TRACE(spans);
    std::optional<LineSpansOn> on;
    if (spans) on.emplace();
    ASSERT_TRUE(platform::WriteFileReplacing(path, input));
    State state;
    sdk::stateFile<State> file;
    file.Data = &state;
    ASSERT_TRUE(sdk::Load(path, file));
    ASSERT_EQ(state.Notewright.Issues.size(), 1u);
    EXPECT_EQ(state.Notewright.Issues[0].EndLineNumber, spans ? 5 : 0);
    ASSERT_TRUE(sdk::Save(path, file));
    EXPECT_EQ(sdk::testing::ReadAll(path).value_or("").find("\"endLineNumber\": 5,") != std::string::npos, spans);
  }
}

}  // namespace
}  // namespace nw::notewright
