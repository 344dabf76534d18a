/*
 * Decodes small JSON documents into test records and compares the fields, the error texts or the
 * re-encoded text with expected values. Leaf and Doc serve most tests; Kept covers containers that
 * tell null from empty, and MainDoc with OptDoc or ClashDoc covers two records filled in one pass.
 * Each record hands its field list to the reader and writer through a static Descriptor(), so one
 * declaration drives both directions. Many checks go round the loop of decode, encode and compare,
 * because comparing compact text spares the records an equality operator. The file tests first
 * write their document to the test temp directory and then read it back by path.
 */
#include <gtest/gtest.h>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/platform.h"

namespace nw {
namespace {

// The smallest record, nested in most of the others. Only count is left out when zero, so a
// default Leaf is written as {"name":"","on":false}; expected texts throughout rely on that.
struct Leaf {
  std::string Name;
  int64_t Count = 0;
  bool On = false;
  static const RecordDescriptor& Descriptor() {
    // A function-local static is built on the first call and then shared, so the returned
    // reference stays valid for the rest of the run.
    static const RecordDescriptor d = RecordBuilder<Leaf>("Leaf")
                                          .Field("Name", &Leaf::Name, "name")
                                          .Field("Count", &Leaf::Count, "count,omitempty")
                                          .Field("On", &Leaf::On, "on")
                                          .Build();
    return d;
  }
};

// Holds one field for each way a value can be nested or left out. The order of the Field calls is
// the order of the written keys, so moving one changes the expected text of the layout test.
struct Doc {
  Leaf Main;
  std::vector<Leaf> Items;
  std::optional<Leaf> Extra;
  std::map<std::string, std::optional<Leaf>> ByName;
  std::vector<RawJSON> Raws;
  std::vector<std::string> Tags;
  std::vector<std::string> Nulled;
  std::string Hidden;
  std::string Untagged;
  static const RecordDescriptor& Descriptor() {
    // NullWhenEmpty() acts on the field added just before it: an empty Nulled is written as null
    // while an empty Tags is written as []. The key "-" keeps Hidden out of both reading and
    // writing, and a field given no key uses its own name, so Untagged is written as "Untagged".
    static const RecordDescriptor d = RecordBuilder<Doc>("Doc")
                                          .Field("Main", &Doc::Main, "main")
                                          .Field("Items", &Doc::Items, "items,omitempty")
                                          .Field("Extra", &Doc::Extra, "extra,omitempty")
                                          .Field("ByName", &Doc::ByName, "byName,omitempty")
                                          .Field("Raws", &Doc::Raws, "raws,omitempty")
                                          .Field("Tags", &Doc::Tags, "tags")
                                          .Field("Nulled", &Doc::Nulled, "nulled")
                                          .NullWhenEmpty()
                                          .Field("Hidden", &Doc::Hidden, "-")
                                          .Field("Untagged", &Doc::Untagged)
                                          .Build();
    return d;
  }
};

std::string Indented(const Doc& d) {
  auto r = EncodeJSON(d, JsonStyle::kIndented);
  // The ASSERT macros return without a value and cannot be used in a function that returns a
  // string. Hence EXPECT here, with an empty text as the fallback, which then also fails the
  // caller's comparison.
  EXPECT_TRUE(r.has_value());
  return r.value_or("");
}

TEST(JsonTest, IndentedLayoutOrderAndOmission) {
  Doc d;
  d.Main.Name = "m";
  // "b" goes in before "a", yet the expected text has "a" first, since std::map iterates in key
  // order.
  d.ByName["b"] = Leaf{"x", 2, true};
  // An empty optional inside a map is written as null, because dropping it would lose the key.
  // Extra is just as empty but is a field marked omitempty, so its key disappears.
  d.ByName["a"] = std::nullopt;
  // A raw value is laid out again to fit the surrounding indentation, but its tokens stay as they
  // are: 2.50 keeps its trailing zero, and the blank inside [ ] goes, leaving [].
  d.Raws.push_back(RawJSON{"{ \"k\" : [1, 2.50, {}], \"e\": [ ] }"});
  d.Hidden = "never written";
  EXPECT_EQ(Indented(d),
            "{\n"
            "  \"main\": {\n"
            "    \"name\": \"m\",\n"
            "    \"on\": false\n"
            "  },\n"
            "  \"byName\": {\n"
            "    \"a\": null,\n"
            "    \"b\": {\n"
            "      \"name\": \"x\",\n"
            "      \"count\": 2,\n"
            "      \"on\": true\n"
            "    }\n"
            "  },\n"
            "  \"raws\": [\n"
            "    {\n"
            "      \"k\": [\n"
            "        1,\n"
            "        2.50,\n"
            "        {}\n"
            "      ],\n"
            "      \"e\": []\n"
            "    }\n"
            "  ],\n"
            "  \"tags\": [],\n"
            "  \"nulled\": null,\n"
            "  \"Untagged\": \"\"\n"
            "}");
  // A count of 0 is omitted while an on of false is still written: leaving out zero values is
  // chosen field by field.
  auto compact = EncodeJSON(d.Main, JsonStyle::kCompact);
  ASSERT_TRUE(compact.has_value());
  EXPECT_EQ(*compact, "{\"name\":\"m\",\"on\":false}");
}

// Lists and maps that remember whether they were given empty or null, nested
// in each other, beside plain ones that never write null.
struct Kept {
  NullableList<int64_t> List;
  NullableMap<NullableList<std::string>> Map;
  std::map<std::string, int64_t> Plain;
  // With omitempty the difference between null and empty does not show: both "omitted":[] and
  // "omitted":null vanish from the output, and only a list with elements, such as [3], is written.
  NullableList<int64_t> Omitted;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Kept>("Kept")
                                          .Field("List", &Kept::List, "list")
                                          .Field("Map", &Kept::Map, "map")
                                          .Field("Plain", &Kept::Plain, "plain")
                                          .Field("Omitted", &Kept::Omitted, "omitted,omitempty")
                                          .Build();
    return d;
  }
};

TEST(JsonTest, EmptyAndNullContainersAreWrittenAsTheyWereRead) {
  // Each row pairs an input with its compact re-encoding. The first row fixes the starting state:
  // with no keys given, the nullable containers are null and the plain map is {}.
  const struct {
    const char* in;
    const char* want;
  } kCases[] = {
      {"{}", R"({"list":null,"map":null,"plain":{}})"},
      {R"({"list":[],"map":{},"plain":{},"omitted":[]})", R"({"list":[],"map":{},"plain":{}})"},
      {R"({"list":null,"map":null,"plain":null,"omitted":null})", R"({"list":null,"map":null,"plain":{}})"},
      {R"({"list":[1,2],"map":{"b":[],"a":null,"c":["x"]},"plain":{"k":1},"omitted":[3]})",
       R"({"list":[1,2],"map":{"a":null,"b":[],"c":["x"]},"plain":{"k":1},"omitted":[3]})"},
      // A later key replaces the earlier value, null or empty alike.
      {R"({"list":[1],"list":[],"map":{"a":[]},"map":null,"plain":{"k":1},"plain":null})",
       R"({"list":[],"map":null,"plain":{}})"},
      {R"({"list":[1],"list":null,"map":null,"map":{}})", R"({"list":null,"map":{},"plain":{}})"},
      {R"({"map":{"a":["x"],"a":null}})", R"({"list":null,"map":{"a":null},"plain":{}})"},
  };
  for (const auto& c : kCases) {
    // A fresh record for each row, since a key missing from the input would otherwise leave the
    // previous row's value in place.
    Kept k;
    ASSERT_TRUE(DecodeJSON(c.in, k)) << c.in;
    auto out = EncodeJSON(k, JsonStyle::kCompact);
    ASSERT_TRUE(out.has_value()) << c.in;
    EXPECT_EQ(*out, c.want) << c.in;
    // The same value also goes through the indented form and back, so that layout must keep null
    // and empty apart too. The final comparison is again on compact text, which lets one expected
    // string serve both routes.
    auto indented = EncodeJSON(k, JsonStyle::kIndented);
    ASSERT_TRUE(indented.has_value()) << c.in;
    Kept back;
    ASSERT_TRUE(DecodeJSON(*indented, back)) << *indented;
    EXPECT_EQ(EncodeJSON(back, JsonStyle::kCompact).value_or(""), c.want) << "read back: " << c.in;
  }

  // Values built in code: null until given; elements make them non-null;
  // SetNull(true) empties them.
  Kept k;
  k.List.push_back(1);
  // Naming a missing key inserts a default list, which is null, hence "m":null in the text below.
  // SetNull(false) on the next line leaves that element in place.
  k.Map["m"];
  k.Map.SetNull(false);
  EXPECT_EQ(EncodeJSON(k, JsonStyle::kCompact).value_or(""), R"({"list":[1],"map":{"m":null},"plain":{}})");
  // Clearing does not turn the list into a given, empty one. It was non-null only through its
  // element, so it is written as null again until SetNull(false) is called on it below.
  k.List.clear();
  // Making the map null also drops its element "m", as the empty() check shows; a null container
  // never holds elements.
  k.Map.SetNull(true);
  EXPECT_TRUE(k.Map.empty());
  EXPECT_EQ(EncodeJSON(k, JsonStyle::kCompact).value_or(""), R"({"list":null,"map":null,"plain":{}})");
  k.List.SetNull(false);
  EXPECT_EQ(EncodeJSON(k, JsonStyle::kCompact).value_or(""), R"({"list":[],"map":null,"plain":{}})");
}

// A main record and a companion read from the same document: the companion
// shares `data` with the main record and reads `opt` below it, which the main
// record does not know; `name` is a text to one and a record to the other.
struct MainData {
  std::string Name;
  std::vector<int64_t> Nums;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<MainData>("MainData")
                                          .Field("Name", &MainData::Name, "name")
                                          .Field("Nums", &MainData::Nums, "nums")
                                          .Build();
    return d;
  }
};
// Its two keys, data and tags, are also what the top-level test counts as known, so adding a field
// here can change the numbers expected there.
struct MainDoc {
  MainData Data;
  std::vector<std::string> Tags;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<MainDoc>("MainDoc")
                                          .Field("Data", &MainDoc::Data, "data")
                                          .Field("Tags", &MainDoc::Tags, "tags")
                                          .Build();
    return d;
  }
};
// Knows only opt. The name and nums beside it are unknown keys to this record, so a wrong kind in
// them must fail the main record and leave this one successful.
struct OptData {
  Leaf Opt;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<OptData>("OptData").Field("Opt", &OptData::Opt, "opt").Build();
    return d;
  }
};
struct OptDoc {
  OptData Data;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<OptDoc>("OptDoc").Field("Data", &OptDoc::Data, "data").Build();
    return d;
  }
};
struct ClashData {
  Leaf Name;  // a record where the main record reads a text
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<ClashData>("ClashData").Field("Name", &ClashData::Name, "name").Build();
    return d;
  }
};
struct ClashDoc {
  ClashData Data;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<ClashDoc>("ClashDoc").Field("Data", &ClashDoc::Data, "data").Build();
    return d;
  }
};

