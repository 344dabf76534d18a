#pragma once
// Record descriptors: every record type declares its fields once (name, JSON
// annotation, state annotation, shape, accessor) plus its description
// operations by name. The JSON reader, the JSON writer and the input-model
// generator are generic over these descriptors.
//
// Declaring a record:
//   struct pullRequest {
//     int64_t Number = 0;
//     static const RecordDescriptor& Descriptor();
//   };
//   const RecordDescriptor& pullRequest::Descriptor() {
//     static const RecordDescriptor d = RecordBuilder<pullRequest>("pullRequest")
//         .Field("Number", &pullRequest::Number, "number", "in")
//         .Describe("NumberDesc", "The GitHub pull request number of the current run")
//         .Build();
//     return d;
//   }
//
// Value storage per shape: text std::string, int int64_t, bool bool,
// float64 double, list std::vector<T> or NullableList<T>, optional reference
// std::optional<T>, map from text std::map<std::string, T> or NullableMap<T>,
// raw JSON RawJSON.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace nw {

// A JSON value kept as its exact text.
struct RawJSON {
  std::string text;
  bool operator==(const RawJSON&) const = default;
};

// A list or map that keeps apart a value given empty from one that was absent
// or null, so a document is written back as it came: `[]` or `{}` for the
// first, `null` for the second (readers downstream iterate the one and test
// for the other). Otherwise it is the container itself. A value that holds
// elements is never null; one made by default is null until it is given.
template <class C>
class Nullable : public C {
 public:
  using C::C;
  using C::operator=;
  Nullable() = default;
  // From a plain container; an empty one stands for null.
  Nullable(const C& c) : C(c) {}        // NOLINT(google-explicit-constructor): a drop-in for C
  Nullable(C&& c) : C(std::move(c)) {}  // NOLINT(google-explicit-constructor)

  // Whether it stands for null: empty and never given.
  [[nodiscard]] bool IsNull() const { return this->empty() && !given_; }
  // Marks the value as given (an empty one is then written `[]` / `{}`), or
  // empties it and makes it null.
  void SetNull(bool null) {
    given_ = !null;
    if (null) this->clear();
  }

 private:
  bool given_ = false;
};

template <class T>
using NullableList = Nullable<std::vector<T>>;
template <class T>
using NullableMap = Nullable<std::map<std::string, T>>;

struct RecordDescriptor;

enum class ShapeKind { kScalar, kRecord, kList, kOptional, kMap, kRaw };
enum class ScalarKind { kText, kInt, kBool, kFloat };

// How one kind of value is stored, with type-erased operations on a pointer to
// the stored C++ object. Shapes are static singletons; compare by address.
struct Shape {
  ShapeKind kind;
  ScalarKind scalar = ScalarKind::kText;          // kScalar
  std::string_view scalar_name;                   // kScalar: "string", "int", "bool", "float64"
  const RecordDescriptor& (*record)() = nullptr;  // kRecord
  const Shape* elem = nullptr;                    // kList element, kOptional target, kMap value

  // kList
  size_t (*list_size)(const void*) = nullptr;
  const void* (*list_at)(const void*, size_t) = nullptr;
  void* (*list_append)(void*) = nullptr;  // appends a default element, returns it
  void (*list_clear)(void*) = nullptr;
  void (*list_reserve)(void*, size_t) = nullptr;
  // kOptional
  const void* (*opt_get)(const void*) = nullptr;  // nullptr when absent
  void* (*opt_emplace)(void*) = nullptr;          // makes it present (keeps a present value)
  void (*opt_reset)(void*) = nullptr;
  // kMap: keys visited in ascending byte order
  size_t (*map_size)(const void*) = nullptr;
  void (*map_each)(const void*, const std::function<void(const std::string&, const void*)>&) = nullptr;
  void* (*map_slot)(void*, std::string_view key) = nullptr;  // existing or new default value
  void (*map_clear)(void*) = nullptr;
  // kList and kMap kept as Nullable; both nullptr for plain containers, which
  // are never null.
  bool (*is_null)(const void*) = nullptr;
  void (*set_null)(void*, bool null) = nullptr;

  // The type name in the notation of the input model: the scalar name, the
  // record's name, "[]" + element, "*" + target, "map[string]" + value.
  std::string TypeName() const;
};

