/*
 * Runs the state file's load and save against real files in a scratch directory, with a small
 * record in place of an adapter's state. Most tests build a Loaded, fill it through Load or by
 * hand, write it with Save and compare the file's bytes. The failure tests look instead at the
 * returned Status, its message and what is left on disk. Expected texts are spelled out to the
 * last line feed, so a change in indentation, key order, escaping or omission rules shows up here.
 */
#include "sdk/sdk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/test_files.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

namespace fs = std::filesystem;
using testing::ReadAll;
using testing::TempDir;

struct fInner {
  std::string Text;
  static const RecordDescriptor& Descriptor() {
    // Built on the first call and kept until the program ends, so a caller may hold on to the
    // returned reference.
    static const RecordDescriptor d =
        RecordBuilder<fInner>("fInner").Field("Text", &fInner::Text, "text,omitempty").Build();
    return d;
  }
};

// A small state record: a text always written, a number and a nested text
// left out when empty.
struct fData {
  std::string Name;
  // Zero counts as empty under omitempty: a count of 2 is written, while 0, whether read or
  // defaulted, leaves the key out.
  int64_t Count = 0;
  // The key has no omitempty, so an inner record without text is still written, as {}.
  fInner Inner;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<fData>("fData")
                                          .Field("Name", &fData::Name, "name")
                                          .Field("Count", &fData::Count, "count,omitempty")
                                          .Field("Inner", &fData::Inner, "inner")
                                          .Build();
    return d;
  }
};

// A loaded state file together with the record its `data` refers to.
struct Loaded {
  // The stateFile only points at this record, so both live in one object and end together. A
  // copied Loaded would still point at the record of the one it was copied from; build each in
  // place.
  fData data;
  stateFile<fData> file;
  // Must be set before any Load or Save, because the accessor for the data key follows this
  // pointer to reach the record.
  Loaded() { file.Data = &data; }
};

// The data member as written for a record with nothing set: name stays as an empty text, count is
// gone, inner is {}. It ends without a comma or line feed, so each case adds either ",\n" and
// further keys or the closing "\n}\n".
const std::string kEmptyData = "  \"data\": {\n    \"name\": \"\",\n    \"inner\": {}\n  }";