// Reading a companion in the same pass gives what two separate strict reads
// of the file would: the same result and error text for the main record, the
// same success or failure and values for the companion.
template <class C>
void ExpectJointEqualsSeparate(const std::string& path, const std::string& text) {
  // A failed ASSERT returns from this helper alone; the caller's loop goes on with its next
  // document.
  ASSERT_TRUE(platform::WriteFileReplacing(path, text));
  MainDoc main;
  C comp;
  // The companion holds a bare pointer to comp, so comp must outlive the decode. The result for
  // comp comes back in companion.status, apart from the returned status.
  JsonCompanion companion{ShapeFor<C>(), &comp, {}};
  Status joint = DecodeJSONFile(path, *ShapeFor<MainDoc>(), &main, DecodeMode::kStrict, &companion);

  // The separate reads start from new records as well. Null and missing keys leave scalars
  // untouched, so reusing the filled records could hide a value that the joint read failed to
  // store.
  MainDoc main_alone;
  C comp_alone;
  Status main_st = DecodeJSON(text, main_alone);
  Status comp_st = DecodeJSON(text, comp_alone);
  // This has to be an ASSERT: the branch below calls error() on both results, which is meaningful
  // only when both have failed.
  ASSERT_EQ(joint.has_value(), main_st.has_value()) << text;
  if (!joint) {
    EXPECT_EQ(joint.error().Text(), main_st.error().Text()) << text;
  } else {
    // The two fallbacks differ on purpose: if both encodings failed, "?" against "!" still fails
    // the check, where equal fallbacks would let it pass.
    EXPECT_EQ(EncodeJSON(main, JsonStyle::kCompact).value_or("?"),
              EncodeJSON(main_alone, JsonStyle::kCompact).value_or("!"))
        << text;
  }
  // For the companion only success or failure is compared, not the error text. Its values are
  // compared only after success, because a failed read may leave it partly filled.
  ASSERT_EQ(companion.status.has_value(), comp_st.has_value()) << text;
  if (comp_st) {
    EXPECT_EQ(EncodeJSON(comp, JsonStyle::kCompact).value_or("?"),
              EncodeJSON(comp_alone, JsonStyle::kCompact).value_or("!"))
        << text;
  }
}