struct FieldDescriptor {
  std::string name;                  // declared member name, e.g. "Token"
  std::optional<std::string> json;   // JSON annotation, e.g. "file,omitempty" or "-"
  std::optional<std::string> state;  // state annotation, e.g. "in,sensitive"
  const Shape* shape = nullptr;
  // When the value is an empty list or map, the writer puts null (a list that
  // was never set), unless omitempty leaves the member out.
  bool null_when_empty = false;
  std::function<void*(void* record)> access;  // the member inside a record
  // A field that exists only while `*gate` is true (nullptr: always). While
  // it is false the field has no JSON key: it is neither read, written nor
  // shown in the input model, as if the record did not declare it.
  const bool* gate = nullptr;

  // Whether the field exists now (its gate, if any, is open).
  bool Present() const { return gate == nullptr || *gate; }
  void* Get(void* record) const { return access(record); }
  const void* Get(const void* record) const { return access(const_cast<void*>(record)); }

  // The JSON key: the annotation up to its first comma, or the field name when
  // there is no annotation. Empty when the field never appears in JSON ("-")
  // and while its gate is closed.
  std::string_view JSONKey() const;
  bool OmitEmpty() const;
};

struct RecordDescriptor {
  std::string name;  // declared type name; empty for an anonymous record
  std::vector<FieldDescriptor> fields;
  std::vector<std::pair<std::string, std::function<std::string()>>> descriptions;
  const Shape* shape = nullptr;  // the shape of this record type

  // The description operation with that name, or nullptr.
  const std::function<std::string()>* Description(std::string_view op) const;
};

template <class T>
struct ShapeOf;  // ShapeOf<T>::Get() returns the static Shape for T.

template <class T>
const Shape* ShapeFor() {
  return ShapeOf<T>::Get();
}

// Shapes are written with designated initializers that leave the operations
// of other kinds unset on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

template <>
struct ShapeOf<std::string> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kScalar, .scalar = ScalarKind::kText, .scalar_name = "string"};
    return &s;
  }
};
template <>
struct ShapeOf<int64_t> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kScalar, .scalar = ScalarKind::kInt, .scalar_name = "int"};
    return &s;
  }
};
template <>
struct ShapeOf<bool> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kScalar, .scalar = ScalarKind::kBool, .scalar_name = "bool"};
    return &s;
  }
};
template <>
struct ShapeOf<double> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kScalar, .scalar = ScalarKind::kFloat, .scalar_name = "float64"};
    return &s;
  }
};
template <>
struct ShapeOf<RawJSON> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kRaw};
    return &s;
  }
};

// The operations of a list stored as V (a vector of T or a Nullable one).
template <class V, class T>
Shape ListShape() {
  Shape s{
      .kind = ShapeKind::kList,
      .elem = ShapeFor<T>(),
      .list_size = [](const void* p) { return static_cast<const V*>(p)->size(); },
      .list_at = [](const void* p, size_t i) -> const void* { return &(*static_cast<const V*>(p))[i]; },
      .list_append = [](void* p) -> void* { return &static_cast<V*>(p)->emplace_back(); },
      .list_clear = [](void* p) { static_cast<V*>(p)->clear(); },
      .list_reserve = [](void* p, size_t n) { static_cast<V*>(p)->reserve(n); },
  };
  if constexpr (!std::is_same_v<V, std::vector<T>>) {
    s.is_null = [](const void* p) { return static_cast<const V*>(p)->IsNull(); };
    s.set_null = [](void* p, bool null) { static_cast<V*>(p)->SetNull(null); };
  }
  return s;
}

template <class T>
struct ShapeOf<std::vector<T>> {
  static const Shape* Get() {
    static const Shape s = ListShape<std::vector<T>, T>();
    return &s;
  }
};

template <class T>
struct ShapeOf<NullableList<T>> {
  static const Shape* Get() {
    static const Shape s = ListShape<NullableList<T>, T>();
    return &s;
  }
};

template <class T>
struct ShapeOf<std::optional<T>> {
  using V = std::optional<T>;
  static const Shape* Get() {
    static const Shape s{
        .kind = ShapeKind::kOptional,
        .elem = ShapeFor<T>(),
        .opt_get = [](const void* p) -> const void* {
          auto* o = static_cast<const V*>(p);
          return o->has_value() ? &**o : nullptr;
        },
        .opt_emplace = [](void* p) -> void* {
          auto* o = static_cast<V*>(p);
          if (!o->has_value()) o->emplace();
          return &**o;
        },
        .opt_reset = [](void* p) { static_cast<V*>(p)->reset(); },
    };
    return &s;
  }
};

