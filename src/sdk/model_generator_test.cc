/*
 * Runs the generator on small records that each isolate one rule, and compares the resulting
 * model, the error text or the captured warnings. The records describe themselves through a static
 * Descriptor(), and the walk starts either from a default-constructed value or directly from a
 * shape. Since leaves may not sit directly under the root, the helper templates put the record
 * under test one level down, which is why expected paths begin with "inner." or "r.". Tests that
 * compare warnings create a LogCapture before the walk, so that it is in place when the generator
 * logs.
 */
#include "sdk/model_generator.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json_writer.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

using testing::LogCapture;

// Uses EXPECT because the ASSERT macros can't be used in a function that returns a value. On
// failure the empty string makes the caller's comparison fail too.
std::string Encode(const AdapterModel& m) {
  auto json = EncodeJSON(m, JsonStyle::kIndented);
  EXPECT_TRUE(json.has_value());
  return json.value_or("");
}

// Compares the whole encoded model, so a change in any entry shows up here. The program path
// "/opt/bin/prog" appears in the expected text as "prog", and the two empty arguments are the name
// and type, which the walk does not fill.
TEST(ModelGeneratorTest, DescribesAnnotatedInputsAndTheirTypes) {
  LogCapture logs;
  AdapterModel model = NewAdapterModel("/opt/bin/prog");
  ASSERT_TRUE(parseStructTagsFromState(model, testing::tState{}));
  EXPECT_EQ(Encode(model), testing::ExpectedTStateModel("", "", "prog"));
  EXPECT_EQ(logs.Lines(), std::vector<std::string>{"WARNING: " + std::string(testing::kTStateWarning)});
}

// Root fields that never reach the model, and the warning for a field that
// has no JSON key.
struct skipRoot {
  // The six fields share one type, so whether a field reaches the model depends on its key alone.
  testing::tRepo Repo, Adapters, Stages, Hidden, NoTag, CommaOnly;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<skipRoot>("skipRoot")
                                          .Field("Repo", &skipRoot::Repo, "repo")
                                          .Field("Adapters", &skipRoot::Adapters, "adapters")
                                          .Field("Stages", &skipRoot::Stages, "stages")
                                          .Field("Hidden", &skipRoot::Hidden, "-")
                                          .Field("NoTag", &skipRoot::NoTag)
                                          .Field("CommaOnly", &skipRoot::CommaOnly, ",omitempty")
                                          .Build();
    return d;
  }
};

// Only Repo contributes paths. The adapters and stages keys and "-" are dropped silently, while a
// missing key and ",omitempty" both count as having no key and warn, in field order. The owner
// record comes after the two leaves because it is queued and handled later.
TEST(ModelGeneratorTest, SkipsPipelineKeysHiddenFieldsAndFieldsWithoutKey) {
  LogCapture logs;
  AdapterModel model;
  ASSERT_TRUE(parseStructTagsFromState(model, skipRoot{}));
  EXPECT_EQ(model.Config.In, (std::vector<std::string>{"repo.name", "repo.number", "repo.owner.*"}));
  EXPECT_EQ(logs.Lines(), (std::vector<std::string>{
                              "WARNING: Field NoTag in skipRoot do not have JSON tag",
                              "WARNING: Field CommaOnly in skipRoot do not have JSON tag",
                          }));
}

// inner.a carries the state annotation kLeafTags[I].
constexpr std::array<std::optional<std::string_view>, 8> kLeafTags = {
    std::nullopt, "sensitive", ",sensitive", "in,secret", "in,sensitive,x", "inout", "out", "out,sensitive"};

template <size_t I>
struct leafWith {
  std::string A;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = [] {
      RecordBuilder<leafWith> b("leafWith");
      // For nullopt the field is registered without a state argument, which covers an absent
      // annotation rather than an empty one.
      if (kLeafTags[I]) {
        b.Field("A", &leafWith::A, "a", *kLeafTags[I]);
      } else {
        b.Field("A", &leafWith::A, "a");
      }
      // The description is present in every case, so a successful one can check that its text
      // reaches the model.
      return b.Describe("ADesc", "the a").Build();
    }();
    return d;
  }
};