TEST(JsonTest, CompanionReadInTheSamePassAsTheMainRecord) {
  const char* kDocs[] = {
      R"({"data":{"name":"x","opt":{"name":"o","on":true}},"tags":["t"]})",
      R"({"DATA":{"OPT":{"ON":true}},"data":{"opt":{"count":2}}})",
      R"({"data":{"opt":{"on":true}},"data":{"opt":null}})",
      // A wrong kind for the main record only: the companion is still read.
      R"({"data":{"name":5,"opt":{"on":true}}})",
      R"({"tags":{},"data":{"nums":[1,"2"],"opt":{"on":true}}})",
      // A wrong kind for the companion only: the main record is still read.
      R"({"data":{"opt":{"on":"yes"},"name":"x"}})",
      R"({"data":{"opt":[],"name":"x"}})",
      // A wrong kind for both.
      R"({"data":[1]})",
      R"({"data":"text"})",
      R"([1])",
      R"("lone")",
      R"(null)",
      R"({"data":null})",
      // Invalid JSON after a wrong kind of the main record: its error stays the
      // wrong kind, the companion fails.
      R"({"data":{"name":5},"x":tru})",
      R"({"data":{"opt":{"on":true},"name":[}})",
      R"({"data":{"opt":{"on":true}}} x)",
      R"({"data":{"opt":{"on":true}}} {})",
      R"({"data":{"opt":{"on":true})",
      "",
  };
  std::string path = testing::TempDir() + "nw_json_companion_test.json";
  for (const char* doc : kDocs) {
    // Each document is tried with both companions since they fail in different places. With
    // "name":"x", OptDoc skips the key as unknown, while ClashDoc fails because it expects an
    // object there; the main record reads the text either way.
    ExpectJointEqualsSeparate<OptDoc>(path, doc);
    ExpectJointEqualsSeparate<ClashDoc>(path, doc);
  }
  // The reverse clash: name is an object here, so ClashDoc reads it and the main record fails on
  // its kind.
  ExpectJointEqualsSeparate<ClashDoc>(path, R"({"data":{"name":{"name":"n"}}})");

  // A read error fails both.
  MainDoc main;
  OptDoc comp;
  JsonCompanion companion{ShapeFor<OptDoc>(), &comp, {}};
  // The main result and companion.status are both checked, since a caller that looks only at the
  // companion must not take a file that was never read for a success.
  EXPECT_FALSE(DecodeJSONFile(path + ".missing", *ShapeFor<MainDoc>(), &main, DecodeMode::kStrict, &companion));
  EXPECT_FALSE(companion.status.has_value());
}