// The operations of a map stored as V (a map from text to T or a Nullable one).
template <class V, class T>
Shape MapShape() {
  Shape s{
      .kind = ShapeKind::kMap,
      .elem = ShapeFor<T>(),
      .map_size = [](const void* p) { return static_cast<const V*>(p)->size(); },
      .map_each =
          [](const void* p, const std::function<void(const std::string&, const void*)>& f) {
            for (const auto& [k, v] : *static_cast<const V*>(p)) f(k, &v);
          },
      .map_slot = [](void* p, std::string_view key) -> void* {
        auto* m = static_cast<V*>(p);
        return &(*m)[std::string(key)];
      },
      .map_clear = [](void* p) { static_cast<V*>(p)->clear(); },
  };
  if constexpr (!std::is_same_v<V, std::map<std::string, T>>) {
    s.is_null = [](const void* p) { return static_cast<const V*>(p)->IsNull(); };
    s.set_null = [](void* p, bool null) { static_cast<V*>(p)->SetNull(null); };
  }
  return s;
}

template <class T>
struct ShapeOf<std::map<std::string, T>> {
  static const Shape* Get() {
    static const Shape s = MapShape<std::map<std::string, T>, T>();
    return &s;
  }
};

template <class T>
struct ShapeOf<NullableMap<T>> {
  static const Shape* Get() {
    static const Shape s = MapShape<NullableMap<T>, T>();
    return &s;
  }
};

// Records: any type with a static Descriptor().
template <class T>
  requires requires {
    { T::Descriptor() } -> std::same_as<const RecordDescriptor&>;
  }
struct ShapeOf<T> {
  static const Shape* Get() {
    static const Shape s{.kind = ShapeKind::kRecord, .record = &T::Descriptor};
    return &s;
  }
};

#pragma GCC diagnostic pop

// Builds a RecordDescriptor for record type R.
template <class R>
class RecordBuilder {
 public:
  explicit RecordBuilder(std::string name) { d_.name = std::move(name); }

  // A field without annotations, with a JSON annotation, or with both a JSON
  // and a state annotation.
  template <class T>
  RecordBuilder& Field(std::string name, T R::* member) {
    return Add(std::move(name), member, nullptr, nullptr);
  }
  template <class T>
  RecordBuilder& Field(std::string name, T R::* member, std::string_view json) {
    return Add(std::move(name), member, &json, nullptr);
  }
  template <class T>
  RecordBuilder& Field(std::string name, T R::* member, std::string_view json, std::string_view state) {
    return Add(std::move(name), member, &json, &state);
  }
  // A field with a state annotation but no JSON annotation.
  template <class T>
  RecordBuilder& FieldWithoutJSON(std::string name, T R::* member, std::string_view state) {
    return Add(std::move(name), member, nullptr, &state);
  }

  // Makes the last field exist only while `*gate` is true; `gate` must
  // outlive the descriptor.
  RecordBuilder& OnlyWhile(const bool* gate) {
    d_.fields.back().gate = gate;
    return *this;
  }

  // Marks the last field as written null when it is an empty list or map.
  RecordBuilder& NullWhenEmpty() {
    d_.fields.back().null_when_empty = true;
    return *this;
  }

  // A description operation with a fixed text.
  RecordBuilder& Describe(std::string op, std::string text) {
    d_.descriptions.emplace_back(std::move(op), [t = std::move(text)] { return t; });
    return *this;
  }

  RecordDescriptor Build() {
    d_.shape = ShapeFor<R>();
    return std::move(d_);
  }

 private:
  template <class T>
  // The annotations come as pointers (null when absent): GCC 12 takes
  // std::optional<std::string> arguments for uninitialized once inlined.
  RecordBuilder& Add(std::string name, T R::* member, const std::string_view* json, const std::string_view* state) {
    FieldDescriptor f;
    f.name = std::move(name);
    if (json != nullptr) f.json.emplace(*json);
    if (state != nullptr) f.state.emplace(*state);
    f.shape = ShapeFor<T>();
    f.access = [member](void* rec) -> void* { return &(static_cast<R*>(rec)->*member); };
    d_.fields.push_back(std::move(f));
    return *this;
  }

  RecordDescriptor d_;
};

}  // namespace nw