template <size_t I>
struct rootWith {
  leafWith<I> Inner;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<rootWith>("rootWith").Field("Inner", &rootWith::Inner, "inner").Build();
    return d;
  }
};

// Instantiates one root type per index. The comma fold runs left to right, so result i belongs to
// kLeafTags[i], an order the test below relies on.
template <size_t... I>
std::vector<std::pair<Status, AdapterModel>> RunLeafCases(std::index_sequence<I...>) {
  std::vector<std::pair<Status, AdapterModel>> out;
  (
      [&] {
        // A fresh model per case keeps entries of one annotation from showing up in the checks of
        // the next.
        AdapterModel m;
        Status st = parseStructTagsFromState(m, rootWith<I>{});
        out.emplace_back(std::move(st), std::move(m));
      }(),
      ...);
  return out;
}

// The rows of kWant line up with kLeafTags by position. A new annotation needs a row at the same
// index; a row left out would be value-initialized and, with its empty error, expect success.
TEST(ModelGeneratorTest, StateAnnotationsOfLeaves) {
  // Shared by the first three annotations: none at all, "sensitive" and ",sensitive". The last two
  // parse correctly as a sensitive field, but without a state type the leaf can't be placed in
  // either config list.
  const std::string kNoState = "add resource 'inner.a' to model error: should have state tag";
  const struct {
    std::string error;  // empty: success
    std::vector<std::string> in, out;
    bool sensitive;
  } kWant[kLeafTags.size()] = {
      {kNoState, {}, {}, false},
      {kNoState, {}, {}, false},
      {kNoState, {}, {}, false},
      {"parse resource 'inner.a' state tag error: invalid sensitive tag 'secret', it can only be 'sensitive'",
       {},
       {},
       false},
      {"parse resource 'inner.a' state tag 'in,sensitive,x' error: the correct syntax should be "
       "'state:\"stateType[,sensitive]\"' or 'state:\"sensitive\"'",
       {},
       {},
       false},
      {"parse state type of resource 'inner.a' error: invalid state type 'inout', available types are 'in' or "
       "'out'",
       {},
       {},
       false},
      {"", {}, {"inner.a"}, false},
      {"", {}, {"inner.a"}, true},
  };
  auto got = RunLeafCases(std::make_index_sequence<kLeafTags.size()>());
  for (size_t i = 0; i < got.size(); ++i) {
    const auto& [st, model] = got[i];
    const auto& want = kWant[i];
    // Names the annotation in failure messages, as the loop index alone would not show which case
    // broke.
    std::string tag(kLeafTags[i].value_or("<none>"));
    if (!want.error.empty()) {
      ASSERT_FALSE(st) << tag;
      EXPECT_EQ(st.error().Text(), want.error) << tag;
      // A rejected leaf must not leave a model entry, even though the walk had already begun.
      EXPECT_TRUE(model.Model.empty()) << tag;
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, so error() is not called on a
    // successful status.
    ASSERT_TRUE(st) << tag << ": " << st.error().Text();
    EXPECT_EQ(model.Config.In, want.in) << tag;
    EXPECT_EQ(model.Config.Out, want.out) << tag;
    // Stops the test if the key is missing, because the at() calls below would throw.
    ASSERT_TRUE(model.Model.contains("inner.a")) << tag;
    EXPECT_EQ(model.Model.at("inner.a").Description, "the a") << tag;
    EXPECT_EQ(model.Model.at("inner.a").IsSensitive, want.sensitive) << tag;
  }
}

// A list of strings counts as a leaf, so it is refused directly under the root even with a valid
// "in" annotation.
struct leafRoot {
  std::vector<std::string> Names;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<leafRoot>("leafRoot").Field("Names", &leafRoot::Names, "names", "in").Build();
    return d;
  }
};

// Items has no state annotation, which a list of records needs unless it is being visited only for
// its type.
struct listHolder {
  std::vector<testing::tDetail> Items;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<listHolder>("listHolder").Field("Items", &listHolder::Items, "items").Build();
    return d;
  }
};