// What the top level held, told alike with and without a companion: only the
// document's own object is counted, a key matched as the reader matches it,
// and a kind only for valid JSON.
TEST(JsonTest, TopLevelTellsWhatTheDocumentHeld) {
  using K = JsonTopLevel::Kind;
  // For {"data": {"name": "x"}, "other": 1} two members are counted and one is known. In the row
  // with the kind error, x and data are both counted before the 5 inside data stops the count,
  // giving 2 and 1. The cut-off {"data": has a matching key too, but invalid JSON resets both
  // counts to 0.
  const struct {
    const char* doc;
    K kind;
    size_t keys, known;
  } kCases[] = {
      {"{}", K::kObject, 0, 0},
      {R"( {"data": {"name": "x"}, "other": 1})", K::kObject, 2, 1},
      {R"({"DaTa": {}})", K::kObject, 1, 1},
      {R"({"version": "2.1.0", "runs": [{"data": {}, "tags": []}]})", K::kObject, 2, 0},
      {R"({"x": {"tags": []}, "y": null})", K::kObject, 2, 0},
      {R"({"x": 1, "data": {"name": 5}})", K::kObject, 2, 1},  // a kind error: counted up to it
      {R"([{"data": {}}])", K::kArray, 0, 0},
      {R"("data")", K::kText, 0, 0},
      {"-3", K::kNumber, 0, 0},
      {"false", K::kBool, 0, 0},
      {" null ", K::kNull, 0, 0},
      {R"({"data": )", K::kUnread, 0, 0},
      {"[1] x", K::kUnread, 0, 0},
      {"[1, ]", K::kUnread, 0, 0},
      {"nul", K::kUnread, 0, 0},
      {"", K::kUnread, 0, 0},
  };
  std::string path = testing::TempDir() + "nw_json_top_level_test.json";
  for (const auto& c : kCases) {
    ASSERT_TRUE(platform::WriteFileReplacing(path, c.doc));
    for (bool withCompanion : {false, true}) {
      MainDoc main;
      OptDoc comp;
      JsonCompanion companion{ShapeFor<OptDoc>(), &comp, {}};
      JsonTopLevel top;
      top.keys = 99;  // left from an earlier read: must be reset
      // The status is checked only for unreadable documents, further down. A valid top-level
      // array, for example, fails to decode into MainDoc and yet must be reported as kArray.
      Status st = DecodeJSONFile(path, *ShapeFor<MainDoc>(), &main, DecodeMode::kStrict,
                                 withCompanion ? &companion : nullptr, &top);
      std::string name = Sprintf("%q, companion %v", c.doc, withCompanion);
      EXPECT_EQ(top.kind, c.kind) << name;
      EXPECT_EQ(top.keys, c.keys) << name;
      EXPECT_EQ(top.known, c.known) << name;
      // Invalid JSON is never reported as a readable document.
      if (c.kind == K::kUnread) {
        EXPECT_FALSE(st.has_value()) << name;
      }
    }
  }
}