// Each case loads its input, optionally queues entries, saves to the same path and compares the
// whole file. Unknown keys vanish, since only described fields are kept, whereas adapters survive
// with their own key order because they are held as JSON text.
TEST(StateFileTest, RoundTrip) {
  const struct {
    const char* name;
    std::string in;
    // Null for cases that only load and save; otherwise run between the two, through the same
    // interface a workflow gets.
    std::function<void(SDKState&)> queue;
    std::string out;
  } kCases[] = {
      {"data only", R"({"data":{"name":"x","count":2,"inner":{"text":"t"}}})", nullptr,
       "{\n  \"data\": {\n    \"name\": \"x\",\n    \"count\": 2,\n    \"inner\": {\n      \"text\": \"t\"\n"
       "    }\n  }\n}\n"},
      {"data null", R"({"data":null,"stages":["a"]})", nullptr,
       "{\n" + kEmptyData + ",\n  \"stages\": [\n    \"a\"\n  ]\n}\n"},
      {"keys in another letter case", R"({"Data":{"NAME":"x"},"STAGES":["s"]})", nullptr,
       "{\n  \"data\": {\n    \"name\": \"x\",\n    \"inner\": {}\n  },\n  \"stages\": [\n    \"s\"\n  ]\n}\n"},
      {"unknown keys at every depth",
       R"({"data":{"name":"x","orvane":{"log":{"debug":true}},"inner":{"deep":{"a":[1,{"b":null}]}}},)"
       R"("extra":{"k":1},"more":[1,2]})",
       nullptr, "{\n  \"data\": {\n    \"name\": \"x\",\n    \"inner\": {}\n  }\n}\n"},
      {"schema entries reduced to their keys",
       R"({"data":{},"schema":{"b":{"description":"","type":"string","isSensitive":false,"x":1},"a":null,)"
       R"("c":{"description":"<d>","isSensitive":true},"e":{}}})",
       nullptr,
       "{\n" + kEmptyData +
           ",\n  \"schema\": {\n    \"a\": null,\n    \"b\": {\n      \"type\": \"string\"\n    },\n"
           "    \"c\": {\n      \"description\": \"\\u003cd\\u003e\",\n      \"isSensitive\": true\n    },\n"
           "    \"e\": {}\n  }\n}\n"},
      {"types entries with all three keys; a type given empty or null stays so",
       R"({"data":{},"types":{"T2":{"f":{"type":"string"}},"T1":{},"T0":null}})", nullptr,
       "{\n" + kEmptyData +
           ",\n  \"types\": {\n    \"T0\": null,\n    \"T1\": {},\n    \"T2\": {\n      \"f\": {\n        "
           "\"description\": \"\",\n"
           "        \"type\": \"string\",\n        \"isSensitive\": false\n      }\n    }\n  }\n}\n"},
      {"adapters compacted and re-indented",
       "{\"data\":{},\"adapters\":[ {\"b\" : [1,  2],\n   \"a\":\"<x>\", \"e\": { } } ,\n 3, \"s\", null ]}", nullptr,
       "{\n" + kEmptyData +
           ",\n  \"adapters\": [\n    {\n      \"b\": [\n        1,\n        2\n      ],\n"
           "      \"a\": \"\\u003cx\\u003e\",\n      \"e\": {}\n    },\n    3,\n    \"s\",\n    null\n  ]\n}\n"},
      // Nothing to lose in these: they read as an empty state.
      {"an empty object", "{}", nullptr, "{\n" + kEmptyData + "\n}\n"},
      {"null", " null\n", nullptr, "{\n" + kEmptyData + "\n}\n"},
      {"empty or null pipeline fields left out", R"({"data":{},"adapters":null,"stages":[],"schema":{},"types":null})",
       nullptr, "{\n" + kEmptyData + "\n}\n"},
      {"repeated keys: the later value wins", R"({"data":{"name":"a","name":"b"},"stages":["x"],"stages":["y"]})",
       nullptr,
       "{\n  \"data\": {\n    \"name\": \"b\",\n    \"inner\": {}\n  },\n  \"stages\": [\n    \"y\"\n  ]\n}\n"},
      {"html-safe texts", "{\"data\":{\"name\":\"<a & b>\\u2028\"}}", nullptr,
       "{\n  \"data\": {\n    \"name\": \"\\u003ca \\u0026 b\\u003e\\u2028\",\n    \"inner\": {}\n  }\n}\n"},
      {"queued entries follow the existing ones", R"({"data":{},"adapters":[1],"stages":["s1"]})",
       [](SDKState& s) {
         // The blanks around the colon are deliberate: queued text is stored as given, and only
         // the encoding in Save gives it the file's indentation.
         s.QueueUpAdapters({RawJSON{"{\"k\" : \"v\"}"}, RawJSON{"[]"}});
         s.QueueUpStages({"s2", "s3"});
       },
       "{\n" + kEmptyData +
           ",\n  \"adapters\": [\n    1,\n    {\n      \"k\": \"v\"\n    },\n    []\n  ],\n"
           "  \"stages\": [\n    \"s1\",\n    \"s2\",\n    \"s3\"\n  ]\n}\n"},
  };
  TempDir dir;
  for (const auto& c : kCases) {
    std::string path = dir.Write("state.json", c.in);
    // A new one for every case, so that a field absent from this input cannot keep the value an
    // earlier case gave it.
    Loaded l;
    ASSERT_TRUE(Load(path, l.file)) << c.name;
    if (c.queue) c.queue(l.file);
    ASSERT_TRUE(Save(path, l.file)) << c.name;
    EXPECT_EQ(ReadAll(path), c.out) << c.name;
  }
}

// The last three bytes are U+2028 in UTF-8, which Save writes as an escape, as it does <, > and &.
// RoundTrip fixes the written form; this shows that reading it back restores the original bytes.
TEST(StateFileTest, EscapedTextReadsBackUnchanged) {
  TempDir dir;
  const std::string text = "<a & b>\xe2\x80\xa8";
  Loaded first;
  first.data.Name = text;
  std::string path = dir.Path("state.json");
  ASSERT_TRUE(Save(path, first.file));
  Loaded second;
  ASSERT_TRUE(Load(path, second.file));
  EXPECT_EQ(second.data.Name, text);
}