// The map's value is a record, so the annotation is the only thing wrong with it.
struct mapAnnotated {
  std::map<std::string, testing::tDetail> M;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<mapAnnotated>("mapAnnotated").Field("M", &mapAnnotated::M, "m", "in").Build();
    return d;
  }
};

// Left unannotated on purpose: the annotation check comes before the value check and would hide
// the error wanted here.
struct mapOfText {
  std::map<std::string, std::string> M;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<mapOfText>("mapOfText").Field("M", &mapOfText::M, "m").Build();
    return d;
  }
};

// Correctly annotated, yet a float64 is neither a supported leaf nor a record. It is queued like a
// nested field and fails once no record is found under it.
struct floatHolder {
  double Ratio = 0;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<floatHolder>("floatHolder").Field("Ratio", &floatHolder::Ratio, "ratio", "in").Build();
    return d;
  }
};

// One root field `r` of type H, so every case sits one level below the root.
template <class H>
struct under {
  H R;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<under>("under").Field("R", &under::R, "r").Build();
    return d;
  }
};

// Every case stops at its first error, so the expected text also pins down which check fires. The
// two map messages name the value type, not the map type, and the path in the text starts with the
// root key "r".
TEST(ModelGeneratorTest, ShapeErrors) {
  auto run = [](const Shape& root) {
    AdapterModel m;
    Status st = parseStructTagsFromState(m, root);
    // The placeholder turns an unexpected success into a plain text mismatch instead of a call to
    // error() on a status that has none.
    return st ? std::string("<no error>") : st.error().Text();
  };
  const std::pair<std::string, std::string> kCases[] = {
      {run(*ShapeFor<std::string>()), "The state string should be a pointer to a struct"},
      {run(*ShapeFor<leafRoot>()), "cannot have first level resources: Names"},
      {run(*ShapeFor<under<listHolder>>()),
       "parse r.items of type []tDetail error: array custom type must have state tag"},
      {run(*ShapeFor<under<mapAnnotated>>()), "parse r.m of type tDetail error: map field cannot have state tag"},
      {run(*ShapeFor<under<mapOfText>>()), "parse r.m of type string error: map value must be a struct"},
      {run(*ShapeFor<under<floatHolder>>()), "parse r.ratio of type float64 error: unsupported type"},
  };
  for (const auto& [got, want] : kCases) EXPECT_EQ(got, want);
}

// Pairs a leaf with an optional record and gives them different directions, so that both ways of
// writing a model entry are seen below the wildcard.
struct mapValue {
  std::string V;
  std::optional<testing::tOwner> Owner;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<mapValue>("mapValue")
                                          .Field("V", &mapValue::V, "v", "in")
                                          .Field("Owner", &mapValue::Owner, "owner", "out")
                                          .Describe("VDesc", "value")
                                          .Describe("OwnerDesc", "owner")
                                          .Build();
    return d;
  }
};

// The map's value is optional, so the walk must unwrap it before it finds the record.
struct mapHolder {
  std::map<std::string, std::optional<mapValue>> M;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<mapHolder>("mapHolder").Field("M", &mapHolder::M, "m").Build();
    return d;
  }
};

// Follows "r" to "r.m", where the map turns the path into "r.m.*". The leaf v is added at once as
// "r.m.*.v"; owner is queued, then listed as "r.m.*.owner.*" in config.out and keyed without its
// last wildcard in the model.
TEST(ModelGeneratorTest, MapOfRecordsAddsAWildcardSegment) {
  LogCapture logs;
  AdapterModel model;
  ASSERT_TRUE(parseStructTagsFromState(model, under<mapHolder>{}));
  EXPECT_EQ(model.Config.In, std::vector<std::string>{"r.m.*.v"});
  EXPECT_EQ(model.Config.Out, std::vector<std::string>{"r.m.*.owner.*"});
  // Two entries only: the map and its value record are unannotated, so they pass paths on without
  // becoming inputs themselves.
  ASSERT_EQ(model.Model.size(), 2u);
  EXPECT_EQ(model.Model.at("r.m.*.v").Type, "string");
  EXPECT_EQ(model.Model.at("r.m.*.owner").Type, "tOwner");
  EXPECT_EQ(model.Model.at("r.m.*.owner").Description, "owner");
  ASSERT_TRUE(model.Types.contains("tOwner"));
  EXPECT_TRUE(logs.Lines().empty());
}