TEST(JsonTest, BigFileDecodesLikeItsTextInMemory) {
  // Big enough to be mapped and handed back piece by piece while it is read;
  // texts with and without escapes, raw values, a nested list.
  std::string text = "{\"items\": [";
  // The run of x grows from 0 to 39 and starts over, so texts end at shifting offsets rather than
  // at a regular distance.
  for (int i = 0; i < 70000; ++i) {
    if (i > 0) text += ",\n";
    text += Sprintf(R"({"name": "item %d \u003c\n%s", "count": %d, "on": %s})", i, std::string(i % 40, 'x'), i,
                    i % 2 ? "true" : "false");
  }
  text += "], \"raws\": [{\"a\": [1, 2, {\"b\": \"\u00e9\"}]}, \"s\"], \"tags\": [\"t\"]}";
  // Guards the premise of the test: 4 << 20 is 4194304 bytes, about 60 for each of the 70000
  // items. If the items were made much shorter, the file could become too small to be read piece
  // by piece.
  ASSERT_GT(text.size(), size_t{4} << 20);
  std::string path = testing::TempDir() + "nw_json_big_file_test.json";
  ASSERT_TRUE(platform::WriteFileReplacing(path, text));
  Doc from_file, from_text;
  ASSERT_TRUE(DecodeJSONFile(path, *ShapeFor<Doc>(), &from_file));
  ASSERT_TRUE(DecodeJSON(text, from_text));
  ASSERT_EQ(from_file.Items.size(), 70000u);
  // 69999 % 40 is 39, so the last name ends in 39 x characters. The escapes have become a real <
  // and a real line break.
  EXPECT_EQ(from_file.Items[69999].Name, "item 69999 <\n" + std::string(69999 % 40, 'x'));
  auto a = EncodeJSON(from_file, JsonStyle::kCompact);
  auto b = EncodeJSON(from_text, JsonStyle::kCompact);
  ASSERT_TRUE(a.has_value() && b.has_value());
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts of several megabytes on a
  // mismatch.
  EXPECT_TRUE(*a == *b);
}