TEST(StateFileTest, LoadErrorsSayWhatAndWhere) {
  TempDir dir;
  const struct {
    const char* name;
    std::string content;  // empty: no file
    // Each must occur somewhere in the error text; an empty list asks only for a failure with a
    // non-empty message.
    std::vector<std::string> mentions;
  } kCases[] = {
      {"missing file", "", {"missing.json", "no such file"}},
      {"not JSON", "{\"data\": {\"name\": }", {"line 1"}},
      {"text where a number belongs", R"({"data":{"count":"7"}})", {"data.count", "string"}},
      {"fraction for an integer", R"({"data":{"count":1.5}})", {"data.count"}},
      {"object where a list belongs", R"({"data":{},"stages":{}})", {"stages", "object"}},
      {"wrong kind in a nested record", R"({"data":{"inner":{"text":false}}})", {"data.inner.text"}},
      {"text after the document", R"({"data":{}} x)", {}},
      // Some other JSON file: it would be written back as an empty state.
      {"none of the state file's keys",
       R"({"version": "2.1.0", "runs": [{"data": {}}]})",
       {"state.json is not a state file: it has none of the keys data, schema, types, adapters, stages"}},
      {"an array", R"([{"data": {}}])", {"state.json is not a state file: it holds a JSON array, not an object"}},
  };
  for (const auto& c : kCases) {
    // All cases share one directory, so the absent file has a name that is never written;
    // state.json would still be there from another case.
    std::string path = c.content.empty() ? dir.Path("missing.json") : dir.Write("state.json", c.content);
    Loaded l;
    Status st = Load(path, l.file);
    // Stops the test here, because the error read below exists only when the load failed.
    ASSERT_FALSE(st) << c.name;
    EXPECT_FALSE(st.error().Text().empty()) << c.name;
    for (const auto& m : c.mentions) {
      EXPECT_NE(st.error().Text().find(m), std::string::npos) << c.name << ": " << st.error().Text();
    }
  }
}

// A state path that names a FIFO or a device fails at once: the load never
// waits for a writer or reads without end.
TEST(StateFileTest, LoadRefusesWhatIsNotARegularFile) {
  TempDir dir;
  const std::string fifo = platform::testing::MakeNonRegular(dir.Path("fifo.json"));
  ASSERT_FALSE(fifo.empty());
  // The device name is turned into a std::string so that both elements of the braced list have one
  // type, which the loop needs to deduce it.
  for (const std::string& path : {fifo, std::string(platform::testing::kEndlessDevice)}) {
    Loaded l;
    Status st = Load(path, l.file);
    ASSERT_FALSE(st) << path;
    EXPECT_EQ(st.error().Text(), "open " + path + ": not a regular file");
  }
}

// Relies on Save encoding everything before it touches the file. The original is compact JSON, so
// even a write of unchanged values would show up as re-indented text.
TEST(StateFileTest, FailedEncodingLeavesTheFileAlone) {
  TempDir dir;
  const std::string before = R"({"data":{"name":"keep"}})";
  std::string path = dir.Write("state.json", before);
  Loaded l;
  ASSERT_TRUE(Load(path, l.file));
  // Queuing accepts the broken text unchecked; it is first noticed when Save encodes the adapters.
  l.file.QueueUpAdapters({RawJSON{"{not json"}});
  EXPECT_FALSE(Save(path, l.file));
  EXPECT_EQ(ReadAll(path), before);
}

TEST(StateFileTest, SaveReplacesTheLinkTargetAndKeepsItsPermissions) {
  TempDir dir;
  std::string target = dir.Write("real.json", "{}");
  // Mode 0640 differs from the 0644 that a new file gets under the common umask 022, so a
  // replacement that did not carry the permissions over would be seen.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::string link = dir.Path("link.json");
  if (!platform::testing::MakeSymlink(target, link)) GTEST_SKIP() << "this system makes no symbolic links";

  Loaded l;
  l.data.Name = "n";
  ASSERT_TRUE(Save(link, l.file));
  // Renaming a new file over the link's own path would turn it into a regular file and leave the
  // target at "{}"; this and the next check rule that out.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadAll(target), "{\n  \"data\": {\n    \"name\": \"n\",\n    \"inner\": {}\n  }\n}\n");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path("")), fs::directory_iterator()), 2);
}

TEST(StateFileTest, SaveErrorNamesThePath) {
  TempDir dir;
  // The parent directory is never made, so the record encodes without trouble and the failure
  // comes from writing.
  std::string path = dir.Path("no-such-dir/state.json");
  Loaded l;
  Status st = Save(path, l.file);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().Text().find(path), std::string::npos) << st.error().Text();
}

TEST(StateFileTest, PathIsTheLastArgument) {
  EXPECT_EQ(StateFilePath({"prog"}), "prog");
  EXPECT_EQ(StateFilePath({"prog", "-debug", "s.json"}), "s.json");
  // The last element is taken whatever it looks like: a flag placed after the path is returned as
  // the path.
  EXPECT_EQ(StateFilePath({"prog", "s.json", "-debug"}), "-debug");
}

}  // namespace
}  // namespace nw::sdk