// An anonymous record (no type name) stored at several places.
struct anon {
  std::string Text;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<anon>("").Field("Text", &anon::Text, "text").Build();
    return d;
  }
};

// Named records ignore the key path, so the path matters only in the anonymous cases. There
// "my-repo.sub_x y.v2x" shows that a hyphen and a space start a new word and stay in the name,
// while an underscore and a digit do not start one. In "a.*.b" the inner star is kept, giving
// "A*B".
TEST(ModelGeneratorTest, TypeNames) {
  const struct {
    std::string ns;
    const Shape* shape;
    std::string want;
  } kCases[] = {
      {"", ShapeFor<std::string>(), "string"},
      {"", ShapeFor<int64_t>(), "int"},
      {"", ShapeFor<std::vector<int64_t>>(), "[]int"},
      {"x", ShapeFor<testing::tDetail>(), "tDetail"},
      {"", ShapeFor<std::optional<testing::tDetail>>(), "tDetail"},
      {"", ShapeFor<std::vector<testing::tDetail>>(), "[]tDetail"},
      {"", ShapeFor<std::vector<std::optional<testing::tDetail>>>(), "[]tDetail"},
      {"", ShapeFor<std::map<std::string, testing::tDetail>>(), "tDetail"},
      {"", ShapeFor<std::map<std::string, std::optional<testing::tDetail>>>(), "tDetail"},
      {"github.repository", ShapeFor<anon>(), "GithubRepository"},
      {"github.repository.*", ShapeFor<std::optional<anon>>(), "GithubRepository"},
      {"my-repo.sub_x y.v2x", ShapeFor<std::vector<anon>>(), "[]My-RepoSub_x YV2x"},
      {"a.*.b", ShapeFor<std::optional<std::vector<anon>>>(), "[]A*B"},
      {"a", ShapeFor<std::map<std::string, anon>>(), "A"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(orvaneTypeName(c.ns, *c.shape), c.want) << c.ns << " / " << c.shape->TypeName();
  }
}

// Uses one anonymous record type both directly and as a list element, so any difference in naming
// comes from the key path.
struct anonHolder {
  anon Repository;
  std::vector<anon> Items;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<anonHolder>("anonHolder")
                                          .Field("Repository", &anonHolder::Repository, "repository", "in")
                                          .Field("Items", &anonHolder::Items, "items", "out")
                                          .Describe("RepositoryDesc", "repo")
                                          .Describe("ItemsDesc", "items")
                                          .Build();
    return d;
  }
};

// The same C++ type yields two type entries, because its name is built from where it is found:
// "r.repository" gives RRepository and "r.items" gives RItems. The list's model entry adds "[]",
// but its type entry is named after the element.
TEST(ModelGeneratorTest, AnonymousRecordsAreNamedAfterTheirKeyPath) {
  LogCapture logs;
  AdapterModel model;
  ASSERT_TRUE(parseStructTagsFromState(model, under<anonHolder>{}));
  EXPECT_EQ(model.Model.at("r.repository").Type, "RRepository");
  EXPECT_EQ(model.Model.at("r.items").Type, "[]RItems");
  EXPECT_TRUE(model.Types.contains("RRepository"));
  EXPECT_TRUE(model.Types.contains("RItems"));
  // The anonymous record offers no description operation for its field.
  const std::string kWarning =
      "WARNING: cant find description method for Text, please define a method 'TextDesc() string' in ";
  // One warning for each of the two visits that describe the record. The text ends after "in "
  // because the record's own name is empty.
  EXPECT_EQ(logs.Lines(), (std::vector<std::string>{kWarning, kWarning}));
}

}  // namespace
}  // namespace nw::sdk