TEST(JsonTest, StringEscapingOnWrite) {
  struct Case {
    std::string in, want;
  } cases[] = {
      {"a<b>&c", "\"a\\u003cb\\u003e\\u0026c\""},
      {"q\"\\/", "\"q\\\"\\\\/\""},
      {"\n\r\t\x01\x1f\b\f", "\"\\n\\r\\t\\u0001\\u001f\\u0008\\u000c\""},
      {"line\xe2\x80\xa8para\xe2\x80\xa9", "\"line\\u2028para\\u2029\""},
      {"bad\xff\xc3(", "\"bad\\ufffd\\ufffd(\""},
      {"caf\xc3\xa9 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xf0\x9f\x98\x80\""},
  };
  for (const auto& c : cases) {
    std::string out;
    AppendJSONString(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(JsonTest, StringEscapingAtEveryPositionOfALongText) {
  // Long plain runs are passed over a word at a time; whatever needs care must
  // be found wherever it falls in a word.
  const struct {
    // The inputs are std::string because one of them is a NUL byte, where a C string would end.
    std::string in, want;
  } kSpecial[] = {
      {"<", "\\u003c"},
      {">", "\\u003e"},
      {"&", "\\u0026"},
      {"\"", "\\\""},
      {"\\", "\\\\"},
      {"\n", "\\n"},
      {"\x1f", "\\u001f"},
      {std::string(1, '\0'), "\\u0000"},
      {"\xe2\x80\xa8", "\\u2028"},
      {"\xc3\xa9", "\xc3\xa9"},
      {"\xff", "\\ufffd"},
      {"\x7f", "\x7f"},
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : kSpecial) {
    for (size_t before = 0; before < 20; ++before) {
      // The padding before and after adds up to 19, so just the position changes. Starting at 0 to
      // 19 puts the special text at each offset of an eight-byte word at least twice, and the
      // longer ones also straddle two words.
      std::string in = std::string(before, 'a') + c.in + std::string(19 - before, 'b');
      std::string out;
      AppendJSONString(out, in);
      EXPECT_EQ(out, "\"" + std::string(before, 'a') + c.want + std::string(19 - before, 'b') + "\"") << before;
    }
  }
}

TEST(JsonTest, TrickyTextsRoundTrip) {
  // Escaped input decodes to the characters; writing escapes them again.
  Leaf l;
  ASSERT_TRUE(DecodeJSON(R"({"name":"\u003c\u2028\ud83d\ude00\"\\\n","count":-9223372036854775808})", l));
  EXPECT_EQ(l.Name, "<\xe2\x80\xa8\xf0\x9f\x98\x80\"\\\n");
  EXPECT_EQ(l.Count, INT64_MIN);
  auto out = EncodeJSON(l, JsonStyle::kCompact);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            "{\"name\":\"\\u003c\\u2028\xf0\x9f\x98\x80\\\"\\\\\\n\",\"count\":-9223372036854775808,\"on\":false}");
  Leaf back;
  ASSERT_TRUE(DecodeJSON(*out, back));
  EXPECT_EQ(back.Name, l.Name);

  // Invalid UTF-8 inside a text is read as U+FFFD rather than refused.
  Leaf bad;
  // The literal is split after \xff because a hex escape takes as many hex digits as follow, and
  // the "b" would become part of it.
  ASSERT_TRUE(DecodeJSON(std::string("{\"name\":\"a\xff") + "b\"}", bad));
  EXPECT_EQ(bad.Name,
            "a\xef\xbf\xbd"
            "b");
}

TEST(JsonTest, ReadingRules) {
  Doc d;
  // Count and Extra are filled beforehand to make the effect of null visible: the scalar must keep
  // its 5, while the optional must lose its old value.
  d.Main.Count = 5;
  d.Extra = Leaf{"old", 1, false};
  const char* text = R"({
    "MAIN": {"Name": "first", "name": "exact", "count": null, "unknown": {"deep": [1, {"x": null}]}},
    "extra": null,
    "byname": {"k": null, "j": {"name": "J"}},
    "tags": ["a"], "tags": ["b", "c"],
    "raws": [ {"a" :  1}, "s", 3.25e1, null ],
    "hidden": "x",
    "untagged": "u"
  })";
  // The streamed message is evaluated only when the assertion fails, so the second decode into d
  // does not run after a success.
  ASSERT_TRUE(DecodeJSON(text, d)) << DecodeJSON(text, d).error().Text();
  EXPECT_EQ(d.Main.Name, "exact");  // later key wins, whatever its letter case
  EXPECT_EQ(d.Main.Count, 5);       // null leaves a scalar as it was
  EXPECT_FALSE(d.Extra.has_value());
  // Checked before the lookups below, because operator[] would insert a missing "k" as an empty
  // optional, which looks just like one read from null.
  ASSERT_EQ(d.ByName.size(), 2u);
  EXPECT_FALSE(d.ByName["k"].has_value());
  EXPECT_EQ(d.ByName["j"]->Name, "J");
  // The second "tags" replaces the first list instead of being appended to it.
  EXPECT_EQ(d.Tags, (std::vector<std::string>{"b", "c"}));
  ASSERT_EQ(d.Raws.size(), 4u);
  // A raw value is the exact slice of the input: blanks inside it stay, those around it do not.
  // For the same reason a null among raw values is kept as the text "null".
  EXPECT_EQ(d.Raws[0].text, "{\"a\" :  1}");
  EXPECT_EQ(d.Raws[1].text, "\"s\"");
  EXPECT_EQ(d.Raws[2].text, "3.25e1");
  EXPECT_EQ(d.Raws[3].text, "null");
  EXPECT_EQ(d.Hidden, "");
  EXPECT_EQ(d.Untagged, "u");
}

TEST(JsonTest, KindAndSyntaxErrors) {
  // Numbers are judged by how they are written as well as by size: 1e3 is refused for an integer
  // field although it equals 1000, and 9223372036854775808 is one above the largest int64_t. Paths
  // join keys with dots and count elements from 0, so the second item is items[1].
  struct Case {
    const char* text;
    const char* want;  // expected substring of the error
  } cases[] = {
      {R"({"main": {"count": "7"}})", "cannot read JSON string into main.count: expected a 64-bit integer"},
      {R"({"main": {"count": 1.5}})", "cannot read JSON number 1.5 into main.count: expected a 64-bit integer"},
      {R"({"main": {"count": 1e3}})", "cannot read JSON number 1e3 into main.count"},
      {R"({"main": {"count": 9223372036854775808}})", "JSON number 9223372036854775808 into main.count"},
      {R"({"main": {"count": -123456789012345678901234567890}})",
       "JSON number -123456789012345678901234567890 into main.count"},
      {R"({"main": {"count": 1e400}})", "JSON number 1e400 into main.count"},
      {R"({"main": {"count": 01}})", "invalid JSON"},
      {R"({"items": {"name": "x"}})", "cannot read JSON object into items: expected an array"},
      {R"({"items": [{"on": true}, {"on": "yes"}]})", "cannot read JSON string into items[1].on: expected a boolean"},
      {R"({"main": []})", "cannot read JSON array into main: expected an object"},
      {R"({"unknown": [1, tru]})", "invalid JSON"},
      {R"({"main": {"name": "x"}} {})", "invalid JSON"},
      {R"({"main": {"name": "x"})", "invalid JSON"},
      {"", "unexpected end of JSON input"},
      {"[1]", "cannot read JSON array into the document: expected an object"},
      // Found by fuzzing: a stray bracket after a lone value, and text values
      // followed by what cannot follow them.
      {"]", "invalid JSON"},
      {"null]", "invalid JSON"},
      {R"({"main": {"name": "x":}})", "invalid JSON"},
      {R"({"tags": ["x":]]})", "invalid JSON"},
  };
  for (const auto& c : cases) {
    Doc d;
    auto st = DecodeJSON(c.text, d);
    ASSERT_FALSE(st.has_value()) << c.text;
    EXPECT_NE(st.error().Text().find(c.want), std::string::npos) << c.text << " -> " << st.error().Text();
  }
}

TEST(JsonTest, SyntaxErrorNamesLineAndColumn) {
  Doc d;
  auto st = DecodeJSON("{\n  \"main\": {\n    \"name\": nope\n  }\n}", d);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Text().find("line 3"), std::string::npos) << st.error().Text();
}

TEST(JsonTest, KeepGoingStoresTheRestAndReportsTheFirstMismatch) {
  Doc d;
  // Two members have the wrong kind: name comes first and is the one reported, count is passed
  // over silently. The later on and tags must still be stored, and the word after the document is
  // ignored in this mode.
  auto st = DecodeJSON(R"({"main": {"name": 5, "count": "x", "on": true}, "tags": ["t"]} trailing)", d,
                       DecodeMode::kKeepGoing);
  ASSERT_FALSE(st.has_value());
  EXPECT_NE(st.error().Text().find("main.name"), std::string::npos) << st.error().Text();
  EXPECT_TRUE(d.Main.On);
  EXPECT_EQ(d.Tags, std::vector<std::string>{"t"});

  std::string lone;
  // Ignoring what follows the first value still requires a first value, so a lone bracket fails in
  // this mode too.
  EXPECT_FALSE(DecodeJSON("]", lone, DecodeMode::kKeepGoing).has_value());

  std::vector<Leaf> list;
  ASSERT_TRUE(DecodeJSON(R"([{"name":"a"},{"name":"b"}] {"ignored": true})", list, DecodeMode::kKeepGoing));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].Name, "b");
}

TEST(JsonTest, ScalarDocumentsAndInvalidRawValues) {
  std::string s;
  ASSERT_TRUE(DecodeJSON(R"("hello")", s));
  EXPECT_EQ(s, "hello");
  int64_t i = 0;
  // A strict read refuses a second value after the first, while the blanks around -12 below are
  // allowed.
  EXPECT_FALSE(DecodeJSON("12 13", i).has_value());
  ASSERT_TRUE(DecodeJSON(" -12 ", i));
  EXPECT_EQ(i, -12);

  Doc d;
  // RawJSON takes any text when it is made; the text is checked when it is written, so the whole
  // encode fails instead of giving out broken JSON.
  d.Raws.push_back(RawJSON{"{not json"});
  EXPECT_FALSE(EncodeJSON(d, JsonStyle::kIndented).has_value());
}

TEST(JsonTest, ReformatKeepsTokensAndMakesTextsHtmlSafe) {
  std::string out;
  ASSERT_TRUE(
      AppendReformattedJSON(out, " { \"a<\" : [ \"x\\u0041&\" , 1.0E+2 , true , null ] } ", JsonStyle::kCompact));
  EXPECT_EQ(out, "{\"a\\u003c\":[\"x\\u0041\\u0026\",1.0E+2,true,null]}");
}

TEST(JsonTest, BuilderWritesCompactDocuments) {
  JsonBuilder b;
  // The builder places commas and colons itself and keeps its state between statements, so the
  // Key("raw") that follows EndArray() continues the same object after a comma.
  b.BeginObject().Key("body").String("<hi>").Key("line").Int(12).Key("list").BeginArray().Bool(true).Null().EndArray();
  b.Key("raw").Raw("{\"x\":1}").EndObject();
  EXPECT_EQ(b.str(), "{\"body\":\"\\u003chi\\u003e\",\"line\":12,\"list\":[true,null],\"raw\":{\"x\":1}}");
}

TEST(JsonTest, DecodeFileReadsInPlaceAndReportsReadErrors) {
  std::string path = testing::TempDir() + "nw_json_file_test.json";
  ASSERT_TRUE(platform::WriteFileReplacing(path, R"({"main": {"name": "from file", "count": 3}})"));
  Doc d;
  ASSERT_TRUE(DecodeJSONFile(path, *ShapeFor<Doc>(), &d));
  EXPECT_EQ(d.Main.Name, "from file");
  EXPECT_EQ(d.Main.Count, 3);
  // The text is compared in full here, unlike the decode errors above, because a read error is
  // passed on unchanged, without a key path or a position added.
  auto missing = DecodeJSONFile(path + ".missing", *ShapeFor<Doc>(), &d);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "open " + path + ".missing: no such file or directory");
}

}  // namespace
}  // namespace nw
